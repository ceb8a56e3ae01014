#pragma once
// Unsigned decimal numbers as the command line and the settings accept them.

#include <cstdint>
#include <string_view>
#include <variant>

namespace harness::options {

enum class NumberError { empty, invalid_digit, too_large };

// The reason text shown to the user inside the option error messages.
std::string_view reason_text(NumberError error);

// Decimal digits with an optional leading "+". The first problem from the left
// decides the error, so "99999999999999999999x" is too large, not invalid.
std::variant<std::uint64_t, NumberError> parse_unsigned(std::string_view text);

}  // namespace harness::options
