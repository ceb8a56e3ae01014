#pragma once
// UTF-8 helpers shared by the harness, the fixtures and the reference tool.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes`, replacing every maximal invalid subsequence with U+FFFD.
std::string decode_lossy(std::string_view bytes);

// What decode_lossy makes of some bytes, and how many of them it replaced.
struct LossyText {
    std::string text;
    std::size_t replaced_bytes = 0;
};
LossyText decode_lossy_counted(std::string_view bytes);

// The text in double quotes, with \" \\ \n \r \t \0 escaped and every other
// control character (C0, DEL and C1) written as \u{hex}.
std::string debug_quote(std::string_view text);

}  // namespace text
