// End-to-end tests of the run loop over synthetic tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "report_placeholders.hpp"
#include "run_program.hpp"

namespace {

using platform::process::ChildOutput;
using selftest::EnvChange;

// Every run is pinned to known settings, whatever the calling shell holds.
ChildOutput run_table(const std::string& table, std::vector<EnvChange> env = {}, std::vector<std::string> args = {}) {
    // One thread keeps the result lines in table order, so tests can compare a whole report byte
    // for byte.
    std::vector<EnvChange> all = {{"SELFTEST_TABLE", table},           {"HARNESS_TEST_THREADS", "1"},
                                  {"HARNESS_NOCAPTURE", std::nullopt}, {"HARNESS_BACKTRACE", std::nullopt},
                                  {"HARNESS_MIN_STACK", std::nullopt}, {"HARNESS_UNSTABLE", std::nullopt}};
    // The caller's changes follow the pinned ones. A test that names a pinned variable again, such
    // as HARNESS_TEST_THREADS with 3, relies on the later entry winning.
    all.insert(all.end(), env.begin(), env.end());
    args.insert(args.begin(), TABLES_PATH);
    return selftest::run_program(args, all);
}

// Gives the matching lines in order, without their newlines. A last line that lacks a newline
// counts too: for "test a\nx\ntest b" and the prefix "test " the result is "test a" and "test b".
std::vector<std::string> lines_starting_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
        // The unterminated last line has been dealt with. Going on would add 1 to npos, which
        // wraps to 0, and the scan would start again without end.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

const std::string& note = selftest::backtrace_note;

TEST(RunLoop, PassingTableInSerialModePrintsOneLinePerCaseAndTheSummary) {
    const ChildOutput run = run_table("passing");
    EXPECT_EQ(run.status.exit_code(), 0);
    // Placeholders go in first, since the elapsed time in the summary differs between runs.
    EXPECT_EQ(selftest::with_placeholders(run.out),
              "\nrunning 3 tests\n"
              "test alpha ... ok\n"
              "test beta ... ok\n"
              "test gamma ... ok\n"
              "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in Ts\n\n");
    EXPECT_EQ(run.err, "");
}

TEST(RunLoop, FailuresShowCapturedOutputReportAndSortedNames) {
#ifdef _WIN32
    GTEST_SKIP() << "printf and fputs are not routed on Windows: its C runtime has no stream that hands writes to a "
                    "function";
#endif
    const ChildOutput run = run_table("mixed");
    EXPECT_EQ(run.status.exit_code(), 101);
    // The captured block of b_fail holds what it wrote to stdout and to stderr, in the order
    // written, followed by its report. The note stands after the first report only, so d_fail has
    // none. Output of the passing a_pass, which the run without capture shows, is left out here.
    EXPECT_EQ(selftest::with_placeholders(run.out),
              "\nrunning 4 tests\n"
              "test a_pass ... ok\n"
              "test b_fail ... FAILED\n"
              "test c_pass ... ok\n"
              "test d_fail ... FAILED\n"
              "\nfailures:\n\n"
              "---- b_fail stdout ----\n"
              "about to fail\nvia printf\non stderr\nvia fputs\n"
              "\nthread 'b_fail' (ID) panicked at selftest/core/tables.cpp:L:C:\nboom\nsecond line\n" +
                  note +
                  "\n"
                  "---- d_fail stdout ----\n"
                  "\nthread 'd_fail' (ID) panicked at selftest/core/tables.cpp:L:C:\nsecond failure\n"
                  "\n"
                  "\nfailures:\n    b_fail\n    d_fail\n"
                  "\ntest result: FAILED. 2 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
                  "Ts\n\n");
    EXPECT_EQ(run.err, "");
}

TEST(RunLoop, ParallelModeReportsEveryCaseOnceWithWholeLines) {
    // Threads interleave differently from run to run, so several rounds give a mixed-up line or a
    // doubled note more chances to show.
    for (int round = 0; round < 5; ++round) {
        const ChildOutput run = run_table("mixed", {{"HARNESS_TEST_THREADS", "3"}});
        EXPECT_EQ(run.status.exit_code(), 101);
        std::vector<std::string> results = lines_starting_with(selftest::with_placeholders(run.out), "test ");
        // Three threads finish cases in no fixed order, so the lines are sorted before comparing.
        // The summary also begins with "test " and sorts last, after "test d_fail".
        std::sort(results.begin(), results.end());
        EXPECT_EQ(results, (std::vector<std::string>{"test a_pass ... ok", "test b_fail ... FAILED",
                                                     "test c_pass ... ok", "test d_fail ... FAILED",
                                                     "test result: FAILED. 2 passed; 2 failed; 0 ignored; 0 measured; "
                                                     "0 filtered out; "
                                                     "finished in Ts"}));
        // Two cases fail, possibly at the same moment on different threads, yet the process may
        // print the note once only.
        EXPECT_EQ(occurrences(run.out, note), 1u) << run.out;
        // Unlike the result lines, the closing list of names is compared unsorted: it must be in
        // name order whichever case failed first.
        EXPECT_NE(run.out.find("\nfailures:\n    b_fail\n    d_fail\n"), std::string::npos) << run.out;
    }
}

TEST(RunLoop, WithoutCaptureOutputAndReportsGoStraightToTheConsole) {
#ifdef _WIN32
    GTEST_SKIP() << "printf and fputs are not routed on Windows: its C runtime has no stream that hands writes to a "
                    "function";
#endif
    const ChildOutput run = run_table("mixed", {{"HARNESS_NOCAPTURE", "1"}});
    EXPECT_EQ(run.status.exit_code(), 101);
    // The name is printed before the case starts, so the case's own output lands on the same line
    // and the outcome follows it, as in "test a_pass ... alpha says hi" and then "ok". The first
    // failures heading has no blocks under it because nothing was captured.
    EXPECT_EQ(selftest::with_placeholders(run.out),
              "\nrunning 4 tests\n"
              "test a_pass ... alpha says hi\nok\n"
              "test b_fail ... about to fail\nvia printf\nFAILED\n"
              "test c_pass ... ok\n"
              "test d_fail ... FAILED\n"
              "\nfailures:\n"
              "\nfailures:\n    b_fail\n    d_fail\n"
              "\ntest result: FAILED. 2 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; finished in Ts\n\n");
    // The reports follow the cases' own stderr output here, again with the note after the first of
    // the two.
    EXPECT_EQ(selftest::with_placeholders(run.err),
              "on stderr\nvia fputs\n"
              "\nthread 'b_fail' (ID) panicked at selftest/core/tables.cpp:L:C:\nboom\nsecond line\n" +
                  note + "\nthread 'd_fail' (ID) panicked at selftest/core/tables.cpp:L:C:\nsecond failure\n");
}

TEST(RunLoop, ThreadsStartedThroughTheHarnessShareTheCaseCapture) {
    // --show-output is needed for helper_prints: it passes, and the output of a passing case is
    // otherwise not shown.
    const ChildOutput run = run_table("threads", {}, {"--show-output"});
    EXPECT_EQ(run.status.exit_code(), 101);
    const std::string out = selftest::with_placeholders(run.out);
    EXPECT_NE(out.find("---- helper_prints stdout ----\nfrom helper thread\n"), std::string::npos) << out;
    // Two reports land in one capture. The helper's comes first, under '<unnamed>', and takes the
    // note; the case's own failure follows under its name without one.
    EXPECT_NE(out.find("---- helper_fails stdout ----\n"
                       "\nthread '<unnamed>' (ID) panicked at selftest/core/tables.cpp:L:C:\nhelper check failed\n" +
                       note +
                       "\nthread 'helper_fails' (ID) panicked at selftest/core/tables.cpp:L:C:\nhelper thread "
                       "failed\n"),
              std::string::npos)
        << out;
}

TEST(RunLoop, IgnoredShouldFailAndEscapedErrorsHaveTheirOwnOutcomes) {
    const ChildOutput run = run_table("odd");
    EXPECT_EQ(run.status.exit_code(), 101);
    const std::string out = selftest::with_placeholders(run.out);
    // The summary adds up as follows: wants_failure is the 1 passed; throws, wants_other_failure
    // and wants_failure_but_passes are the 3 failed; the two skipped cases are the 2 ignored. A
    // reason, where there is one, follows "ignored" after a comma.
    EXPECT_EQ(lines_starting_with(out, "test "),
              (std::vector<std::string>{"test throws ... FAILED", "test skipped ... ignored, not today",
                                        "test skipped_quietly ... ignored", "test wants_failure ... ok",
                                        "test wants_other_failure ... FAILED",
                                        "test wants_failure_but_passes ... FAILED",
                                        "test result: FAILED. 1 passed; 3 failed; 2 ignored; 0 measured; 0 filtered "
                                        "out; finished in Ts"}));
    // The report of this error has no source position, so "<unknown>" stands there with no line
    // and column for with_placeholders to replace.
    EXPECT_NE(out.find("\nthread 'throws' (ID) panicked at <unknown>:\nplain error\n"), std::string::npos) << out;
    EXPECT_NE(out.find("---- wants_failure_but_passes stdout ----\nnote: test did not fail as expected\n"),
              std::string::npos)
        << out;
}

TEST(RunLoop, AFailureThatCannotUnwindStillShowsTheCapturedOutputAndReport) {
    const ChildOutput run = run_table("unwinding");
#ifdef _WIN32
    EXPECT_EQ(run.status.exit_code(), 3);  // what abort() ends a Windows process with
#else
    // The child dies by a signal instead of exiting, so the test looks at the kind of status and
    // the signal number, not at an exit code.
    EXPECT_EQ(run.status.kind, platform::process::WaitStatus::Kind::signaled);
    EXPECT_EQ(run.status.code, SIGABRT);
#endif
    // The captured text and the first report come out right after the name, and stdout ends there:
    // no outcome word, no failures section and no summary follow.
    EXPECT_EQ(selftest::with_placeholders(run.out),
              "\nrunning 1 test\ntest fails_twice ... printed before the end\n"
              "\nthread 'fails_twice' (ID) panicked at selftest/core/tables.cpp:L:C:\nfirst failure\n" +
                  note);
    // The second failure goes to stderr, and without the note, which the first report already
    // carried.
    EXPECT_EQ(selftest::with_placeholders(run.err),
              "\nthread 'fails_twice' (ID) panicked at selftest/core/tables.cpp:L:C:\nsecond failure while "
              "unwinding\n");
}

TEST(RunLoop, BadThreadCountSettingEndsTheProgramBeforeAnyCase) {
    // "0" is a number but not a positive one, the empty string counts as set, and the last value
    // is larger than 64 bits can hold. Each must be refused with the value quoted as given.
    for (const std::string value : {"abc", "0", "-1", "", "1.5", "99999999999999999999999"}) {
        const ChildOutput run = run_table("passing", {{"HARNESS_TEST_THREADS", value}});
        EXPECT_EQ(run.status.exit_code(), 101) << value;
        // Not even the "running" header may appear, so the setting must be checked before anything
        // is printed.
        EXPECT_EQ(run.out, "") << value;
        EXPECT_EQ(selftest::with_placeholders(run.err),
                  "\nthread 'main' (ID) panicked at harness/src/core/run_loop.cpp:L:C:\n"
                  "HARNESS_TEST_THREADS is `" +
                      value + "`, should be a positive integer.\n" + note)
            << value;
    }
    // A leading plus sign is accepted, so "+2" runs the table as 2 would.
    EXPECT_EQ(run_table("passing", {{"HARNESS_TEST_THREADS", "+2"}}).status.exit_code(), 0);
#ifndef _WIN32  // a UTF-16 environment cannot hold the byte
    EXPECT_EQ(run_table("passing", {{"HARNESS_TEST_THREADS", "\xff"}}).status.exit_code(), 0);  // not text: unset
#endif
}

TEST(RunLoop, BacktraceSettingChoosesBetweenTheNoteAndABacktrace) {
    // "0" behaves like an unset variable: the note appears once and there is no backtrace.
    const ChildOutput off = run_table("mixed", {{"HARNESS_BACKTRACE", "0"}});
    EXPECT_EQ(occurrences(off.out, note), 1u);
    EXPECT_EQ(occurrences(off.out, "stack backtrace:"), 0u);
    for (const std::string mode : {"1", "full"}) {
        const ChildOutput on = run_table("mixed", {{"HARNESS_BACKTRACE", mode}});
        EXPECT_EQ(occurrences(on.out, note), 0u) << mode;
        // The table has two failing cases and each report carries its own backtrace, whereas the
        // note is limited to one per process.
        EXPECT_EQ(occurrences(on.out, "stack backtrace:\n"), 2u) << mode;
    }
}

TEST(RunLoop, CaseThreadsCarryTheCaseNameAndTheConfiguredStack) {
#ifdef _WIN32
    GTEST_SKIP() << "reads the thread through pthreads; Windows keeps thread names whole";
#endif
    const ChildOutput standard = run_table("introspection", {}, {"--show-output"});
    // 2097152 bytes is 2 MiB, the stack size when nothing is configured. Linux keeps at most 15
    // characters of a thread name, so the case name is cut to "describes_its_t".
    EXPECT_NE(standard.out.find("stack=2097152 name=describes_its_t\n"), std::string::npos) << standard.out;
    const ChildOutput larger = run_table("introspection", {{"HARNESS_MIN_STACK", "4194304"}}, {"--show-output"});
    EXPECT_NE(larger.out.find("stack=4194304 name=describes_its_t\n"), std::string::npos) << larger.out;
    // A stack size that is no number falls back to 2 MiB and the run goes on, unlike a bad
    // HARNESS_TEST_THREADS, which ends the program.
    const ChildOutput unparsable = run_table("introspection", {{"HARNESS_MIN_STACK", "lots"}}, {"--show-output"});
    EXPECT_NE(unparsable.out.find("stack=2097152 "), std::string::npos) << unparsable.out;
}

}  // namespace
