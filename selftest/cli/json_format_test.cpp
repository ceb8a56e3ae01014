// The JSON event stream of a whole run: every line parses on its own, and the
// events and their members come in the promised order.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using Json = nlohmann::ordered_json;  // member order matters

using JsonFormat = PrimerRun;

// Half of the permission for the JSON format; the command line must also carry -Z
// unstable-options.
const selftest::EnvChange unstable{"HARNESS_UNSTABLE", "1"};

// In these builders a braced list of pairs that each start with a string becomes a JSON object,
// with its members in the order written. That order is part of what the tests compare.
Json suite_started(std::size_t count) { return {{"type", "suite"}, {"event", "started"}, {"test_count", count}}; }
Json test_started(const std::string& name) { return {{"type", "test"}, {"event", "started"}, {"name", name}}; }
// Here the name stands before the event, the reverse of test_started. Keep the difference, since
// the comparison depends on member order. Optional members such as stdout or reason are added by
// the caller and so land after these three.
Json test_result(const std::string& name, const std::string& event) {
    return {{"type", "test"}, {"name", name}, {"event", event}};
}
// The ignored and measured counts are fixed at 0 because no run expected here has such cases. The
// time is the placeholder that events() puts in place of a real one.
Json suite_finished(const std::string& event, std::size_t passed, std::size_t failed, std::size_t filtered_out) {
    return {{"type", "suite"},
            {"event", event},
            {"passed", passed},
            {"failed", failed},
            {"ignored", 0},
            {"measured", 0},
            {"filtered_out", filtered_out},
            {"exec_time", "T"}};
}

// Parses each line; times become "T" once they are seen to be seconds, and
// captured output is normalised like the text reports.
std::vector<Json> events(const std::string& out) {
    std::vector<Json> parsed;
    // The loop below takes only lines that end in a newline, so an unfinished last line would be
    // dropped without notice if this did not report it. Empty output passes here and gives an
    // empty list.
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "unterminated last line";
    std::size_t start = 0;
    // `end` is set in the condition before anything reads it. For "a\nb\n" the pairs of start and
    // end are 0 and 1, then 2 and 3, and the next search finds nothing.
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        // Checked on the raw text, because parsing discards the spaces inside the braces.
        EXPECT_TRUE(line.starts_with("{ ") && line.ends_with(" }")) << line;
        Json event;
        try {
            event = Json::parse(line);
        } catch (const Json::parse_error& error) {
            // The failure is recorded without ending the test, and the bad line is left out of the
            // result, so the lines after it are still parsed and compared.
            ADD_FAILURE() << "not JSON: " << line << "\n" << error.what();
            continue;
        }
        EXPECT_TRUE(event.is_object()) << line;
        if (event.contains("exec_time")) {
            // The type test must come first: get<double>() throws on a value that is not a number.
            // Overwriting the member afterwards keeps its place in the order.
            EXPECT_TRUE(event["exec_time"].is_number() && event["exec_time"].get<double>() >= 0) << line;
            event["exec_time"] = "T";
        }
        // A stdout member of another type is left as it is, to show up in the caller's comparison.
        if (event.contains("stdout") && event["stdout"].is_string())
            event["stdout"] = selftest::with_placeholders(event["stdout"].get<std::string>());
        parsed.push_back(std::move(event));
    }
    return parsed;
}

// The environment switch alone is not enough: without -Z the format is refused and no event is
// written.
TEST_F(JsonFormat, NeedsThePermission) {
    expect({"without -Z",
            {{"--format", "json"}, {unstable}},
            {"", "error: The \"json\" format is only accepted on the nightly compiler with -Z unstable-options\n",
             101}});
}

