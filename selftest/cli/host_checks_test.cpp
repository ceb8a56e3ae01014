// The host checks from outside: their two settings, the banner that says
// they are on, and stand-in tools that pass every case but would lose
// the primer, or the record of it, in the agent host's hands. Without the
// setting every stand-in passes, as the cases alone promise.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_rook_script.hpp"
#include "primer_run.hpp"
#include "report_text.hpp"
#include "text/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace cli_test {
namespace {

const selftest::EnvChange host_checks_enabled{"PRIMER_HOST_CHECKS", "1"};
const selftest::EnvChange unstable{"HARNESS_UNSTABLE", "1"};

std::string banner(int seconds) {
    return "host checks on: each run of rook hook-check is also checked as the agent host takes it, and stopped "
           "after " +
           std::to_string(seconds) + " s (PRIMER_HOST_TIMEOUT)";
}

std::string refusal(const std::string& setting, const std::string& value, const std::string& expected) {
    return "error: " + setting + " is `" + value + "`, should be " + expected + ".\n";
}

using HostSettings = PrimerRun;

TEST_F(HostSettings, BadValueRefusesTheRunBeforeAnyCase) {
    const std::string switch_values = "0 or 1";
    const std::string seconds = "a whole number of seconds from 1 to 86400";
    const struct {
        std::string setting;
        std::string value;
        std::string expected;
    } rows[] = {
        {"PRIMER_HOST_CHECKS", "yes", switch_values}, {"PRIMER_HOST_CHECKS", "", switch_values},
        {"PRIMER_HOST_CHECKS", " 1", switch_values},  {"PRIMER_HOST_TIMEOUT", "0", seconds},
        {"PRIMER_HOST_TIMEOUT", "1.5", seconds},      {"PRIMER_HOST_TIMEOUT", "+5", seconds},
        {"PRIMER_HOST_TIMEOUT", "86401", seconds},    {"PRIMER_HOST_TIMEOUT", "99999999999999999999", seconds},
    };
    for (const auto& row : rows) {
        // Serial runs name each case before it starts: an empty stdout means
        // none did. A bad timeout is refused with the checks off too.
        expect({row.setting + "=" + row.value,
                {{}, {{row.setting, row.value}}},
                {"", refusal(row.setting, row.value, row.expected), 101}});
    }
    // A listing runs nothing: case discovery keeps working.
    std::string listing;
    for (const auto& name : all) listing += name + ": test\n";
    expect({"listing",
            {{"--list"}, {{"PRIMER_HOST_CHECKS", "yes"}}},
            {listing + "\n" + std::to_string(all.size()) + " tests, 0 benchmarks\n", "", 0}});
}

TEST_F(HostSettings, BannerStandsBeforeTheRunningLineOrOnStandardError) {
    const std::vector<std::string> one_case = {"--exact", P};
    const std::string rest = running(1) + result_lines({P}, "ok") + summary({.passed = 1, .filtered_out = all_but_one});
    const selftest::ScratchDir log_dir;
    const std::string log = (log_dir / "log").string();
    const Row rows[] = {
        {"pretty", {one_case, {host_checks_enabled, {"PRIMER_HOST_TIMEOUT", "5"}}}, {banner(5) + rest, "", 0}},
        // The highest value allowed is allowed.
        {"longest limit",
         {one_case, {host_checks_enabled, {"PRIMER_HOST_TIMEOUT", "86400"}}},
         {banner(86400) + rest, "", 0}},
        {"terse",
         {{"-q", "--exact", P}, {host_checks_enabled}},
         {banner(60) + running(1) + "." + summary({.passed = 1, .filtered_out = all_but_one}), "", 0}},
        {"after the --logfile warning",
         {{"--logfile", log, "--exact", P}, {host_checks_enabled}},
         {logfile_warning + "\n" + banner(60) + rest, "", 0}},
        {"checks off", {one_case, {{"PRIMER_HOST_CHECKS", "0"}, {"PRIMER_HOST_TIMEOUT", "5"}}}, {rest, "", 0}},
    };
    for (const Row& row : rows) expect(row);

    // JSON and JUnit keep standard output parseable.
    for (const std::string format : {"json", "junit"}) {
        SCOPED_TRACE(format);
        const auto got =
            run({{"-Z", "unstable-options", "--format", format, "--exact", P}, {unstable, host_checks_enabled}});
        EXPECT_EQ(got.err, banner(60) + "\n");
        EXPECT_EQ(got.status.exit_code(), 0);
        if (format == "junit") {
            EXPECT_TRUE(got.out.starts_with("<?xml ")) << got.out;
            continue;
        }
        for (std::size_t start = 0, end; (end = got.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_TRUE(nlohmann::json::accept(got.out.substr(start, end - start))) << got.out;
    }
}

// Each run is shown in the case's output as it ended, numbered within the
// case: here a passing case of two runs, under --show-output.
TEST_F(HostSettings, CaseOutputShowsEachRun) {
    const std::string envelope = fake_rook::envelope_line(fake_rook::primer("9.9.9"));
    const std::string primer_line = fake_rook::primer("9.9.9") + "\n";
    const std::string runs =
        "rook hook-check run 1 ended with ExitStatus(ExitStatus(0))\n"
        "--- stdout (" +
        std::to_string(envelope.size()) + " bytes) ---\n" + envelope + "--- stderr (" +
        std::to_string(primer_line.size()) + " bytes) ---\n" + primer_line +
        "--- end of run 1 ---\n"
        "rook hook-check run 2 ended with ExitStatus(ExitStatus(0))\n"
        "--- stdout (0 bytes) ---\n"
        "--- stderr (" +
        std::to_string(primer_line.size()) + " bytes) ---\n" + primer_line + "--- end of run 2 ---\n";
    expect({"two runs",
            {{"--show-output", "--exact", S}, {host_checks_enabled, {"FAKE_ROOK_MODE", "stderr_primer"}}},
            {banner(60) + running(1) + result_lines({S}, "ok") + section("successes", {{S, runs}}) +
                 summary({.passed = 1, .filtered_out = all_but_one}),
             "", 0}});
}

// After a run, its case's output says where the cases read its stdout
// otherwise than the host: bytes that are not UTF-8, or an envelope over
// several lines, which only the host would take.
TEST_F(HostSettings, CaseOutputSaysWhereTheCasesReadStdoutOtherwise) {
    const std::string context = fake_rook::first_run_context("bad_byte_in_primer", "9.9.9");
    const std::string bad_byte = fake_rook::envelope_line(context);
    const std::string pretty = fake_rook::first_run_envelope("pretty_envelope", fake_rook::primer("9.9.9"));
    const auto run_block = [](const std::string& stdout_text, std::size_t size) {
        return "rook hook-check run 1 ended with ExitStatus(ExitStatus(0))\n--- stdout (" + std::to_string(size) +
               " bytes) ---\n" + stdout_text + "--- stderr (0 bytes) ---\n--- end of run 1 ---\n";
    };
    const std::string bad_byte_run = run_block(text::decode_lossy(bad_byte), bad_byte.size()) +
                                     "run 1: 1 byte of stdout not UTF-8, which the cases and the host checks alike "
                                     "read as U+FFFD\n";
    const std::string pretty_run = run_block(pretty, pretty.size()) +
                                   "run 1: stdout is one PreToolUse envelope spread over 6 lines, which the host would "
                                   "take, but the cases "
                                   "read the envelope from one line only\n";
    const Row rows[] = {
        {"a byte not UTF-8 in the primer",
         {{"--show-output", "--exact", V}, {host_checks_enabled, {"FAKE_ROOK_MODE", "bad_byte_in_primer"}}},
         {banner(60) + running(1) + result_lines({V}, "ok") + section("successes", {{V, bad_byte_run}}) +
              summary({.passed = 1, .filtered_out = all_but_one}),
          "", 0}},
        // The case fails as it does with the checks off, and its output says
        // why the host would have taken the envelope.
        {"an envelope over several lines",
         {{"--exact", V}, {host_checks_enabled, {"FAKE_ROOK_MODE", "pretty_envelope"}}},
         {banner(60) + running(1) + result_lines({V}, "FAILED") +
              section("failures",
                      {{V, pretty_run + failure_report(V, "expected PreToolUse envelope; stdout=" + pretty, true)}}) +
              summary({.failed = 1, .filtered_out = all_but_one}),
          "", 101}},
    };
    for (const Row& row : rows) expect(row);
}

// A stand-in tool, and what the host checks make of it in each case that it
// fails: where the check stands and its message.
struct Failure {
    std::string where;
    std::string message;
};

struct StandIn {
    std::string name;  // never "sentinel", which selects the program's own cases
    std::vector<selftest::EnvChange> env;
    std::map<std::string, Failure> failures;
};

void PrintTo(const StandIn& stand_in, std::ostream* out) { *out << stand_in.name; }

const std::string cases_file = "tests/primer_first_run.cpp";

// The stdout check in the cases that expect the primer, and in the others.
std::map<std::string, Failure> stdout_failures(const std::string& fault, const std::vector<std::string>& primer_cases,
                                               const std::vector<std::string>& silent_cases = {}) {
    const std::string reads = "the host reads stdout as one JSON value: " + fault;
    std::map<std::string, Failure> failures;
    for (const auto& name : primer_cases)
        failures[name] = {cases_file, reads + ", so the primer would reach only the transcript"};
    for (const auto& name : silent_cases)
        failures[name] = {cases_file, reads + ", so the host would put it in the transcript as plain text"};
    return failures;
}

// The record check in the three cases that read the record after a run that
// primed, for a record that holds the version only within another; a record
// of a form of the tool's own passes.
StandIn record_holding(const std::string& name, const std::string& record, const std::string& fault = "") {
    StandIn stand_in{name, {{"FAKE_ROOK_MODE", "sentinel_text"}, {"FAKE_ROOK_SENTINEL", record}}, {}};
    if (fault.empty()) return stand_in;
    const std::string message =
        "the sentinel records another version than 9.9.9: " + fault + "; sentinel: " + text::debug_quote(record);
    stand_in.failures = {{F, {cases_file, message}}, {N, {cases_file, message}}, {S, {cases_file, message}}};
    return stand_in;
}

std::vector<StandIn> stand_ins() {
    const std::vector<std::string> primer_cases = {F, N, V, S};
    std::map<std::string, Failure> stopped;
    for (const auto& name : all)
        stopped[name] = {"tests/fixtures/run_hook_check.cpp",
                         "rook hook-check was still running at the host-check limit of 1 s (PRIMER_HOST_TIMEOUT): "
                         "the host cancels a hook that runs past its timeout, so its answer would be lost; the tool "
                         "and what it started were stopped"};
    return {
        {"log_line_before_the_envelope",
         {{"FAKE_ROOK_MODE", "log_lines"}},
         stdout_failures(R"(line 1 is not JSON ("rook: checking hooks"))", primer_cases, {E, P, A})},
        {"text_after_the_envelope",
         {{"FAKE_ROOK_MODE", "text_after_envelope"}},
         stdout_failures(R"(line 2 holds more after the JSON value ("done"))", primer_cases)},
        {"two_json_values",
         {{"FAKE_ROOK_MODE", "two_values"}},
         stdout_failures(R"(line 2 holds more after the JSON value ("{\"continue\":true}"))", primer_cases)},
        {"empty_object_when_silent", {{"FAKE_ROOK_MODE", "empty_object"}}, {}},
        // Read as the cases read it, a byte that is not UTF-8 stays in the
        // context's JSON string.
        {"bad_byte_in_primer", {{"FAKE_ROOK_MODE", "bad_byte_in_primer"}}, {}},
        record_holding("record_of_its_own_form", "garbage 9.9.9"),
        record_holding("record_with_junk_after", R"({"version":"9.9.9"} junk)"),
        record_holding("record_of_a_longer_version", R"({"version":"9.9.90"})",
                       R"(9.9.9 stands in it only as part of "9.9.90")"),
        // Past the limit, but not forever: without the checks it passes.
        {"sleeps_past_the_limit",
         {{"FAKE_ROOK_MODE", "sleeps_with_a_child"}, {"FAKE_ROOK_SLEEP_MS", "1200"}, {"PRIMER_HOST_TIMEOUT", "1"}},
         stopped},
    };
}

// Whether process `pid` has ended and been reaped, waiting a generous while
// for the last ones to be reaped by whoever inherited them; if not, it is
// stopped.
bool process_gone(int pid) {
#ifdef _WIN32
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return true;
    const bool ended = ::WaitForSingleObject(process, 10'000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process, 1);
    ::CloseHandle(process);
    return ended;
#else
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    return false;
#endif
}

class HostChecks : public PrimerRun, public ::testing::WithParamInterface<StandIn> {
protected:
    Invocation invocation(bool host_checks_on) const {
        std::vector<selftest::EnvChange> env = GetParam().env;
        env.push_back({"FAKE_ROOK_GROUPS", runs_.path().string()});
        if (host_checks_on) env.push_back(host_checks_enabled);
        return {{}, env};
    }

    // Every process the stand-in recorded, the tool's and those it started;
    // any still running is stopped.
    void expect_every_tool_process_gone() const {
        for (const auto& entry : std::filesystem::directory_iterator(runs_.path())) {
            const int pid = std::stoi(entry.path().filename().string());
            EXPECT_TRUE(process_gone(pid)) << "left running: " << pid;
        }
    }

    selftest::ScratchDir runs_;
};

TEST_P(HostChecks, FailWhatTheHostWouldMishandleAndNothingWithoutTheSetting) {
    const StandIn& stand_in = GetParam();
    {
        SCOPED_TRACE("host checks off");
        const auto got = run(invocation(false));
        EXPECT_EQ(selftest::with_placeholders(got.out),
                  running(all.size()) + result_lines(all, "ok") + summary({.passed = all.size()}));
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status.exit_code(), 0);
    }

    SCOPED_TRACE("host checks on");
    const auto got = run(invocation(true));
    const std::string out = selftest::with_placeholders(got.out);
    const int seconds = stand_in.name == "sleeps_past_the_limit" ? 1 : 60;
    std::string verdicts = banner(seconds) + running(all.size());
    for (const auto& name : all) verdicts += result_lines({name}, stand_in.failures.count(name) ? "FAILED" : "ok");
    EXPECT_TRUE(out.starts_with(verdicts)) << out;
    for (const auto& [name, failure] : stand_in.failures) {
        // The report carries the runs and then the failure.
        EXPECT_NE(out.find("---- " + name + " stdout ----\nrook hook-check run 1 ended with "), std::string::npos)
            << name << "\n"
            << out;
        EXPECT_NE(out.find("\nthread '" + name + "' (ID) panicked at " + failure.where + ":L:C:\n" + failure.message +
                           "\n"),
                  std::string::npos)
            << name << "\n"
            << out;
    }
    const std::size_t failed = stand_in.failures.size();
    EXPECT_TRUE(out.ends_with(summary({.passed = all.size() - failed, .failed = failed}))) << out;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status.exit_code(), failed ? 101 : 0);
    expect_every_tool_process_gone();
}

INSTANTIATE_TEST_SUITE_P(StandIns, HostChecks, ::testing::ValuesIn(stand_ins()),
                         [](const ::testing::TestParamInfo<StandIn>& info) { return info.param.name; });

}  // namespace
}  // namespace cli_test
