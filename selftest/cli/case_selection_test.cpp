// Which cases a command line runs, the help screen, and command lines the
// program must refuse before running anything.

#include <gtest/gtest.h>

#include "harness/internal/parse_options.hpp"
#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using Selection = PrimerRun;

// A passing run of `names` in table order, with the rest of the table
// filtered out.
Expected passing(const std::vector<std::string>& names) {
    // The size subtraction is unsigned, so `names` must be a subset of `all`; a name from outside
    // the table would give a wrong count. An empty list is valid: zero cases run, no result lines,
    // and the whole table is counted as filtered out. Order matters too, because the result lines
    // are joined in the order given.
    return {running(names.size()) + result_lines(names, "ok") +
                summary({.passed = names.size(), .filtered_out = all.size() - names.size()}),
            "", 0};
}

// Several filters select the union of their matches. A plain filter matches any part of a name,
// while --exact needs the whole name, which is why the empty filter selects everything in one row
// and nothing in the other. After "--", "-x" and "--list" are plain filters that match no name, so
// only "subagent" selects. --bench alone filters nothing out: it reports each case as ignored.
TEST_F(Selection, RunsWhatFiltersAndFlagsSelect) {
    // Goes with -Z in the row below. The row after it sets the same variable to an empty string
    // and is accepted as well, so being set is what counts there, not the value.
    const std::vector<selftest::EnvChange> unstable = {{"HARNESS_UNSTABLE", "1"}};
    const Row rows[] = {
        {"no arguments", {{}}, passing(all)},
        {"filter matching one case", {{"primer_body"}}, passing(containing("primer_body"))},
        // Two names hold this text; each case is run once.
        {"filter matching two cases, twice",
         {{"first_install", "first_install"}},
         passing(containing("first_install"))},
        {"filter matching none", {{"no_such_case"}}, passing({})},
        {"exact with a full name", {{"--exact", V}}, passing({V})},
        {"exact with part of a name", {{"--exact", "primer_body"}}, passing({})},
        {"skip", {{"--skip", "first_install"}}, passing(all_but(containing("first_install")))},
        {"skip twice, exact", {{"--exact", "--skip", F, "--skip", A}}, passing(all_but({F, A}))},
        {"filters after --", {{"--", "-x", "--list", "subagent"}}, passing(containing("subagent"))},
        {"empty filter", {{""}}, passing(all)},
        {"empty filter, exact", {{"--exact", ""}}, passing({})},
        {"only ignored", {{"--ignored"}}, passing({})},
        {"include ignored", {{"--include-ignored", "sentinel_present"}}, passing(containing("sentinel_present"))},
        {"benchmarks only",
         {{"--bench"}},
         {running(all.size()) + result_lines(all, "ignored") + summary({.ignored = all.size()}), "", 0}},
        {"benchmarks and tests", {{"--bench", "--test"}}, passing(all)},
        {"unstable permission with the switch",
         {{"-Z", "unstable-options", "sentinel_present"}, unstable},
         passing(containing("sentinel_present"))},
        {"permission attached, empty switch",
         {{"-Zunstable-options", "sentinel_present"}, {{"HARNESS_UNSTABLE", ""}}},
         passing(containing("sentinel_present"))},
        {"thread count with a plus sign",
         {{"primer_body"}, {{"HARNESS_TEST_THREADS", "+1"}}},
         passing(containing("primer_body"))},
    };
    for (const Row& row : rows) expect(row);
}

// Help ends the program with code 0 and no running line, wherever it stands: the second row puts
// it after a filter and a flag that would otherwise select cases.
TEST_F(Selection, HelpWinsOverFilters) {
    // The expected text comes from the harness's own function, so these rows check when the screen
    // appears and not how it is worded.
    const Expected help{harness::help_screen(primer_path()), "", 0};
    const Row rows[] = {
        {"-h before a filter", {{"-h", "primer_body"}}, help},
        {"--help after filters and flags", {{"sentinel", "--exact", "--help"}}, help},
    };
    for (const Row& row : rows) expect(row);
}

// A value that is not UTF-8: a byte that never starts a character, or on
// Windows, whose values are UTF-16, an unpaired surrogate.
#ifdef _WIN32
constexpr const char* not_text = "\xED\xA0\x80";
#else
constexpr const char* not_text = "\xFF";
#endif

// A refusal leaves standard output empty, so not even the running line was printed. Its exit code,
// 101, is also that of a run with failed cases, so the message on standard error is what tells the
// two apart.
TEST_F(Selection, RefusesBadCommandLinesBeforeRunningAnything) {
    // Rows with this switch get past the first barrier and show the next one: -Z with an unknown
    // name is then refused for that name, and --fail-fast is still refused because -Z is absent.
    // The switch and -Z are needed together.
    const std::vector<selftest::EnvChange> unstable = {{"HARNESS_UNSTABLE", "1"}};
    const struct {
        Invocation run;
        // Only the message itself; the loop adds the "error: " prefix and the newline.
        std::string error;
    } rows[] = {
        {{{"--frob"}}, "Unrecognized option: 'frob'"},
        {{{"-qx"}}, "Unrecognized option: 'x'"},
        {{{"--skip"}}, "Argument to option 'skip' missing"},
        {{{"--list=yes"}}, "Option 'list' does not take an argument"},
        {{{"--exact", "primer", "--exact"}}, "Option 'exact' given more than once"},
        {{{"--include-ignored", "--ignored"}}, "the options --include-ignored and --ignored are mutually exclusive"},
        {{{"--test-threads", "0"}}, "argument for --test-threads must not be 0"},
        {{{"--test-threads", "abc"}},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{{"--color", "purple"}}, "argument for --color must be auto, always, or never (was purple)"},
        {{{"--format", "xml"}}, "argument for --format must be pretty, terse, json or junit (was xml)"},
        {{{"-Z", "unstable-options"}}, "the option `Z` is only accepted on the nightly compiler"},
        // A switch value that is not valid text counts as unset.
        {{{"-Z", "unstable-options"}, {{"HARNESS_UNSTABLE", not_text}}},
         "the option `Z` is only accepted on the nightly compiler"},
        {{{"-Z", "stable-options"}, unstable}, "Unrecognized option to `Z`"},
        {{{"--fail-fast"}, unstable},
         "The \"fail-fast\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        {{{"--shuffle"}}, "The \"shuffle\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        {{{"--shuffle-seed", "42"}},
         "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z unstable-options"},
        {{{"-Zunstable-options", "--shuffle-seed", "-1"}, unstable},
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
    };
    // The label is made from the invocation, so a new row needs no name of its own.
    for (const auto& row : rows) expect({describe(row.run), row.run, {"", "error: " + row.error + "\n", 101}});
}

}  // namespace
}  // namespace cli_test
