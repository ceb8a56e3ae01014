// Command lines and settings against the options, help request or error they
// give. Outcomes are compared as whole values, so that a field added to the
// options is compared without a word more here; the printers only show them.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/internal/parse_options.hpp"

namespace harness {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print. This one comes first because the Options printer below calls
// it by name.
void PrintTo(const TimeThreshold& t, std::ostream* out) { *out << t.warn.count() << "/" << t.critical.count(); }

// Enumerations are cast to int and appear as numbers, flags appear as 0 or 1, and absent optionals
// as "(none)". A field left out here is still compared, but a mismatch in it would not be visible
// in the failure message.
void PrintTo(const Options& o, std::ostream* out) {
    auto list = [&](const std::vector<std::string>& items) {
        *out << "[";
        // The quotes keep empty items and items with spaces readable: "a" and "" print as ['a' ''
        // ].
        for (const auto& item : items) *out << "'" << item << "' ";
        *out << "]";
    };
    *out << "options:\n list=" << o.list << "\n filters=";
    list(o.filters);
    *out << "\n exact=" << o.exact << "\n skip=";
    list(o.skip);
    *out << "\n run_ignored=" << static_cast<int>(o.run_ignored) << "\n run_tests=" << o.run_tests
         << "\n bench=" << o.bench << "\n logfile=" << o.logfile.value_or("(none)") << "\n nocapture=" << o.nocapture
         << "\n color=" << static_cast<int>(o.color) << "\n format=" << static_cast<int>(o.format)
         << "\n show_output=" << o.show_output
         << "\n test_threads=" << (o.test_threads ? std::to_string(*o.test_threads) : "(none)")
         << "\n test_threads_failure=" << o.test_threads_failure.value_or("(none)")
         << "\n case_stack_size=" << o.case_stack_size << "\n backtrace=" << static_cast<int>(o.backtrace)
         << "\n shuffle=" << o.shuffle
         << "\n shuffle_seed=" << (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "(none)")
         << "\n fail_fast=" << o.fail_fast << "\n exclude_should_panic=" << o.exclude_should_panic
         << "\n force_run_in_process=" << o.force_run_in_process << "\n time_options=";
    // The thresholds exist only when timing was asked for, so the optional is dereferenced only
    // inside this branch.
    if (o.time_options) {
        *out << "enforce:" << o.time_options->enforce << " unit:";
        PrintTo(o.time_options->unit, out);
        *out << " integration:";
        PrintTo(o.time_options->integration, out);
        *out << " documentation:";
        PrintTo(o.time_options->documentation, out);
    } else {
        *out << "(none)";
    }
    *out << "\n";
}

void PrintTo(const HelpRequested& h, std::ostream* out) { *out << "help for " << h.program; }

void PrintTo(const UsageError& u, std::ostream* out) { *out << "usage error: " << u.text; }

// Two failures can carry the same text and differ only in the backtrace mode, so the mode is
// printed as well.
void PrintTo(const SettingFailure& f, std::ostream* out) {
    *out << "setting failure [backtrace " << static_cast<int>(f.backtrace) << "]: " << f.message;
}

}  // namespace harness