TEST_F(JsonFormat, EventsOfWholeRuns) {
    const struct {
        std::string label;
        Invocation run;
        std::vector<Json> expected;
        int code;
    } rows[] = {
        {"all pass",
         {{"-Z", "unstable-options", "--format", "json"}, {unstable}},
         [] {
             std::vector<Json> e{suite_started(all.size())};
             // Each result directly follows its own start, so n cases give 2n + 2 events with the
             // two suite events.
             for (const auto& name : all) e.insert(e.end(), {test_started(name), test_result(name, "ok")});
             e.push_back(suite_finished("ok", all.size(), 0, 0));
             return e;
         }(),
         0},
        // The failure report travels in the result's stdout member.
        {"one failure",
         {{"-Zunstable-options", "--format=json", "primer_body", "sentinel_present"},
          {unstable, {"FAKE_ROOK_MODE", "stale_wording"}}},
         {suite_started(2), test_started(V),
          [] {
              // A new key goes to the end of an ordered object, so stdout is expected as the last
              // member of the result.
              Json failed = test_result(V, "failed");
              failed["stdout"] = failure_report(V, stale_wording_message(), true);
              return failed;
          }(),
          test_started(P), test_result(P, "ok"), suite_finished("failed", 1, 1, all.size() - 2)},
         101},
        {"shuffled",
         {{"-Z", "unstable-options", "--format", "json", "--shuffle-seed", "42", "sentinel_present"}, {unstable}},
         {[] {
              // With one case selected the seed cannot change the order; the row checks that the
              // seed is announced, after test_count.
              Json started = suite_started(1);
              started["shuffle_seed"] = 42;
              return started;
          }(),
          test_started(P), test_result(P, "ok"), suite_finished("ok", 1, 0, all_but_one)},
         0},
        {"time limit",
         {{"-Z", "unstable-options", "--format", "json", "--ensure-time", "sentinel_present"},
          {unstable,
           {"FAKE_ROOK_MODE", "slow"},
           {"FAKE_ROOK_SLEEP_MS", "50"},
           {"HARNESS_TEST_TIME_INTEGRATION", "1,2"}}},
         {suite_started(1), test_started(P),
          [] {
              // Only the time limit fails this case, so the result has a reason and no stdout
              // report. The time comes before the reason, and the suite counts the case as failed.
              Json failed = test_result(P, "failed");
              failed["exec_time"] = "T";
              failed["reason"] = "time limit exceeded";
              return failed;
          }(),
          suite_finished("failed", 0, 1, all_but_one)},
         101},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto got = run(row.run);
        // Compares the whole stream, so a missing, extra or reordered event fails the row.
        EXPECT_EQ(events(got.out), row.expected) << got.out;
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status.exit_code(), row.code);
        // The run must leave nothing behind in its temporary directory.
        EXPECT_TRUE(tmpdir_.empty());
    }
}

// Standard output carries nothing but events, so the warning must not run
// into the first of them.
TEST_F(JsonFormat, LogFileWarningGoesToStandardError) {
    const selftest::ScratchDir logs;
    const std::string log = (logs.path() / "primer.log").string();
    // Compared member by member, source position included, so a change in the position the program
    // reports for this case fails the listing row.
    const Json discovered = {{"type", "test"},    {"event", "discovered"}, {"name", P},
                             {"ignore", false},   {"ignore_message", ""},  {"source_path", "tests/primer_first_run"},
                             {"start_line", 221}, {"start_col", 4},        {"end_line", 221},
                             {"end_col", 28}};
    const struct {
        std::string label;
        std::vector<std::string> args;
        std::vector<Json> expected;
    } rows[] = {
        {"run",
         {"sentinel_present"},
         {suite_started(1), test_started(P), test_result(P, "ok"), suite_finished("ok", 1, 0, all_but_one)}},
        {"listing",
         {"--list", "sentinel_present"},
         {{{"type", "suite"}, {"event", "discovery"}},
          discovered,
          {{"type", "suite"}, {"event", "completed"}, {"tests", 1}, {"benchmarks", 0}, {"total", 1}, {"ignored", 0}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Both rows share these options and the same log path; a row adds only what sets a run
        // apart from a listing.
        std::vector<std::string> args{"-Z", "unstable-options", "--format", "json", "--logfile", log};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const auto got = run({args, {unstable}});
        EXPECT_EQ(events(got.out), row.expected) << got.out;
        // Standard error must hold the warning and nothing else, while the comparison above shows
        // that standard output holds only events.
        EXPECT_EQ(got.err, logfile_warning + "\n");
        EXPECT_EQ(got.status.exit_code(), 0);
    }
}

}  // namespace
}  // namespace cli_test
