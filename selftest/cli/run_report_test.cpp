// The default and terse run reports as the switches for stopping, output
// capture, colour, successes and order shape them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "harness/internal/selection.hpp"
#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using RunReport = PrimerRun;

// Goes with the `-Z unstable-options` arguments in the rows for --fail-fast and the shuffle seed.
// It grants nothing alone: the last row of SeedFixesTheOrder sets it without -Z, and the seed
// there has no effect.
const selftest::EnvChange unstable{"HARNESS_UNSTABLE", "1"};
// With this mode the first-install case fails while the sentinel-present case still passes, so a
// run of those two gives one outcome of each kind.
const selftest::EnvChange no_sentinel{"FAKE_ROOK_MODE", "no_sentinel"};

// ANSI escape sequences. Expected texts put `reset` right after the coloured word, so a colour
// that ran on into the following text would not match.
const std::string red = "\x1b[31m", green = "\x1b[32m", yellow = "\x1b[33m", reset = "\x1b[0m";

TEST_F(RunReport, FailFastStopsAfterTheFirstFailure) {
    // Every case fails against this tool; only the first may start.
    const std::string message = "exit non-zero: ExitStatus(ExitStatus(1)) stderr= stdout=";
    // The header announces the whole table although one case runs. The summary holds the one
    // failure and nothing else: cases that were never started are not counted as filtered out.
    expect({"fail fast",
            {{"-Z", "unstable-options", "--fail-fast"}, {unstable, {"FAKE_ROOK_MODE", "exit_1"}}},
            {running(all.size()) + result_lines({F}, "FAILED") +
                 section("failures", {{F, failure_report(F, message, true)}}) + summary({.failed = 1}),
             "", 101}});
}

TEST_F(RunReport, CaptureDecidesWhereFailureReportsGo) {
    const std::string report = failure_report(F, no_sentinel_message, true);
    const std::string head = running(1) + result_lines({F}, "FAILED");
    const std::string tail = summary({.failed = 1, .filtered_out = all_but_one});
    const Expected captured{head + section("failures", {{F, report}}) + tail, "", 101};
    // Without capture the failures section still names the case but has no text under it. The
    // report moves to stderr, the second field, and the exit code stays 101.
    const Expected uncaptured{head + section("failures", {{F, ""}}) + tail, report, 101};
    // A filter matches part of a name. This one picks F alone, since N goes on with
    // `first_install_does`; hence the header for 1 case and all_but_one filtered out.
    const std::vector<std::string> one_failure = {"first_install_emits"};
    const auto with_args = [&](std::vector<std::string> args) {
        args.insert(args.end(), one_failure.begin(), one_failure.end());
        return args;
    };
    // The setting turns capture off when it is present with a value other than 0, in the values
    // tried here: both "1" and the empty string do so, while "0" leaves capture on.
    const Row rows[] = {
        {"capture on", {one_failure, {no_sentinel}}, captured},
        {"--no-capture", {with_args({"--no-capture"}), {no_sentinel}}, uncaptured},
        {"--nocapture", {with_args({"--nocapture"}), {no_sentinel}}, uncaptured},
        {"setting 1", {one_failure, {no_sentinel, {"HARNESS_NOCAPTURE", "1"}}}, uncaptured},
        {"setting empty", {one_failure, {no_sentinel, {"HARNESS_NOCAPTURE", ""}}}, uncaptured},
        {"setting 0", {one_failure, {no_sentinel, {"HARNESS_NOCAPTURE", "0"}}}, captured},
    };
    for (const Row& row : rows) expect(row);
}

TEST_F(RunReport, ShowOutputAddsTheSuccessesSection) {
    // The cases print nothing themselves, so the section holds names only.
    const auto nothing_printed = [](const std::vector<std::string>& names) {
        std::vector<std::pair<std::string, std::string>> entries;
        // The empty second half stands for the captured text, so the section lists the name
        // without an output block for it.
        for (const auto& name : names) entries.emplace_back(name, "");
        return entries;
    };
    // In the second row the filters name the sentinel case first, yet the results come in table
    // order, F before P. The successes section precedes the failures section, and one failure is
    // enough for exit code 101.
    const Row rows[] = {
        {"all pass",
         {{"--show-output"}},
         {running(all.size()) + result_lines(all, "ok") + section("successes", nothing_printed(all)) +
              summary({.passed = all.size()}),
          "", 0}},
        {"successes before failures",
         {{"--show-output", "sentinel_present", "first_install_emits"}, {no_sentinel}},
         {running(2) + result_lines({F}, "FAILED") + result_lines({P}, "ok") + section("successes", {{P, ""}}) +
              section("failures", {{F, failure_report(F, no_sentinel_message, true)}}) +
              summary({.passed = 1, .failed = 1, .filtered_out = all.size() - 2}),
          "", 101}},
    };
    for (const Row& row : rows) expect(row);
}

