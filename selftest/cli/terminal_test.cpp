// The program with a terminal as its standard output, where by default it
// colours the outcome words: only while it captures the cases' output, never
// when told not to, and never in a listing.

#include <gtest/gtest.h>

#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using OnTerminal = PrimerRun;

const std::string green = "\x1b[32m", reset = "\x1b[0m";

TEST_F(OnTerminal, ColoursOnlyCapturedRunsUnlessToldNot) {
    const std::string one_case = "sentinel_present";
    const Counts counts{.passed = 1, .filtered_out = all_but_one};
    const Expected coloured{
        running(1) + result_lines({P}, green + "ok" + reset) + summary(green + "ok" + reset, counts), "", 0};
    const Expected plain{running(1) + result_lines({P}, "ok") + summary(counts), "", 0};
    std::string names;
    for (const auto& name : all) names += name + ": test\n";
    const Expected listing{names + "\n" + std::to_string(all.size()) + " tests, 0 benchmarks\n", "", 0};
    const Row rows[] = {
        {"capture on", {{one_case}}, coloured},
        {"colour auto", {{"--color", "auto", one_case}}, coloured},
        {"capture setting 0", {{one_case}, {{"HARNESS_NOCAPTURE", "0"}}}, coloured},
        {"--nocapture", {{"--nocapture", one_case}}, plain},
        {"--no-capture", {{"--no-capture", one_case}}, plain},
        {"capture setting 1", {{one_case}, {{"HARNESS_NOCAPTURE", "1"}}}, plain},
        {"colour never", {{"--color", "never", one_case}}, plain},
        {"listing", {{"--list"}}, listing},
        {"listing, colour asked for", {{"--list", "--color", "always"}}, listing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const auto got = run_on_terminal(row.run);
        EXPECT_EQ(selftest::with_placeholders(got.out), row.expected.out);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status.exit_code(), row.expected.code) << got.status.render();
    }
}

}  // namespace
}  // namespace cli_test
