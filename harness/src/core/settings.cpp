/*
 * Reads numeric settings from the environment through one strict parser; a bad thread count fails
 * the caller, while a bad stack size quietly becomes the default.
 */
#include "settings.hpp"

#include <charconv>
#include <string>

#include "harness/failure.hpp"
#include "platform/env.hpp"

namespace harness::detail {

std::optional<std::size_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Only one plus sign is accepted: "+8" gives 8, but "++8", "+-8" and a lone "+" give nothing.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text such as "8x" leaves end short of the text's end; a number too large for size_t
    // sets ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::size_t> thread_count_from_setting() {
    const auto value = platform::env::get_text(thread_count_setting);
    if (!value) return std::nullopt;
    const auto count = parse_unsigned(*value);
    if (!count || *count == 0)
        fail(std::string(thread_count_setting) + " is `" + *value + "`, should be a positive integer.");
    return count;
}

std::size_t case_stack_size() {
    // Later changes to the environment have no effect, since the static is initialized once.
    static const std::size_t size = [] {
        const auto value = platform::env::get_text(min_stack_setting);
        const auto parsed = value ? parse_unsigned(*value) : std::nullopt;
        return parsed.value_or(default_stack_size);
    }();
    return size;
}

}  // namespace harness::detail
