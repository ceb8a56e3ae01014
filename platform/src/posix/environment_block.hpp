#pragma once
// The NUL-terminated arrays a child is started with: its arguments, and its
// environment, this process's with a request's changes applied.

#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace platform::process::detail {

bool has_nul(std::string_view s);

// This process's environment with the changes applied, as "NAME=value"
// entries: a changed variable keeps its place, new ones follow in the order
// they were first named. EINVAL for a name or value no environment can hold.
Result<std::vector<std::string>> child_environment(const std::vector<EnvChange>& changes);

// Pointers into `strings`, which must outlive them, and a null pointer last.
std::vector<char*> pointers(std::vector<std::string>& strings);

}  // namespace platform::process::detail
