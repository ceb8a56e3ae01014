// Environment settings with values the program cannot use end it before any
// case starts, as a failure of its main thread.

#include <gtest/gtest.h>

#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using BadSetting = PrimerRun;

// Builds the report in the form that with_placeholders leaves, with (ID) and L:C in place of
// numbers, so it holds when lines move in `source`. The note comes last because this is the first
// failure report of the process.
std::string main_failure(const std::string& source, const std::string& message) {
    return "\nthread 'main' (ID) panicked at " + source + ":L:C:\n" + message + "\n" + backtrace_note;
}

TEST_F(BadSetting, EndsTheProgramBeforeAnyCase) {
    const selftest::EnvChange unstable{"HARNESS_UNSTABLE", "1"};
    const std::vector<std::string> report_time = {"-Z", "unstable-options", "--report-time"};
    const std::vector<std::string> ensure_time = {"-Z", "unstable-options", "--ensure-time"};
    // The reporting source file is part of the expected text: thresholds and seed fail in this
    // one, the thread count in the run loop.
    const std::string options = "harness/src/core/entry.cpp";
    // Each row breaks one rule. "12" has no comma, "1,x" has a second part that is no number, and
    // "-1,2" shows that a minus sign is refused. A plus sign is accepted: "+5,+1" is read as 5 and
    // 1 and fails only because the warn time 5 exceeds the critical time 1.
    const struct {
        Invocation run;
        std::string source;
        std::string message;
    } rows[] = {
        {{report_time, {unstable, {"HARNESS_TEST_TIME_INTEGRATION", "12"}}},
         options,
         "Duration variable HARNESS_TEST_TIME_INTEGRATION expected to have 2 numbers separated by comma, but got 12"},
        {{ensure_time, {unstable, {"HARNESS_TEST_TIME_INTEGRATION", "1,x"}}},
         options,
         "Duration value in variable HARNESS_TEST_TIME_INTEGRATION is expected to be a number, but got x"},
        {{ensure_time, {unstable, {"HARNESS_TEST_TIME_UNIT", "-1,2"}}},
         options,
         "Duration value in variable HARNESS_TEST_TIME_UNIT is expected to be a number, but got -1"},
        {{report_time, {unstable, {"HARNESS_TEST_TIME_INTEGRATION", "5,1"}}},
         options,
         "Test execution warn time should be less or equal to the critical time"},
        {{ensure_time, {unstable, {"HARNESS_TEST_TIME_DOCTEST", "+5,+1"}}},
         options,
         "Test execution warn time should be less or equal to the critical time"},
        {{{"-Z", "unstable-options"}, {unstable, {"HARNESS_TEST_SHUFFLE_SEED", "x"}}},
         options,
         "HARNESS_TEST_SHUFFLE_SEED is `x`, should be a number."},
        {{{}, {{"HARNESS_TEST_THREADS", "abc"}}},
         "harness/src/core/run_loop.cpp",
         "HARNESS_TEST_THREADS is `abc`, should be a positive integer."},
    };
    for (const auto& row : rows) {
        // Serial runs name each case before it starts: an empty stdout means
        // none did.
        expect({describe(row.run), row.run, {"", main_failure(row.source, row.message), 101}});
    }
}

// The same kinds of bad value do no harm where the setting is not consulted.
TEST_F(BadSetting, IsIgnoredWhereItDoesNotApply) {
    const Expected one_pass{running(1) + result_lines({P}, "ok") + summary({.passed = 1, .filtered_out = all_but_one}),
                            "", 0};
    // The first two values would end the program if `-Z unstable-options` and, for the thresholds,
    // a time option were given. In the third row --test-threads takes the place of the setting, so
    // "abc" is never complained about.
    const Row rows[] = {
        {"thresholds without time reporting",
         {{"sentinel_present"}, {{"HARNESS_TEST_TIME_INTEGRATION", "12"}}},
         one_pass},
        {"seed without the permission", {{"sentinel_present"}, {{"HARNESS_TEST_SHUFFLE_SEED", "x"}}}, one_pass},
        {"thread count given as an option",
         {{"--test-threads", "1", "sentinel_present"}, {{"HARNESS_TEST_THREADS", "abc"}}},
         one_pass},
    };
    for (const Row& row : rows) expect(row);
}

}  // namespace
}  // namespace cli_test
