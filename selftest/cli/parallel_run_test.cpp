// Runs with several case threads against a tool that takes a while per call:
// the report is whole and right, no case is said to run too long, and no two
// tool calls overlap, since every case holds the environment lock from its
// start to its end; a case's time leaves out its wait for that lock.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using ParallelRun = PrimerRun;

// Long enough that cases started together would be seen overlapping.
const selftest::EnvChange slow_tool{"FAKE_ROOK_MODE", "slow"};
const selftest::EnvChange call_time{"FAKE_ROOK_SLEEP_MS", "200"};
// One call per case, two for the case that checks the second invocation.
const std::size_t tool_calls = all.size() + 1;

// Result lines come in the order the cases took the lock, which a parallel
// run does not fix; in table order the report can be compared whole.
std::string result_lines_sorted(const std::string& report) {
    const std::string head = running(all.size());
    if (!report.starts_with(head)) return report;
    const std::size_t end = report.find("\ntest result: ");
    if (end == std::string::npos) return report;
    std::vector<std::string> lines;
    std::istringstream block(report.substr(head.size(), end - head.size()));
    for (std::string line; std::getline(block, line);) lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    std::string out = head;
    for (const auto& line : lines) out += line;
    return out + report.substr(end);
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The call log that the calls in `events` leave when each ends before the
// next starts: every "start PID" line followed at once by its "end PID".
std::vector<std::string> one_at_a_time(const std::vector<std::string>& events) {
    std::vector<std::string> serial;
    for (const auto& event : events) {
        if (!event.starts_with("start ")) continue;
        serial.push_back(event);
        serial.push_back("end " + event.substr(6));
    }
    return serial;
}

TEST_F(ParallelRun, CasesTakeTurnsAndTheReportIsWhole) {
    const selftest::ScratchDir logs;
    const std::filesystem::path calls = logs.path() / "calls";
    const struct {
        std::string label;
        Invocation run;
    } rows[] = {
        // The processor count; the run is parallel wherever there are two.
        {"default thread count", {{}, {{"HARNESS_TEST_THREADS", std::nullopt}}}},
        {"four threads", {{"--test-threads", "4"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::filesystem::remove(calls);
        Invocation invocation = row.run;
        invocation.env.insert(invocation.env.end(), {slow_tool, call_time, {"FAKE_ROOK_CALL_LOG", calls.string()}});
        const auto got = run(invocation);

        EXPECT_EQ(result_lines_sorted(selftest::with_placeholders(got.out)),
                  running(all.size()) + result_lines(all, "ok") + summary({.passed = all.size()}))
            << "as printed:\n"
            << got.out;
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status.exit_code(), 0);
        EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();

        const auto events = lines_of(calls);
        EXPECT_EQ(events.size(), 2 * tool_calls);
        EXPECT_EQ(events, one_at_a_time(events)) << "tool calls overlapped";
    }
}

// A thread per case queues for the lock behind a tool that takes a second a
// call: the calls of all cases (eight) take far longer than the limit, while
// no case's own calls (two at most) come within four seconds of it, room for
// the tool's starts on a loaded machine (two starts took 1.9 s under Wine at
// a load of 20). A case is timed from when it holds the lock, so the verdicts
// do not depend on where it stood in the queue.
TEST_F(ParallelRun, TimeLimitsJudgeEachCaseWithoutItsWaitForTheLock) {
    const auto got = run({{"-Z", "unstable-options", "--ensure-time", "--test-threads", std::to_string(all.size())},
                          {slow_tool,
                           {"FAKE_ROOK_SLEEP_MS", "1000"},
                           {"HARNESS_UNSTABLE", "1"},
                           {"HARNESS_TEST_TIME_INTEGRATION", "2000,6000"}}});
    EXPECT_EQ(result_lines_sorted(selftest::with_placeholders(got.out)),
              running(all.size()) + result_lines(all, "ok <Ts>") + summary({.passed = all.size()}))
        << "as printed:\n"
        << got.out;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status.exit_code(), 0);
}

}  // namespace
}  // namespace cli_test
