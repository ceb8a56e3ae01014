#pragma once
// The sentinel file last-seen-version.json in a plugin home.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support {

inline constexpr std::string_view SENTINEL_FILE_NAME = "last-seen-version.json";

// The most of the sentinel path that is ever read. A sentinel is a
// one-member object of some twenty bytes ({"version":"9.9.9"}), and even a
// long version or a few added members stay far below this; anything larger
// is not a sentinel, and reading it whole (a link to an endless device, a
// file grown without bound) would cost memory and time for nothing. Small
// enough, too, to quote whole in a failure message.
inline constexpr std::size_t SENTINEL_READ_LIMIT = std::size_t{64} * 1024;

// What is at the sentinel path: nothing, a text, or something that cannot be
// read as text.
struct SentinelEntry {
    std::optional<std::string> text;  // the whole file, when it reads as UTF-8 text
    // Otherwise, when something is there, what it is, in words that follow a
    // failure message's prefix: "a directory", "a FIFO (named pipe)", ...
    std::optional<std::string> unreadable;

    bool present() const { return text || unreadable; }

    static SentinelEntry of_text(std::string text) { return {std::move(text), std::nullopt}; }
    static SentinelEntry described(std::string words) { return {std::nullopt, std::move(words)}; }
};

// Writes {"version":"<version>"} byte for byte; fails the case on any error.
void write_sentinel_file(const std::string& home, std::string_view version);

// Looks at the sentinel path without ever blocking, whatever the tool left
// there: links are not followed, only a regular file is read, and no more
// than SENTINEL_READ_LIMIT of it. Never fails.
SentinelEntry inspect_sentinel_file(const std::string& home);

// The whole file text as stored, or absent when it cannot be read as UTF-8
// text (the text of inspect_sentinel_file).
std::optional<std::string> read_sentinel_file(const std::string& home);

}  // namespace support
