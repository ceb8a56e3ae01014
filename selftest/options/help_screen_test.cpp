/*
 * Compares the complete help text, character for character, with a copy held in one string
 * constant. The constant is built from adjacent literals that the compiler joins: raw text for the
 * body, and ordinary " " literals for the spaces that end some rows. Each raw piece after such a
 * space opens with a newline, which ends the row. The first piece starts right behind its opening
 * parenthesis, so no blank line precedes the usage line, and the last piece ends with a newline
 * that is part of the expected text. The single test calls help_screen once, needs no fixture and
 * shares no state.
 */
#include <gtest/gtest.h>

#include "harness/internal/parse_options.hpp"

namespace {

// Written out by hand from the layout rules: each row is four spaces, then
// "-x, " (short and long name), "-x " (short name only) or four more spaces
// (long name only), then "--name " and the value name. Rows shorter than the
// 24-column description are padded to it; longer ones break to a new line,
// and descriptions wrap at 54 characters. The long rows that end in a flag
// name end in a space, kept outside the raw text so that no editor strips it.
constexpr const char* expected_help = R"(Usage: /bin/t [OPTIONS] [FILTERS...]

Options:
        --include-ignored)"
                                      " "
                                      R"(
                        Run ignored and not ignored tests
        --ignored       Run only ignored tests
        --force-run-in-process)"
                                      " "
                                      R"(
                        Forces tests to run in-process when panic=abort
        --exclude-should-panic)"
                                      " "
                                      R"(
                        Excludes tests marked as should_panic
        --test          Run tests and not benchmarks
        --bench         Run benchmarks instead of tests
        --list          List all tests and benchmarks
        --fail-fast     Don't start new tests after the first failure
    -h, --help          Display this message
        --logfile PATH  Write logs to the specified file (deprecated)
        --no-capture    don't capture stdout/stderr of each task, allow
                        printing directly
        --test-threads n_threads
                        Number of threads used for running tests in parallel
        --skip FILTER   Skip tests whose names contain FILTER (this flag can
                        be used multiple times)
    -q, --quiet         Display one character per test instead of one line.
                        Alias to --format=terse
        --exact         Exactly match filters rather than by substring
        --color auto|always|never
                        Configure coloring of output:
                        auto = colorize if stdout is a tty and tests are run
                        on serially (default);
                        always = always colorize output;
                        never = never colorize output;
        --format pretty|terse|json|junit
                        Configure formatting of output:
                        pretty = Print verbose output;
                        terse = Display one character per test;
                        json = Output a json document;
                        junit = Output a JUnit document
        --show-output   Show captured stdout of successful tests
    -Z unstable-options Enable nightly-only flags:
                        unstable-options = Allow use of experimental features
        --report-time   Show execution time of each test.
                        Colour thresholds are read from the environment:
                        HARNESS_TEST_TIME_UNIT for unit tests,
                        HARNESS_TEST_TIME_INTEGRATION for integration tests,
                        HARNESS_TEST_TIME_DOCTEST for documentation tests.
                        Each is written as VARIABLE=WARN_TIME,CRITICAL_TIME
                        with both durations in milliseconds; for example
                        500,2000 sets a warn time of 0.5 seconds
                        and a critical time of 2 seconds.
                        Not available for --format=terse
        --ensure-time   Treat excess of the test execution time limit as
                        error.
                        Thresholds are read from the environment:
                        HARNESS_TEST_TIME_UNIT for unit tests,
                        HARNESS_TEST_TIME_INTEGRATION for integration tests,
                        HARNESS_TEST_TIME_DOCTEST for documentation tests.
                        Each is written as VARIABLE=WARN_TIME,CRITICAL_TIME
                        with both durations in milliseconds; for example
                        500,2000 sets a warn time of 0.5 seconds
                        and a critical time of 2 seconds.
                        CRITICAL_TIME is the limit a test must not exceed.
        --shuffle       Run tests in random order
        --shuffle-seed SEED
                        Run tests in random order; seed the random number
                        generator with SEED

The FILTER string is tested against the name of all tests, and only those
tests whose names contain the filter are run. Multiple filter strings may
be passed, which will run all tests matching any of the filters.

By default, all tests are run in parallel. This can be altered with the
--test-threads flag when running tests (set it to 1).

By default, the tests are run in alphabetical order. Use --shuffle to run
the tests in random order. Pass the generated "shuffle seed" to
--shuffle-seed to run the tests in the same order again. Note that
--shuffle and --shuffle-seed do not affect whether the tests are run in
parallel.

All tests have their standard output and standard error captured by default.
This can be overridden with the --no-capture flag to a value other than "0".
Logging is not captured by default.

Test Attributes:

    test          - The entry is a test case: its body runs once and the case
                    passes when the body returns normally.
    benchmark     - The entry is a benchmark: its body is measured with
                    --bench and otherwise run once like a test.
    should-panic  - The case passes only when its body fails. With an
                    expected text, the failure message must also contain it.
    ignore        - The case is not run and is reported as ignored. Use
                    --ignored or --include-ignored to run ignored cases.
)";

// The path passed in must match the one in the first line of the constant. To edit a row, count
// columns: "    -q, --quiet " is 16 wide and gets 8 spaces to reach 24, while "    -Z
// unstable-options" is 23 and gets one. "        --include-ignored " is 26, so its description
// moves to the next line, indented by 24. For wrapping, "don't capture stdout/stderr of each task,
// allow" is 47 characters, and adding " printing" would make 56, over the limit of 54, so the line
// breaks there.
TEST(HelpScreen, MatchesTheLayoutWholly) { EXPECT_EQ(harness::help_screen("/bin/t"), expected_help); }

}  // namespace
