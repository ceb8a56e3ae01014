#pragma once
// The sentinel file last-seen-version.json in a plugin home.

#include <optional>
#include <string>
#include <string_view>

namespace support {

inline constexpr std::string_view SENTINEL_FILE_NAME = "last-seen-version.json";

// Writes {"version":"<version>"} byte for byte; fails the case on any error.
void write_sentinel_file(const std::string& home, std::string_view version);

// The whole file text as stored, or absent when it cannot be read as UTF-8 text.
std::optional<std::string> read_sentinel_file(const std::string& home);

}  // namespace support
