// Execution times in the report, and the time limit, against a tool slowed
// far past thresholds of a millisecond or two so the outcome never hangs on
// how fast the machine is.

#include <gtest/gtest.h>

#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using TimeReport = PrimerRun;

const std::vector<selftest::EnvChange> slow_tool_tiny_limits = {
    {"HARNESS_UNSTABLE", "1"},
    {"FAKE_ROOK_MODE", "slow"},
    {"FAKE_ROOK_SLEEP_MS", "50"},
    {"HARNESS_TEST_TIME_INTEGRATION", "1,2"},
};

std::vector<std::string> args(std::vector<std::string> options) {
    options.insert(options.begin(), {"-Z", "unstable-options"});
    options.insert(options.end(), {"second_invocation", "sentinel_present"});
    return options;
}

TEST_F(TimeReport, TimesFollowTheOutcomeAndTheLimitFailsSlowCases) {
    const std::vector<std::string> cases = {S, P};
    const Counts passed{.passed = 2, .filtered_out = all.size() - 2};
    const Counts over_time{.failed = 2, .filtered_out = all.size() - 2};
    const Row rows[] = {
        {"report time",
         {args({"--report-time"}), slow_tool_tiny_limits},
         {running(2) + result_lines(cases, "ok <Ts>") + summary(passed), "", 0}},
        // Past the critical time the time is red, and only the time.
        {"report time in colour",
         {args({"--report-time", "--color", "always"}), slow_tool_tiny_limits},
         {running(2) + result_lines(cases, "\x1b[32mok\x1b[0m\x1b[31m <Ts>\x1b[0m") +
              summary("\x1b[32mok\x1b[0m", passed),
          "", 0}},
        {"ensure time",
         {args({"--ensure-time"}), slow_tool_tiny_limits},
         {running(2) + result_lines(cases, "FAILED (time limit exceeded) <Ts>") +
              section("failures (time limit exceeded)", {{S, ""}, {P, ""}}) + summary(over_time),
          "", 101}},
        // Terse counts time-limit failures but lists none of them.
        {"ensure time, terse",
         {args({"--ensure-time", "-q"}), slow_tool_tiny_limits},
         {running(2) + S + " --- FAILED\n" + P + " --- FAILED\n" + section("failures", {}) + summary(over_time), "",
          101}},
    };
    for (const Row& row : rows) expect(row);
}

}  // namespace
}  // namespace cli_test
