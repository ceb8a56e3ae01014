#pragma once
// The environment a child starts with, as CreateProcessW takes it.

#include <string>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace platform::windows {

// This process's environment with the changes applied, as "NAME=value\0"
// entries ending in an empty one. Names compare without regard to case, as
// Windows compares them; a changed variable keeps its place, new ones follow
// in the order they were first named.
Result<std::wstring> environment_block(const std::vector<process::EnvChange>& changes);

}  // namespace platform::windows
