/*
 * Checks the plain log that can accompany a report: one line per result or listed entry, written
 * to a file in a scratch directory. The first tests use LogFile directly; the later ones go
 * through make_report_writers, which sends events to both the log and a format's writer. Tests
 * that read the log back end the writer's lifetime first, then compare the whole file. Failure to
 * open the file must surface as harness::OutputError.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/internal/report_formats.hpp"
#include "harness/internal/report_writer.hpp"
#include "platform/os_error.hpp"
#include "recording_sink.hpp"
#include "report/log_file.hpp"
#include "scratch_dir.hpp"
#include "scripted_run.hpp"

using namespace std::chrono_literals;
using harness::EntryKind;
using harness::Format;
using harness::Outcome;
using harness::TestDescriptor;
using harness::report::LogFile;

namespace {

class LogFileTest : public ::testing::Test {
protected:
    std::string path() const { return (dir_ / "run.log").string(); }
    // Binary mode keeps line endings untranslated, so the comparison is byte for byte.
    std::string contents() const {
        std::ifstream in(path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    selftest::ScratchDir dir_;
};

// With a null message an ignored case is logged as "ignored plain"; with a text, the text follows
// the word, as in "ignored: not on this machine explained".
TestDescriptor named(const char* name, const char* ignore_message = nullptr) {
    TestDescriptor desc;
    desc.name = name;
    desc.ignore_message = ignore_message;
    return desc;
}

TEST_F(LogFileTest, OneLinePerResultOfEveryKind) {
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the log opens. It is missing from the expected text, so opening the log has to truncate the
    // file.
    std::ofstream(path()) << "left over from an earlier run\n";
    {
        // The enclosing block destroys the log before contents() reads the file, so the check does
        // not depend on when lines are flushed.
        LogFile log(path());
        const harness::RunState state;
        // Every call passes the same captured text and an untouched state; neither may leave a
        // trace in the log.
        const auto result = [&](const TestDescriptor& desc, const Outcome& outcome,
                                std::optional<harness::Duration> time) {
            log.case_result(desc, outcome, time, "captured bytes stay out of the log", state);
        };
        const TestDescriptor plain = named("plain"), explained = named("explained", "not on this machine");
        result(plain, Outcome::ok(), std::nullopt);
        result(plain, Outcome::ok(), 1234ms);
        result(plain, Outcome::failed(), std::nullopt);
        result(plain, Outcome::failed_with("boom"), 20ms);
        result(plain, Outcome::ignored(), std::nullopt);
        result(explained, Outcome::ignored(), std::nullopt);
        result(plain, Outcome::time_failed(), 2s);
        // A benchmark result has no outcome word: its message stands in that place, before the
        // name.
        result(plain, Outcome{Outcome::Kind::bench, "10 ns/iter (+/- 1)"}, std::nullopt);
    }
    EXPECT_EQ(contents(),
              "ok plain\n"
              "ok plain <1.234s>\n"
              "failed plain\n"
              "failed: boom plain <0.020s>\n"
              "ignored plain\n"
              "ignored: not on this machine explained\n"
              "failed (time limit exceeded) plain <2.000s>\n"
              "10 ns/iter (+/- 1) plain\n");
}

TEST_F(LogFileTest, ListedEntries) {
    {
        LogFile log(path());
        log.discovered(named("alpha"), EntryKind::test);
        log.discovered(named("beta"), EntryKind::benchmark);
    }
    EXPECT_EQ(contents(), "test alpha\nbenchmark beta\n");
}

TEST_F(LogFileTest, OpenFailureNamesTheError) {
    const std::string missing = (dir_ / "no_such_dir" / "run.log").string();
    // A try block is used because the message is compared too. FAIL() returns from the test if the
    // open succeeds, and an exception of another type escapes to gtest as a failure.
    try {
        LogFile log(missing);
        FAIL() << "opened " << missing;
    } catch (const harness::OutputError& error) {
#ifdef _WIN32
        EXPECT_EQ(std::string(error.what()), platform::OsError{3}.render());  // ERROR_PATH_NOT_FOUND
#else
        EXPECT_EQ(std::string(error.what()), platform::OsError{ENOENT}.render());
#endif
    }
}

// The log rides beside the format's writer: each event reaches both, and the
// format's report is the same as without the log.
TEST_F(LogFileTest, WritersTogetherReportWhatEachWouldAlone) {
    // Parallel mode with the timeout also sends start and timeout events, and the expected log
    // shows no line for either.
    const report_test::ScriptOptions script{.mode = report_test::Mode::parallel, .timed = true, .with_timeout = true};
    // Each format logs to the same path. The second pass would find ten results instead of five if
    // opening did not start the file afresh.
    for (const harness::ReportFormat& row : harness::report_formats) {
        SCOPED_TRACE(std::string(row.name));
        report_test::RecordingSink alone_out, together_out;
        const bool alone = report_test::play(*make_report_writer(row.format, alone_out, {}), script);
        // The combined writer is a temporary that dies at the end of this statement, before
        // contents() reads the log.
        const bool together = report_test::play(*make_report_writers(row.format, together_out, {}, path()), script);
        // Comparing the list of writes, not the joined text, also requires the same division into
        // writes.
        EXPECT_EQ(together_out.writes, alone_out.writes);
        EXPECT_EQ(together, alone);
        EXPECT_EQ(contents(),
                  "ok alpha_passes <0.120s>\n"
                  "failed zeta_fails <0.700s>\n"
                  "failed: expected \"x\" & <y>\n\tat line 2 delta_message <1.000s>\n"
                  "ignored: not today epsilon_ignored\n"
                  "failed (time limit exceeded) gamma_slow <1.250s>\n");
    }
}

TEST_F(LogFileTest, ListingReachesTheLogAndTheFormat) {
    report_test::RecordingSink out;
    {
        const auto writers = make_report_writers(Format::terse, out, {}, path());
        writers->discovery_start();
        writers->discovered(named("alpha"), EntryKind::test);
        // The closing counts leave no line in the log, and the terse format prints none either.
        writers->discovery_finish(1, 0, 0);
    }
    EXPECT_EQ(out.text(), "alpha: test\n");
    EXPECT_EQ(contents(), "test alpha\n");
}

// The log is opened before anything is reported, so a path that cannot be
// written ends the run before its first line.
TEST_F(LogFileTest, UnwritableLogStopsTheWritersBeforeAnyOutput) {
    report_test::RecordingSink out;
    const std::string missing = (dir_ / "no_such_dir" / "run.log").string();
    EXPECT_THROW((void)make_report_writers(Format::pretty, out, {}, missing), harness::OutputError);
    EXPECT_TRUE(out.writes.empty());
}

}  // namespace
