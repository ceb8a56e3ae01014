// A program's own settings: the first bad value refuses the run, otherwise
// the settings that are set give their banners, in table order.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "harness/program_setting.hpp"

namespace {

using harness::ProgramSetting;

// The empty check is needed because find_first_not_of also gives npos for an empty string, which
// would then pass as a number; the P_QUIET case with an empty value depends on it.
bool digits(std::string_view value) {
    return !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
}
bool yes_or_no(std::string_view value) { return value == "yes" || value == "no"; }
// An accepted "no" gives an empty banner, not a refusal.
std::string said(std::string_view value) { return value == "yes" ? "mode on" : ""; }
std::string level(std::string_view value) { return "level " + std::string(value); }

// P_QUIET has no banner function: its value is still checked, but a good one such as "1" adds no
// line.
const ProgramSetting settings[] = {
    {"P_MODE", "yes or no", yes_or_no, said},
    {"P_LEVEL", "a number", digits, level},
    {"P_QUIET", "a number", digits, nullptr},
};

// Each banner ends in a bar, so an empty banner let through would show as a lone "|" instead of
// vanishing.
std::string render(const std::variant<std::vector<std::string>, harness::UsageError>& result) {
    if (const auto* error = std::get_if<harness::UsageError>(&result)) return "error: " + error->text;
    std::string lines;
    for (const auto& line : std::get<std::vector<std::string>>(result)) lines += line + "|";
    return lines;
}

TEST(ProgramSettings, FirstBadValueRefusesTheRunElseSetOnesGiveTheirBanners) {
    const struct {
        std::map<std::string, std::string> environment;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{{"P_MODE", "yes"}, {"P_LEVEL", "3"}, {"P_QUIET", "1"}}, "mode on|level 3|"},
        {{{"P_MODE", "no"}}, ""},  // an empty banner shows nothing
        {{{"P_MODE", "maybe"}, {"P_LEVEL", "x"}}, "error: P_MODE is `maybe`, should be yes or no."},
        {{{"P_MODE", "yes"}, {"P_QUIET", ""}}, "error: P_QUIET is ``, should be a number."},
    };
    for (const auto& c : cases) {
        // Unset and empty must stay apart: a name not in the map gives nullopt and is passed over,
        // while an empty value is returned and refused.
        const harness::SettingReader read = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = c.environment.find(std::string(name));
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(render(harness::check_program_settings(settings, read)), c.expected) << c.expected;
    }
}

}  // namespace
