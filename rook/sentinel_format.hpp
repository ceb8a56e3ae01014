#pragma once
// The content of last-seen-version.json: {"version":"<version>"}.

#include <optional>
#include <string>
#include <string_view>

namespace rook {

// `version` must be valid UTF-8; it is escaped as a JSON string.
std::string format_sentinel(std::string_view version);

// The version that `content` records, or absent when it is not a JSON object
// with a string member "version". Whitespace and other members are accepted,
// so a record written by another tool version still counts.
std::optional<std::string> recorded_version(std::string_view content);

}  // namespace rook
