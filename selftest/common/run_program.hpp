#pragma once
// Runs a built program for an end-to-end test and collects everything it says,
// through the program's own process runner: the tests drive children exactly
// the way the program under test does.

#include <string>
#include <vector>

#include "platform/process.hpp"

namespace selftest {

using EnvChange = platform::process::EnvChange;

// `argv[0]` is the program path. The child sees this process's environment
// with `env` applied, and `input` on stdin. A child that cannot be started,
// read or waited for throws std::runtime_error.
platform::process::ChildOutput run_program(const std::vector<std::string>& argv, const std::vector<EnvChange>& env = {},
                                           const std::string& input = {});

// The same child, started, its input held back until finish(): a test can line
// many children up on their input and release them together.
platform::process::Child start_program(const std::vector<std::string>& argv, const std::vector<EnvChange>& env = {},
                                       const std::string& input = {});

}  // namespace selftest
