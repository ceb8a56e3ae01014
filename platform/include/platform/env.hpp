#pragma once
// The process environment. Reads never fail; a value that is not valid UTF-8
// reads as absent through get_text. Callers that change the environment while
// other threads may read it must serialise those changes themselves.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"

namespace platform::env {

std::optional<std::string> get_bytes(std::string_view name);
std::optional<std::string> get_text(std::string_view name);
Status set(std::string_view name, std::string_view value);
Status remove(std::string_view name);
// Every variable name, in the order the environment lists them.
std::vector<std::string> names();

}  // namespace platform::env
