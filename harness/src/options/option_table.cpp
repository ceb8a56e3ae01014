/*
 * Builds the list of accepted options at compile time and hands it out as a read-only view. Most
 * rows come from two small helpers, one for plain flags and one for options with a value; rows
 * that repeat, hide or have no long name are written out in full. The value list and help of the
 * format option are assembled from the report format table before the option table is defined,
 * since its row refers to their characters.
 */
#include "options/option_table.hpp"

#include <algorithm>
#include <array>

#include "harness/internal/report_formats.hpp"

namespace harness::options {

namespace {

constexpr std::string_view color_help =
    "Configure coloring of output:\n"
    "            auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
    "            always = always colorize output;\n"
    "            never  = never colorize output;";

// Text put together at compile time; more than `Capacity` characters stop the
// build.
template <std::size_t Capacity>
struct ComposedText {
    // Filled with zeros because a constexpr object must be fully initialised. The end of the text
    // is marked by size, not by a terminator.
    std::array<char, Capacity> chars{};
    std::size_t size = 0;

    constexpr void append(std::string_view part) {
        // at() throws past the end, and a throw cannot be part of a constant evaluation; that is
        // what turns an overlong text into a build error.
        for (const char c : part) chars.at(size++) = c;
    }
    // Points into this object, so the object must outlive the view. The two texts below are
    // namespace constants for that reason: the table keeps views of them.
    constexpr std::string_view view() const { return {chars.data(), size}; }
};

// The formats of the table, so that a new one reaches the help screen with its
// row: "pretty|terse|json|junit", and a line each, the names padded alike.
constexpr auto format_values = [] {
    ComposedText<128> text;
    for (std::size_t i = 0; i < report_formats.size(); ++i) {
        // The separator goes before every row but the first, so there is no trailing bar.
        if (i > 0) text.append("|");
        text.append(report_formats[i].name);
    }
    return text;
}();

constexpr auto format_help = [] {
    std::size_t name_width = 0;
    // A first pass over all rows, since the padding of even the first line depends on the longest
    // name.
    for (const ReportFormat& row : report_formats) name_width = std::max(name_width, row.name.size());
    ComposedText<1024> text;
    text.append("Configure formatting of output:");
    for (std::size_t i = 0; i < report_formats.size(); ++i) {
        const ReportFormat& row = report_formats[i];
        // Closes the line of the previous row, which leaves the last one without a semicolon.
        if (i > 0) text.append(";");
        text.append("\n            ");
        text.append(row.name);
        // Pads up to the longest name so that the equals signs line up: with a longest name of six
        // characters, a name of four gets two extra spaces.
        for (std::size_t column = row.name.size(); column < name_width; ++column) text.append(" ");
        text.append(" = ");
        text.append(row.help);
    }
    return text;
}();

constexpr std::string_view unstable_help =
    "Enable nightly-only flags:\n"
    "            unstable-options = Allow use of experimental features";

// Stored lines are kept within the help column width, so the re-flow of the
// help screen leaves them as they are written here.
constexpr std::string_view report_time_help =
    "Show execution time of each test.\n"
    "            Colour thresholds are read from the environment:\n"
    "            HARNESS_TEST_TIME_UNIT for unit tests,\n"
    "            HARNESS_TEST_TIME_INTEGRATION for integration tests,\n"
    "            HARNESS_TEST_TIME_DOCTEST for documentation tests.\n"
    "            Each is written as VARIABLE=WARN_TIME,CRITICAL_TIME\n"
    "            with both durations in milliseconds; for example\n"
    "            500,2000 sets a warn time of 0.5 seconds\n"
    "            and a critical time of 2 seconds.\n"
    "            Not available for --format=terse";

// Describes the same three variables as report_time_help, because both options lead to the same
// threshold reading. A change to the names or the value format has to be made in both texts.
constexpr std::string_view ensure_time_help =
    "Treat excess of the test execution time limit as error.\n"
    "            Thresholds are read from the environment:\n"
    "            HARNESS_TEST_TIME_UNIT for unit tests,\n"
    "            HARNESS_TEST_TIME_INTEGRATION for integration tests,\n"
    "            HARNESS_TEST_TIME_DOCTEST for documentation tests.\n"
    "            Each is written as VARIABLE=WARN_TIME,CRITICAL_TIME\n"
    "            with both durations in milliseconds; for example\n"
    "            500,2000 sets a warn time of 0.5 seconds\n"
    "            and a critical time of 2 seconds.\n"
    "            CRITICAL_TIME is the limit a test must not exceed.";

// The empty value name is what makes takes_value() false. The short name comes last here, unlike
// in the struct, so that flags without one can leave it out.
constexpr OptionDefinition flag(std::string_view long_name, std::string_view help, std::string_view short_name = {}) {
    return OptionDefinition{short_name, long_name, {}, false, true, help};
}

// value_name must not be empty, or takes_value() would report the option as a plain flag.
constexpr OptionDefinition valued(std::string_view long_name, std::string_view value_name, std::string_view help) {
    return OptionDefinition{{}, long_name, value_name, false, true, help};
}

// The option parser asks for these options by their literal names, so renaming a row needs the
// same change there. A row without a long name, such as "Z", is looked up by its short one.
constexpr std::array table{
    flag("include-ignored", "Run ignored and not ignored tests"),
    flag("ignored", "Run only ignored tests"),
    flag("force-run-in-process", "Forces tests to run in-process when panic=abort"),
    flag("exclude-should-panic", "Excludes tests marked as should_panic"),
    flag("test", "Run tests and not benchmarks"),
    flag("bench", "Run benchmarks instead of tests"),
    flag("list", "List all tests and benchmarks"),
    flag("fail-fast", "Don't start new tests after the first failure"),
    flag("help", "Display this message", "h"),
    valued("logfile", "PATH", "Write logs to the specified file (deprecated)"),
    flag("no-capture", "don't capture stdout/stderr of each task, allow printing directly"),
    valued("test-threads", "n_threads", "Number of threads used for running tests in parallel"),
    OptionDefinition{{},
                     "skip",
                     "FILTER",
                     true,
                     true,
                     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    flag("quiet", "Display one character per test instead of one line. Alias to --format=terse", "q"),
    flag("exact", "Exactly match filters rather than by substring"),
    valued("color", "auto|always|never", color_help),
    valued("format", format_values.view(), format_help.view()),
    flag("show-output", "Show captured stdout of successful tests"),
    OptionDefinition{"Z", {}, "unstable-options", false, true, unstable_help},
    flag("report-time", report_time_help),
    flag("ensure-time", ensure_time_help),
    flag("shuffle", "Run tests in random order"),
    valued("shuffle-seed", "SEED", "Run tests in random order; seed the random number generator with SEED"),
    // Kept for old scripts; the help screen only advertises --no-capture.
    OptionDefinition{{}, "nocapture", {}, false, false, "Deprecated, use `--no-capture`"},
};

}  // namespace

// The table has static storage, so the span and the text it leads to stay valid for the whole run.
std::span<const OptionDefinition> option_table() { return table; }

}  // namespace harness::options
