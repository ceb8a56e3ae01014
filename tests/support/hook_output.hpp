#pragma once
// Finds the PreToolUse envelope in a tool's stdout text.

#include <optional>
#include <string>
#include <string_view>

namespace support {

// The additionalContext text of the first PreToolUse envelope line, if any.
std::optional<std::string> extract_additional_context(std::string_view stdout_text);

}  // namespace support
