#pragma once
// UTF-8 helpers shared by the harness, the fixtures and the reference tool.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes`, replacing every maximal invalid subsequence with U+FFFD.
std::string decode_lossy(std::string_view bytes);
// The same, appended to `out`: a large text need not be made twice. Gives
// the number of bytes replaced.
std::size_t append_decoded(std::string& out, std::string_view bytes);

// The longest start of `bytes`, at most `size` bytes long, that ends where
// a decode may cut it: decoding the start and the rest one after the other
// gives what decoding the whole gives. Shorter than `size` by at most 3 bytes.
std::string_view decodable_start(std::string_view bytes, std::size_t size);

// The text in double quotes, with \" \\ \n \r \t \0 escaped and every other
// control character (C0, DEL and C1) written as \u{hex}.
std::string debug_quote(std::string_view text);

}  // namespace text