TEST_F(RunReport, ColourWrapsOnlyTheOutcomeWords) {
    const std::vector<std::string> args = {"first_install_emits", "sentinel_present"};
    // Options go in front of the two name filters, so the rows differ in their options only.
    const auto with = [&](std::vector<std::string> front) {
        front.insert(front.end(), args.begin(), args.end());
        return front;
    };
    const std::string failures = section("failures", {{F, failure_report(F, no_sentinel_message, true)}});
    const Counts counts{.passed = 1, .failed = 1, .filtered_out = all.size() - 2};
    // Colour codes surround FAILED, ok, ignored or the terse dot, while names, the failures
    // section and the counts stay plain, which is why `failures` is shared by the rows. In the
    // terse row the failure comes first, so no dots and no progress text stand before its line. In
    // the last row --bench makes the case ignored, and a run with nothing but an ignored case
    // still ends as a green ok with exit code 0.
    const Row rows[] = {
        {"always",
         {with({"--color", "always"}), {no_sentinel}},
         {running(2) + result_lines({F}, red + "FAILED" + reset) + result_lines({P}, green + "ok" + reset) + failures +
              summary(red + "FAILED" + reset, counts),
          "", 101}},
        {"never",
         {with({"--color=never"}), {no_sentinel}},
         {running(2) + result_lines({F}, "FAILED") + result_lines({P}, "ok") + failures + summary(counts), "", 101}},
        {"always, terse",
         {with({"--color", "always", "-q"}), {no_sentinel}},
         {running(2) + F + " --- " + red + "FAILED" + reset + "\n" + green + "." + reset + failures +
              summary(red + "FAILED" + reset, counts),
          "", 101}},
        {"always, ignored",
         {{"--color", "always", "--bench", "primer_body"}},
         {running(1) + result_lines({V}, yellow + "ignored" + reset) +
              summary(green + "ok" + reset, {.ignored = 1, .filtered_out = all_but_one}),
          "", 0}},
    };
    for (const Row& row : rows) expect(row);
}

TEST_F(RunReport, TerseReportsOneCharacterPerCase) {
    // The cases that pass before the verbatim-blurb case in a default run.
    const auto before_v = static_cast<std::size_t>(std::ranges::find(all, V) - all.begin());
    // In the last row the failing case is third of the seven in case_names, so before_v is 2. The
    // expected lines are then `.. 2/7`, the name with ` --- FAILED`, and 7 - 2 - 1 = 4 dots for
    // the cases after it.
    const Row rows[] = {
        {"all pass",
         {{"-q"}},
         {running(all.size()) + std::string(all.size(), '.') + summary({.passed = all.size()}), "", 0}},
        {"explicit terse format",
         {{"--format", "terse"}},
         {running(all.size()) + std::string(all.size(), '.') + summary({.passed = all.size()}), "", 0}},
        {"explicit format wins over -q",
         {{"-q", "--format", "pretty", "sentinel_present"}},
         {running(1) + result_lines({P}, "ok") + summary({.passed = 1, .filtered_out = all_but_one}), "", 0}},
        // The progress text ends the line of dots before the failure line.
        {"one failure after the dots of the cases before it",
         {{"--quiet"}, {{"FAKE_ROOK_MODE", "stale_wording"}}},
         {running(all.size()) + std::string(before_v, '.') + " " + std::to_string(before_v) + "/" +
              std::to_string(all.size()) + "\n" + V + " --- FAILED\n" + std::string(all.size() - before_v - 1, '.') +
              section("failures", {{V, failure_report(V, stale_wording_message(), true)}}) +
              summary({.passed = all_but_one, .failed = 1}),
          "", 101}},
    };
    for (const Row& row : rows) expect(row);
}

// The program's cases in the order that the shuffle, held to its reference
// orders on its own, gives them for `seed`.
std::vector<std::string> shuffled(std::uint64_t seed) {
    std::vector<harness::TestDescriptor> cases(all.size());
    // The descriptors start in the order of `all`, the order of an unshuffled run, because the
    // shuffle rearranges what it is given. Only names are filled in, as only names are read back.
    for (std::size_t i = 0; i < all.size(); ++i) cases[i].name = all[i];
    // The expected order comes from the harness's own shuffle, so the test below checks that a run
    // applies the seed, not how the shuffle works.
    harness::shuffle_cases(cases, seed);
    std::vector<std::string> names;
    for (const auto& test : cases) names.emplace_back(test.name);
    return names;
}

TEST_F(RunReport, SeedFixesTheOrder) {
    // The header carries the seed as well, so a run that shuffled without announcing its seed
    // would fail here.
    const Expected seeded{running(all.size(), 42) + result_lines(shuffled(42), "ok") + summary({.passed = all.size()}),
                          "", 0};
    // The first three rows share one expected report: both spellings of the option and the setting
    // must lead to the same order. The last row drops `-Z unstable-options`, and the same setting
    // then leaves the default order and a header without a seed.
    const Row rows[] = {
        {"seed option", {{"-Z", "unstable-options", "--shuffle-seed", "42"}, {unstable}}, seeded},
        {"seed option again", {{"-Z", "unstable-options", "--shuffle-seed=42"}, {unstable}}, seeded},
        {"seed setting", {{"-Z", "unstable-options"}, {unstable, {"HARNESS_TEST_SHUFFLE_SEED", "42"}}}, seeded},
        {"seed setting without the permission",
         {{}, {unstable, {"HARNESS_TEST_SHUFFLE_SEED", "42"}}},
         {running(all.size()) + result_lines(all, "ok") + summary({.passed = all.size()}), "", 0}},
    };
    for (const Row& row : rows) expect(row);
}

}  // namespace
}  // namespace cli_test
