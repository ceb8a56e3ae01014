#pragma once
// Terminal colours for the result words. Only the word itself is coloured and
// the colour is reset right after it, so piped output stays readable when a
// reader strips or ignores the escapes.

#include <string>
#include <string_view>

namespace harness::report {

inline constexpr std::string_view green = "\x1b[32m";
inline constexpr std::string_view red = "\x1b[31m";
inline constexpr std::string_view yellow = "\x1b[33m";
inline constexpr std::string_view cyan = "\x1b[36m";
inline constexpr std::string_view reset = "\x1b[0m";

// `text` in `colour` when colour is on, else `text` alone. An empty colour
// means "no colour" so callers can pass a looked-up colour unconditionally.
inline std::string paint(std::string_view text, std::string_view colour, bool on) {
    if (!on || colour.empty()) return std::string(text);
    std::string out;
    out.reserve(colour.size() + text.size() + reset.size());
    out.append(colour).append(text).append(reset);
    return out;
}

}  // namespace harness::report
