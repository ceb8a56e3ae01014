/*
 * Reads the time thresholds for three kinds of tests from settings of the form "warn,critical" in
 * milliseconds. Each present value is split, parsed and checked for order before it replaces the
 * default, and the first bad one ends the reading with a message.
 */
#include "options/time_thresholds.hpp"

#include <algorithm>
#include <chrono>

#include "harness/internal/setting_names.hpp"
#include "options/number.hpp"

namespace harness::options {

namespace {

// Durations are later compared with measured nanoseconds; a count beyond what
// nanoseconds can hold would overflow there, and such a limit (about 292
// years) is "never" anyway.
constexpr std::uint64_t max_milliseconds =
    static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count() / 1'000'000);

std::optional<std::chrono::milliseconds> parse_millis(std::string_view part) {
    const auto parsed = parse_unsigned(part);
    if (!std::holds_alternative<std::uint64_t>(parsed)) return std::nullopt;
    // The cap must come before the cast to the signed count type, where the largest unsigned
    // values would turn negative.
    const std::uint64_t count = std::min(std::get<std::uint64_t>(parsed), max_milliseconds);
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(count));
}

std::variant<TimeThreshold, std::string> parse_threshold(std::string_view name, std::string_view value) {
    // Splits at the first comma only. In "500,2000,9" the second part is "2000,9", which fails as
    // a number, and "500," fails on its empty second part.
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) {
        return "Duration variable " + std::string(name) + " expected to have 2 numbers separated by comma, but got " +
               std::string(value);
    }
    TimeThreshold threshold{};
    // Warn is parsed first, so it is the one quoted when both parts are bad.
    for (const auto& [part, target] : {std::pair{value.substr(0, comma), &threshold.warn},
                                       std::pair{value.substr(comma + 1), &threshold.critical}}) {
        const auto millis = parse_millis(part);
        if (!millis) {
            return "Duration value in variable " + std::string(name) + " is expected to be a number, but got " +
                   std::string(part);
        }
        *target = *millis;
    }
    // Equal times are accepted: "500,500" passes, while "2000,500" does not.
    if (threshold.warn > threshold.critical) {
        return std::string("Test execution warn time should be less or equal to the critical time");
    }
    return threshold;
}

}  // namespace

std::variant<TimeOptions, std::string> read_time_options(const SettingReader& settings, bool enforce) {
    TimeOptions options;
    options.enforce = enforce;
    for (const auto& [name, target] : {std::pair{setting_names::unit_time, &options.unit},
                                       std::pair{setting_names::integration_time, &options.integration},
                                       std::pair{setting_names::documentation_time, &options.documentation}}) {
        const auto value = settings(name);
        // An unset variable leaves the default threshold for its kind of test.
        if (!value) continue;
        auto parsed = parse_threshold(name, *value);
        if (auto* failure = std::get_if<std::string>(&parsed)) return std::move(*failure);
        *target = std::get<TimeThreshold>(parsed);
    }
    return options;
}

}  // namespace harness::options