namespace {

using harness::Options;
using harness::ParseResult;

// Builds an expected value by starting from default options and applying the row's changes. A row
// therefore names only the fields that its command line affects, and the other fields are still
// compared against their defaults.
template <class Edit>
Options options(Edit edit) {
    Options o;
    // The edit must take its argument by reference, as the lambdas in the table do. With a
    // by-value parameter the changes would be lost and the row would expect plain defaults.
    edit(o);
    return o;
}
Options defaults() { return Options{}; }
// The name must equal the program path that the test puts in front of each row's arguments.
harness::HelpRequested help_for_prog() { return {"prog"}; }
// The text is compared whole, so the rows fix the exact wording of every usage message they
// expect.
harness::UsageError usage(const std::string& text) { return {text}; }
// Backtrace defaults to off, which fits the rows that leave HARNESS_BACKTRACE unset. Rows that set
// it pass the mode they expect.
harness::SettingFailure setting(const std::string& text, harness::Backtrace backtrace = harness::Backtrace::off) {
    return {text, backtrace};
}
// Covers only the messages that say "flag". The shuffle-seed row says "option" and the format rows
// say "format", so those spell out their text. Rows using this helper give several restricted
// flags without permission and expect the first one checked: force-run-in-process, then
// exclude-should-panic, fail-fast, report-time, ensure-time and shuffle.
harness::UsageError needs_permission(const std::string& flag) {
    return usage("The \"" + flag + "\" flag is only accepted on the nightly compiler with -Z unstable-options");
}

using Settings = std::map<std::string, std::string>;
using Reads = std::vector<std::string>;
const Settings unstable{{"HARNESS_UNSTABLE", ""}};  // any text counts, even an empty one

struct Row {
    std::vector<std::string> args;  // after the program path
    // Stands in for the environment. A name missing from the map is an unset variable, while a
    // name with empty text is a variable set to nothing, and the two can give different outcomes.
    Settings settings;
    ParseResult expected;
    // nullopt leaves the reads unchecked, whereas an empty list demands that no setting was
    // consulted. Names are compared as a sequence, so an extra, missing, repeated or reordered
    // read fails the row.
    std::optional<Reads> reads = std::nullopt;  // the settings consulted, in order
};

// What every command line that gets as far as a run reads last.
Reads then_run_settings(Reads first) {
    // The order of these names is part of the expectation. For example,
    // then_run_settings({"HARNESS_NOCAPTURE"}) yields four names with HARNESS_NOCAPTURE first. The
    // row with "--test-threads 2" writes its list by hand, because the option makes reading
    // HARNESS_TEST_THREADS needless.
    for (const char* name : {"HARNESS_TEST_THREADS", "HARNESS_MIN_STACK", "HARNESS_BACKTRACE"}) first.push_back(name);
    return first;
}

Settings with(Settings base, const Settings& more) {
    // insert keeps an existing entry, so on a duplicate name the value in base wins. The base is a
    // copy, which leaves the shared constant unchanged for other rows.
    base.insert(more.begin(), more.end());
    return base;
}

constexpr auto ms = [](long long n) { return std::chrono::milliseconds(n); };

// Each row gives arguments, settings, outcome and, optionally, the reads. The table is built
// during static initialization and copies from the settings constant above, so that constant must
// stay defined earlier in this file. Rows do not depend on one another, and a new one can go
// anywhere.
const std::vector<Row> rows = {
    // Plain runs consult the capture, thread, stack and backtrace settings only.
    {{}, {}, defaults(), then_run_settings({"HARNESS_NOCAPTURE"})},
    {{"abc", "-", "--", "--list", "-q"}, {}, options([](Options& o) {
         // The first "--" ends the options and is dropped, so "--list" and "-q" behind it become
         // filters. A lone "-" is a filter too.
         o.filters = {"abc", "-", "--list", "-q"};
     })},
    {{"--skip", "a", "--skip=b", "x", "--skip", "--list"}, {}, options([](Options& o) {
         // An option that needs a value takes the next argument even if it looks like an option.
         // Here "--list" becomes the third skip text and listing stays off.
         o.skip = {"a", "b", "--list"};
         o.filters = {"x"};
     })},
    {{"--logfile", "--", "--exact", "--show-output"}, {}, options([](Options& o) {
         // "--" is consumed as the log file name, so it does not end the options and the two flags
         // after it still count.
         o.logfile = "--";
         o.exact = true;
         o.show_output = true;
     })},
    {{"--include-ignored"}, {}, options([](Options& o) { o.run_ignored = harness::RunIgnored::yes; })},
    {{"--ignored", "--list"}, {}, options([](Options& o) {
         o.run_ignored = harness::RunIgnored::only;
         o.list = true;
     })},
    {{"--bench"}, {}, options([](Options& o) {
         o.bench = true;
         // Asking for benchmarks alone switches tests off. In the next row "--test" is given as
         // well, and run_tests keeps its default.
         o.run_tests = false;
     })},
    {{"--bench", "--test"}, {}, options([](Options& o) { o.bench = true; })},

    // Scan errors, and which one wins when several compete.
    {{"--bogus=1"}, {}, usage("Unrecognized option: 'bogus'")},
    {{"-qx"}, {}, usage("Unrecognized option: 'x'")},
    {{"-\xC3\xA9"}, {}, usage("Unrecognized option: '\xC3\xA9'")},
    {{"--skip"}, {}, usage("Argument to option 'skip' missing")},
    {{"-qZ"}, unstable, usage("Argument to option 'Z' missing"), Reads{}},
    {{"--list=yes"}, {}, usage("Option 'list' does not take an argument")},
    {{"--exact", "--exact"}, {}, usage("Option 'exact' given more than once")},
    {{"-q", "--quiet"}, {}, usage("Option 'quiet' given more than once")},
    {{"--logfile=a", "--logfile", "b"}, {}, usage("Option 'logfile' given more than once")},
    {{"--exact", "--exact", "--bogus"}, {}, usage("Unrecognized option: 'bogus'")},
    {{"--list", "--list", "--exact", "--exact"}, {}, usage("Option 'list' given more than once")},

    // Help wins over every later check and reads no setting.
    {{"x", "-h", "--include-ignored", "--ignored", "-Zbad", "--format=xml"}, {}, help_for_prog(), Reads{}},
    {{"-qh"}, {}, help_for_prog()},
    {{"--help=x"}, {}, usage("Option 'help' does not take an argument")},
    {{"-h", "--bogus"}, {}, usage("Unrecognized option: 'bogus'")},

    // The unstable permission, with -Z attached, grouped or separate.
    {{"-Z", "unstable-options"},
     {},
     usage("the option `Z` is only accepted on the nightly compiler"),
     Reads{"HARNESS_UNSTABLE"}},
    {{"-Zunstable"}, unstable, usage("Unrecognized option to `Z`")},
    {{"-Z=unstable-options"}, unstable, usage("Unrecognized option to `Z`")},
    {{"-qZ", "unstable-options", "--format", "json"}, unstable, options([](Options& o) {
         // In "-qZ" the letter Z ends the group and takes the following argument as its value. An
         // explicit format also beats the terse one that "-q" would select.
         o.format = harness::Format::json;
     })},
    {{"-Zunstable-options", "--fail-fast", "--exclude-should-panic", "--force-run-in-process", "--format=junit"},
     unstable,
     options([](Options& o) {
         // With the permission given, all these flags are accepted together. The rows that follow
         // withhold it and drop one flag at a time, which shows the order of the checks.
         o.fail_fast = o.exclude_should_panic = o.force_run_in_process = true;
         o.format = harness::Format::junit;
     })},
    {{"--ensure-time", "--report-time", "--fail-fast", "--exclude-should-panic", "--force-run-in-process"},
     {},
     needs_permission("force-run-in-process")},
    {{"--ensure-time", "--report-time", "--fail-fast", "--exclude-should-panic"},
     {},
     needs_permission("exclude-should-panic")},
    {{"--ensure-time", "--report-time", "--fail-fast"}, {}, needs_permission("fail-fast")},
    {{"--ensure-time", "--report-time"}, {}, needs_permission("report-time")},
    {{"--ensure-time", "--shuffle"}, {}, needs_permission("ensure-time")},
    {{"--shuffle-seed", "1", "--shuffle"}, {}, needs_permission("shuffle")},
    {{"--shuffle-seed", "1"},
     {},
     usage("The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z unstable-options")},
    {{"--format", "json"},
     {},
     usage("The \"json\" format is only accepted on the nightly compiler with -Z unstable-options")},
    {{"--format", "junit"},
     {},
     usage("The \"junit\" format is only accepted on the nightly compiler with -Z unstable-options")},

    // Shuffling: option or setting, seed given or left to the run.
    {{"-Zunstable-options", "--shuffle"},
     with(unstable, {{"HARNESS_TEST_SHUFFLE", "0"}}),
     options([](Options& o) { o.shuffle = true; }),
     then_run_settings({"HARNESS_UNSTABLE", "HARNESS_TEST_SHUFFLE_SEED", "HARNESS_NOCAPTURE"})},
    {{"-Zunstable-options"}, with(unstable, {{"HARNESS_TEST_SHUFFLE", "yes"}}), options([](Options& o) {
         // The setting alone turns shuffling on here. No seed is given, so shuffle_seed stays
         // empty and is left to the run.
         o.shuffle = true;
     })},
    {{"-Zunstable-options"},
     with(unstable, {{"HARNESS_TEST_SHUFFLE", "0"}, {"HARNESS_TEST_SHUFFLE_SEED", "+7"}}),
     options([](Options& o) {
         // The seed setting is enough to turn shuffling on, although HARNESS_TEST_SHUFFLE is "0".
         // A leading plus sign is accepted, so "+7" gives 7. The next row shows that without the
         // permission neither setting is even read.
         o.shuffle = true;
         o.shuffle_seed = 7;
     })},
    {{},
     {{"HARNESS_TEST_SHUFFLE", "1"}, {"HARNESS_TEST_SHUFFLE_SEED", "7"}},
     defaults(),
     then_run_settings({"HARNESS_NOCAPTURE"})},
    {{"-Zunstable-options", "--shuffle-seed=18446744073709551615"},
     with(unstable, {{"HARNESS_TEST_SHUFFLE_SEED", "abc"}}),
     options([](Options& o) {
         o.shuffle = true;
         // This is 2^64 - 1, the largest value a 64-bit unsigned integer holds; a row below adds
         // one and expects the "too large" error. The option also shields the run from the bad
         // "abc" setting, which is absent from the expected reads.
         o.shuffle_seed = 18446744073709551615ULL;
     }),
     then_run_settings({"HARNESS_UNSTABLE", "HARNESS_TEST_SHUFFLE", "HARNESS_NOCAPTURE"})},
    {{"-Zunstable-options"},
     with(unstable, {{"HARNESS_TEST_SHUFFLE_SEED", "abc"}}),
     setting("HARNESS_TEST_SHUFFLE_SEED is `abc`, should be a number.")},
    {{"-Zunstable-options", "--shuffle-seed", "18446744073709551616"},
     unstable,
     usage("argument for --shuffle-seed must be a number (error: number too large to fit in target type)")},
    {{"-Zunstable-options", "--shuffle-seed", "-1"},
     unstable,
     usage("argument for --shuffle-seed must be a number (error: invalid digit found in string)")},

    // Time thresholds, read only when timing is asked for.
    {{"-Zunstable-options", "--ensure-time"},
     with(unstable, {{"HARNESS_TEST_TIME_UNIT", "+10,20"}}),
     options([](Options& o) {
         // Starts from the default thresholds, so the kinds without a setting keep theirs. The
         // value must be created before the lines below reach into it.
         o.time_options = harness::TimeOptions{};
         // Only --ensure-time sets this. The --report-time row further down leaves it at its
         // default.
         o.time_options->enforce = true;
         o.time_options->unit = {ms(10), ms(20)};
     }),
     then_run_settings({"HARNESS_UNSTABLE", "HARNESS_TEST_TIME_UNIT", "HARNESS_TEST_TIME_INTEGRATION",
                        "HARNESS_TEST_TIME_DOCTEST", "HARNESS_TEST_SHUFFLE", "HARNESS_TEST_SHUFFLE_SEED",
                        "HARNESS_NOCAPTURE"})},
    {{"-Zunstable-options", "--report-time"},
     with(unstable,
          {{"HARNESS_TEST_TIME_INTEGRATION", "7,7"}, {"HARNESS_TEST_TIME_DOCTEST", "0,18446744073709551615"}}),
     options([](Options& o) {
         o.time_options = harness::TimeOptions{};
         // Equal warn and critical times are allowed, while "5,1" below is rejected because warn
         // exceeds critical. The documentation limit follows from the largest signed 64-bit count:
         // 9,223,372,036,854,775,807 nanoseconds are 9,223,372,036,854 whole milliseconds.
         o.time_options->integration = {ms(7), ms(7)};
         // Clamped to what a nanosecond count can still hold.
         o.time_options->documentation = {ms(0), ms(9'223'372'036'854)};
     })},
    {{"-Zunstable-options"}, with(unstable, {{"HARNESS_TEST_TIME_UNIT", "junk"}}), defaults()},
    {{"-Zunstable-options", "--report-time"},
     with(unstable, {{"HARNESS_TEST_TIME_INTEGRATION", "5,1"}}),
     setting("Test execution warn time should be less or equal to the critical time")},
    {{"-Zunstable-options", "--report-time"},
     with(unstable, {{"HARNESS_TEST_TIME_UNIT", "5"}}),
     setting("Duration variable HARNESS_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 5")},
    {{"-Zunstable-options", "--report-time"},
     with(unstable, {{"HARNESS_TEST_TIME_DOCTEST", "1,2,3"}}),
     setting("Duration value in variable HARNESS_TEST_TIME_DOCTEST is expected to be a number, but got 2,3")},
    {{"-Zunstable-options", "--report-time"},
     with(unstable, {{"HARNESS_TEST_TIME_UNIT", ",2"}}),
     setting("Duration value in variable HARNESS_TEST_TIME_UNIT is expected to be a number, but got ")},
    // A bad setting is found before the later command-line checks.
    {{"--include-ignored", "--ignored", "-Zunstable-options", "--report-time"},
     with(unstable, {{"HARNESS_TEST_TIME_UNIT", "5"}}),
     setting("Duration variable HARNESS_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 5")},
    {{"--include-ignored", "--ignored", "--test-threads", "0"},
     {},
     usage("the options --include-ignored and --ignored are mutually exclusive")},

    // Capture.
    {{"--nocapture"},
     {{"HARNESS_NOCAPTURE", "0"}},
     options([](Options& o) { o.nocapture = true; }),
     then_run_settings({})},
    {{"--no-capture"}, {}, options([](Options& o) { o.nocapture = true; }), then_run_settings({})},
    {{}, {{"HARNESS_NOCAPTURE", "0"}}, defaults()},
    {{}, {{"HARNESS_NOCAPTURE", ""}}, options([](Options& o) { o.nocapture = true; })},

    // Thread count, colour and format, in that order of checking.
    {{"--test-threads", "+8"}, {}, options([](Options& o) { o.test_threads = 8; })},
    {{"--test-threads", "0", "--color", "purple"}, {}, usage("argument for --test-threads must not be 0")},
    {{"--test-threads", "00"}, {}, usage("argument for --test-threads must not be 0")},
    {{"--test-threads", "abc"},
     {},
     usage("argument for --test-threads must be a number > 0 (error: invalid digit found in string)")},
    {{"--test-threads="},
     {},
     usage("argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)")},
    {{"--test-threads", "99999999999999999999x"},
     {},
     usage("argument for --test-threads must be a number > 0 (error: number too large to fit in target type)")},
    {{"--test-threads", "+"},
     {},
     usage("argument for --test-threads must be a number > 0 (error: invalid digit found in string)")},
    {{"--color", "purple", "--format", "xml"},
     {},
     usage("argument for --color must be auto, always, or never (was purple)")},
    {{"--color=always"}, {}, options([](Options& o) { o.color = harness::ColorMode::always; })},
    {{"--color", "never"}, {}, options([](Options& o) { o.color = harness::ColorMode::never; })},
    {{"--format", "xml"}, {}, usage("argument for --format must be pretty, terse, json or junit (was xml)")},
    {{"-q"}, {}, options([](Options& o) { o.format = harness::Format::terse; })},
    {{"-q", "--format", "pretty"}, {}, defaults()},
    {{"--format=terse"}, {}, options([](Options& o) { o.format = harness::Format::terse; })},

    // The thread-count setting: the option wins; a bad value is kept for a
    // run to fail on, so that a listing does not.
    {{}, {{"HARNESS_TEST_THREADS", "+3"}}, options([](Options& o) { o.test_threads = 3; })},
    {{"--list"}, {{"HARNESS_TEST_THREADS", "0"}}, options([](Options& o) {
         o.list = true;
         // Zero is a valid number but not a valid thread count. The outcome is still a full set of
         // options: test_threads stays empty and the message travels beside it, quoting the
         // setting as written.
         o.test_threads_failure = "HARNESS_TEST_THREADS is `0`, should be a positive integer.";
     })},
    {{}, {{"HARNESS_TEST_THREADS", "-1"}}, options([](Options& o) {
         // A negative count gets the same message as zero, with no separate wording for text that
         // does not parse as unsigned.
         o.test_threads_failure = "HARNESS_TEST_THREADS is `-1`, should be a positive integer.";
     })},
    {{"--test-threads", "2"},
     {{"HARNESS_TEST_THREADS", "abc"}},
     options([](Options& o) { o.test_threads = 2; }),
     Reads{"HARNESS_NOCAPTURE", "HARNESS_MIN_STACK", "HARNESS_BACKTRACE"}},

    // Stack size: a number of bytes, anything else leaves the default.
    {{}, {{"HARNESS_MIN_STACK", "+4194304"}}, options([](Options& o) { o.case_stack_size = 4194304; })},
    {{}, {{"HARNESS_MIN_STACK", "lots"}}, defaults()},
    {{}, {{"HARNESS_MIN_STACK", ""}}, defaults()},

    // Backtrace: "0" is off, "full" is full, any other text the short form.
    {{}, {{"HARNESS_BACKTRACE", "0"}}, defaults()},
    {{}, {{"HARNESS_BACKTRACE", ""}}, options([](Options& o) { o.backtrace = harness::Backtrace::short_form; })},
    {{}, {{"HARNESS_BACKTRACE", "1"}}, options([](Options& o) { o.backtrace = harness::Backtrace::short_form; })},
    {{}, {{"HARNESS_BACKTRACE", "FULL"}}, options([](Options& o) { o.backtrace = harness::Backtrace::short_form; })},
    {{}, {{"HARNESS_BACKTRACE", "full"}}, options([](Options& o) { o.backtrace = harness::Backtrace::full; })},
    // A bad setting's own failure report honours it too.
    {{"-Zunstable-options"},
     with(unstable, {{"HARNESS_TEST_SHUFFLE_SEED", "x"}, {"HARNESS_BACKTRACE", "full"}}),
     setting("HARNESS_TEST_SHUFFLE_SEED is `x`, should be a number.", harness::Backtrace::full)},
    {{"-Zunstable-options", "--report-time"},
     with(unstable, {{"HARNESS_TEST_TIME_UNIT", "5"}, {"HARNESS_BACKTRACE", "1"}}),
     setting("Duration variable HARNESS_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 5",
             harness::Backtrace::short_form)},
};

// Runs every row through parse_options with a recording reader. The checks are EXPECT rather than
// ASSERT, so one bad row does not hide the results of those after it.
TEST(ParseOptions, CommandLinesGiveTheirOutcome) {
    for (const Row& row : rows) {
        // The parser expects the program path first, so it is added here and the rows leave it
        // out.
        std::vector<std::string> args{"prog"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        std::string label;
        // Brackets show where each argument begins and ends: "--skip" and "a" become "[--skip] [a]
        // ", and an empty argument shows as "[]".
        for (const auto& arg : row.args) label += "[" + arg + "] ";

        // Declared inside the loop so that each row starts with an empty record.
        Reads reads;
        auto reader = [&](std::string_view name) -> std::optional<std::string> {
            // Recorded before the lookup, so that a setting counts as read even when it is unset.
            // The first row depends on this: its map is empty, yet it expects four reads.
            reads.emplace_back(name);
            auto found = row.settings.find(std::string(name));
            // Unset must stay distinct from empty. HARNESS_NOCAPTURE set to "" turns capture off,
            // while leaving it unset does not.
            if (found == row.settings.end()) return std::nullopt;
            return found->second;
        };

        // This call also fills the record of reads, so it has to come before the comparison below.
        EXPECT_EQ(harness::parse_options(args, reader), row.expected) << "args: " << label;
        if (row.reads) {
            EXPECT_EQ(reads, *row.reads) << "args: " << label;
        }
    }
}

// The table cannot cover this case, because its loop always supplies a program path. Here even
// that is missing, and the result must still be the defaults.
TEST(ParseOptions, EmptyArgumentListIsADefaultRun) {
    // Reports every setting as unset, so the result depends on the empty argument list alone.
    auto none = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_EQ(harness::parse_options({}, none), ParseResult{defaults()});
}

}  // namespace
