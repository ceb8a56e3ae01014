/*
 * Turns durations into text and picks their colour. Both text forms go through to_seconds and then
 * std::to_chars, which ignores the locale, so the decimal sign is a point everywhere.
 */
#include "report/time_format.hpp"

#include <array>
#include <charconv>
#include <chrono>

#include "report/colour.hpp"

namespace harness::report {
namespace {

// Large enough for the fixed form of any double a duration can produce.
using NumberBuffer = std::array<char, 512>;

}  // namespace

double to_seconds(Duration d) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    // The cast cuts toward zero, so the rest has the sign of `d`: 1.5 s splits into 1 and
    // 500000000 ns, -1.5 s into -1 and -500000000.
    const auto rest = d - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

std::string fixed_seconds(Duration d, int decimals) {
    NumberBuffer buf;
    const auto result =
        std::to_chars(buf.data(), buf.data() + buf.size(), to_seconds(d), std::chars_format::fixed, decimals);
    // to_chars writes no terminating null; result.ptr marks the end.
    return std::string(buf.data(), result.ptr);
}

std::string shortest_seconds(Duration d) {
    NumberBuffer buf;
    const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), to_seconds(d), std::chars_format::fixed);
    return std::string(buf.data(), result.ptr);
}

std::string_view time_colour(Duration d, const TimeThreshold& threshold) {
    // Tested first, since a time past critical is normally past warn too and would come out
    // yellow.
    if (d >= threshold.critical) return red;
    if (d >= threshold.warn) return yellow;
    return {};
}

}  // namespace harness::report
