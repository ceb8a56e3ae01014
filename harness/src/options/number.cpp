/*
 * Turns decimal text into a 64-bit unsigned number or an error code, and turns that code into
 * wording callers splice into their own messages.
 */
#include "options/number.hpp"

#include <limits>

namespace harness::options {

std::string_view reason_text(NumberError error) {
    switch (error) {
        case NumberError::empty: return "cannot parse integer from empty string";
        case NumberError::invalid_digit: return "invalid digit found in string";
        case NumberError::too_large: return "number too large to fit in target type";
    }
    return "invalid number";
}

std::variant<std::uint64_t, NumberError> parse_unsigned(std::string_view text) {
    if (text.empty()) return NumberError::empty;
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    // A lone sign is not an empty string, so it is reported as a bad digit.
    if (digits.empty()) return NumberError::invalid_digit;

    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return NumberError::invalid_digit;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, because value * 10 + digit would wrap silently. At
        // value 1844674407370955161, digit 5 gives the limit 1844674407370955161 and passes as the
        // largest number; digit 6 gives 1844674407370955160 and is refused.
        if (value > (max - digit) / 10) return NumberError::too_large;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace harness::options
