// Listing instead of running, in each format, and the log file of listings
// and runs.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using Listing = PrimerRun;

const selftest::EnvChange unstable{"HARNESS_UNSTABLE", "1"};

std::string name_lines(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += name + ": test\n";
    return out;
}

TEST_F(Listing, ListsSelectedCasesWithoutRunningThem) {
    // The stand-in would fail every case; a listing must not care.
    const selftest::EnvChange failing_tool{"FAKE_ROOK_MODE", "exit_1"};
    const std::string discovery = R"({ "type": "suite", "event": "discovery" })"
                                  "\n";
    // Each case's line and end column as the table declares them, written out
    // so that a moved case cannot move its expectation with it. The JSON rows
    // list these cases by their whole names, so that a case added to the table
    // needs no line here.
    const std::map<std::string, std::pair<int, int>> declared = {
        {F, {156, 50}}, {N, {450, 52}}, {V, {376, 39}}, {E, {304, 42}}, {S, {258, 40}}, {P, {221, 28}}, {A, {341, 36}},
    };
    std::vector<std::string> declared_names;
    for (const auto& [name, position] : declared) declared_names.push_back(name);
    const auto json_listing = [&](const std::vector<std::string>& names) {
        std::vector<std::string> args = {"-Z", "unstable-options", "--list", "--format", "json", "--exact"};
        args.insert(args.end(), names.begin(), names.end());
        return args;
    };
    const auto discovered = [&](const std::vector<std::string>& names) {
        std::string events;
        for (const auto& name : names) {
            const auto [line, end_col] = declared.at(name);
            events +=
                R"({ "type": "test", "event": "discovered", "name": ")" + name +
                R"(", "ignore": false, "ignore_message": "", "source_path": "tests/primer_first_run", "start_line": )" +
                std::to_string(line) + R"(, "start_col": 4, "end_line": )" + std::to_string(line) + R"(, "end_col": )" +
                std::to_string(end_col) + " }\n";
        }
        return events;
    };
    const auto completed = [](std::size_t tests) {
        const std::string n = std::to_string(tests);
        return R"({ "type": "suite", "event": "completed", "tests": )" + n + R"(, "benchmarks": 0, "total": )" + n +
               R"(, "ignored": 0 })" + "\n";
    };
    const Expected pretty_all{name_lines(all) + "\n" + std::to_string(all.size()) + " tests, 0 benchmarks\n", "", 0};
    const std::vector<std::string> primer = containing("primer");
    const Expected pretty_primer{name_lines(primer) + "\n" + std::to_string(primer.size()) + " tests, 0 benchmarks\n",
                                 "", 0};
    const Expected pretty_none{"0 tests, 0 benchmarks\n", "", 0};
    const Row rows[] = {
        // The self-tests' case list against the program's table: a case
        // dropped, renamed or added on one side alone fails here.
        {"pretty", {{"--list"}, {failing_tool}}, pretty_all},
        {"pretty, colour asked for", {{"--list", "--color", "always"}, {failing_tool}}, pretty_all},
        {"pretty, filtered", {{"primer", "--list"}, {failing_tool}}, pretty_primer},
        {"pretty, one",
         {{"--list", "--exact", S}, {failing_tool}},
         {name_lines({S}) + "\n1 test, 0 benchmarks\n", "", 0}},
        {"pretty, none", {{"--list", "no_such_case"}, {failing_tool}}, pretty_none},
        {"quiet", {{"--list", "-q"}, {failing_tool}}, {name_lines(all), "", 0}},
        {"terse, filtered", {{"--list", "--format", "terse", "primer"}, {failing_tool}}, {name_lines(primer), "", 0}},
        {"quiet, none", {{"--list", "-q", "no_such_case"}, {failing_tool}}, {"", "", 0}},
        {"json, every declared case",
         {json_listing(declared_names), {unstable, failing_tool}},
         {discovery + discovered(declared_names) + completed(declared_names.size()), "", 0}},
        {"json, some",
         {json_listing({F, V, A}), {unstable, failing_tool}},
         {discovery + discovered({F, V, A}) + completed(3), "", 0}},
        {"json, none",
         {{"-Z", "unstable-options", "--list", "--format", "json", "no_such_case"}, {unstable, failing_tool}},
         {discovery + completed(0), "", 0}},
        {"junit lists as pretty",
         {{"-Z", "unstable-options", "--list", "--format", "junit", "primer"}, {unstable, failing_tool}},
         pretty_primer},
    };
    for (const Row& row : rows) expect(row);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LogFile : public PrimerRun {
protected:
    selftest::ScratchDir logs_;
};

