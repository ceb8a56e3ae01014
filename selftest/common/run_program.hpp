#pragma once
// Runs a built program for an end-to-end test and collects everything it says.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selftest {

struct ProgramRun {
    int exit_code = -1;  // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if any
    std::string out;
    std::string err;
};

struct EnvChange {
    std::string name;
    std::optional<std::string> value;  // nullopt removes the variable
};

// `argv[0]` is the program path. The child sees this process's environment
// with `env` applied, and `input` on stdin.
ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<EnvChange>& env = {},
                       const std::string& input = {});

}  // namespace selftest