TEST_F(LogFile, HoldsOneLinePerEntryOrResult) {
    const std::string log = (logs_.path() / "primer.log").string();
    // A listing is read line by line, by CTest discovery among others: the
    // warning stays out of it, a line of its own on stderr. A run's report
    // begins with a line end, so there it needs none.
    const std::string warning_line = logfile_warning + "\n";
    const struct {
        std::string label;
        Invocation run;
        std::string out;
        std::string err;
        int code;
        std::string log;
    } rows[] = {
        {"listing",
         {{"--list", "--logfile", log, "second"}},
         name_lines({S}) + "\n1 test, 0 benchmarks\n",
         warning_line,
         0,
         "test " + S + "\n"},
        {"terse listing",
         {{"--list", "-q", "--logfile", log, "second"}},
         name_lines({S}),
         warning_line,
         0,
         "test " + S + "\n"},
        {"json listing",
         {{"-Z", "unstable-options", "--list", "--format", "json", "--logfile", log, "no_such_case"}, {unstable}},
         R"({ "type": "suite", "event": "discovery" })"
         "\n"
         R"({ "type": "suite", "event": "completed", "tests": 0, "benchmarks": 0, "total": 0, "ignored": 0 })"
         "\n",
         warning_line,
         0,
         ""},
        {"run",
         {{"--logfile", log, "first_install_emits", "sentinel_present"}, {{"FAKE_ROOK_MODE", "no_sentinel"}}},
         logfile_warning + running(2) + result_lines({F}, "FAILED") + result_lines({P}, "ok") +
             section("failures", {{F, failure_report(F, no_sentinel_message, true)}}) +
             summary({.passed = 1, .failed = 1, .filtered_out = all.size() - 2}),
         "",
         101,
         "failed " + F + "\nok " + P + "\n"},
        {"run over time",
         {{"-Z", "unstable-options", "--ensure-time", "--logfile=" + log, "sentinel_present"},
          {unstable,
           {"FAKE_ROOK_MODE", "slow"},
           {"FAKE_ROOK_SLEEP_MS", "50"},
           {"HARNESS_TEST_TIME_INTEGRATION", "1,2"}}},
         logfile_warning + running(1) + result_lines({P}, "FAILED (time limit exceeded) <Ts>") +
             section("failures (time limit exceeded)", {{P, ""}}) + summary({.failed = 1, .filtered_out = all_but_one}),
         "",
         101,
         "failed (time limit exceeded) " + P + " <Ts>\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Left from an earlier run: the log must start afresh.
        std::ofstream(log, std::ios::binary) << std::string(4096, 'x');
        const auto got = run(row.run);
        EXPECT_EQ(selftest::with_placeholders(got.out), row.out);
        EXPECT_EQ(got.err, row.err);
        EXPECT_EQ(got.status.exit_code(), row.code);
        EXPECT_EQ(selftest::with_placeholders(read_file(log)), row.log);
        EXPECT_TRUE(tmpdir_.empty());
    }
}

TEST_F(LogFile, UnwritablePathEndsTheProgram) {
    const std::string log = (logs_.path() / "missing" / "primer.log").string();
    // How the system says that a folder on the path is not there.
#ifdef _WIN32
    const std::string missing_folder = "Path not found";
#else
    const std::string missing_folder = "No such file or directory";
#endif
    const struct {
        std::string label;
        std::vector<std::string> args;
        std::string out;
        std::regex error;
    } rows[] = {
        {"run", {"--logfile", log}, logfile_warning, std::regex("error: [^\n]*" + missing_folder + "[^\n]*\n")},
        {"listing",
         {"--list", "--logfile", log},
         "",
         std::regex("warning: `--logfile` is deprecated\nerror: io error when listing tests: [^\n]+\n")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto got = run({row.args});
        EXPECT_EQ(got.out, row.out);  // nothing ran, nothing was listed
        EXPECT_TRUE(std::regex_match(got.err, row.error)) << got.err;
        EXPECT_EQ(got.status.exit_code(), 101);
        EXPECT_FALSE(std::filesystem::exists(log));
    }
}

}  // namespace
}  // namespace cli_test
