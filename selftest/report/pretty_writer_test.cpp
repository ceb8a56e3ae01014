/*
 * Compares the pretty format's output with complete expected reports, mostly for the fixed run
 * that play() sends. Tests that look at out.writes also pin which event produced which write;
 * those that use out.text() check only the joined bytes. The remaining tests call run_start or
 * run_finish directly with a RunState filled in by hand, to reach counts, seeds and outputs that
 * the scripted run does not have.
 */
#include <gtest/gtest.h>

#include "harness/internal/report_writer.hpp"
#include "scripted_run.hpp"
#include "text/utf8.hpp"

using harness::Format;
using harness::WriterSettings;
using report_test::Mode;
using report_test::play;
using report_test::RecordingSink;

namespace {

// Failures in arrival order with their output, then the names sorted; time
// failures in a section of their own.
std::string failure_sections() {
    // Assembled at each call because zeta_decoded is defined in another source file: a constant at
    // namespace scope here could be initialised before it. The failures arrive as zeta, delta, and
    // the list of names turns them into delta, zeta. delta_message captured nothing, so its block
    // holds only the note made from its message.
    return "\nfailures:\n"
           "\n"
           "---- zeta_fails stdout ----\n" +
           report_test::zeta_decoded +
           "\n"
           "---- delta_message stdout ----\n"
           "note: expected \"x\" & <y>\n\tat line 2\n"
           "\nfailures:\n"
           "    delta_message\n"
           "    zeta_fails\n"
           "\nfailures (time limit exceeded):\n"
           "\n"
           "---- gamma_slow stdout ----\n"
           "slow\n"
           "\n"
           "\nfailures (time limit exceeded):\n"
           "    gamma_slow\n";
}

// The three failures are zeta_fails, delta_message and gamma_slow, so a time failure counts as
// failed here even though it has its own section. The 2 filtered out and the 1.50s are fixed
// values set by play().
const std::string plain_summary =
    "\ntest result: FAILED. 1 passed; 3 failed; 1 ignored; 0 measured; 2 filtered out; finished in 1.50s\n\n";

TEST(PrettyWriter, SerialRunShowsEachNameBeforeItsCaseRuns) {
    RecordingSink out;
    const auto writer = make_report_writer(Format::pretty, out, WriterSettings{});
    EXPECT_FALSE(play(*writer, {.mode = Mode::serial}));

    // Each case takes two writes, the name at case_started and the word at case_result, so a
    // reader sees which case is running. The failure sections and the summary arrive together as
    // the last write.
    const std::vector<std::string> expected = {
        "\nrunning 5 tests\n",
        "test alpha_passes ... ",
        "ok\n",
        "test zeta_fails ... ",
        "FAILED\n",
        "test delta_message ... ",
        "FAILED\n",
        "test epsilon_ignored ... ",
        "ignored, not today\n",
        "test gamma_slow ... ",
        "FAILED (time limit exceeded)\n",
        failure_sections() + plain_summary,
    };
    EXPECT_EQ(out.writes, expected);
}

// Starts write nothing here, since a name left open on a line would mix with results of other
// cases. The warning for gamma_slow precedes the first result because play() sends it right after
// the starts.
TEST(PrettyWriter, ParallelRunWritesWholeLinesAtTheResult) {
    RecordingSink out;
    const auto writer = make_report_writer(Format::pretty, out, WriterSettings{.multithreaded = true});
    EXPECT_FALSE(play(*writer, {.mode = Mode::parallel, .with_timeout = true}));

    const std::vector<std::string> expected = {
        "\nrunning 5 tests\n",
        "test gamma_slow has been running for over 60 seconds\n",
        "test alpha_passes ... ok\n",
        "test zeta_fails ... FAILED\n",
        "test delta_message ... FAILED\n",
        "test epsilon_ignored ... ignored, not today\n",
        "test gamma_slow ... FAILED (time limit exceeded)\n",
        failure_sections() + plain_summary,
    };
    EXPECT_EQ(out.writes, expected);
}

TEST(PrettyWriter, ColourMarksWordsAndTimesByThreshold) {
    RecordingSink out;
    // show_output adds the successes block, and time_options turns on colouring of times. For
    // example, 0.120 s is below both thresholds and stays plain, 0.700 s is yellow, and 1.000 s is
    // already red because the critical limit is inclusive. epsilon_ignored has no time, so its
    // line ends after the reason.
    const auto writer =
        make_report_writer(Format::pretty, out,
                           WriterSettings{.color = true, .show_output = true, .time_options = harness::TimeOptions{}});
    EXPECT_FALSE(play(*writer, {.mode = Mode::serial, .timed = true}));

    // Integration thresholds: warn 0.5 s, critical 1 s (reached exactly by delta).
    const std::string expected =
        "\nrunning 5 tests\n"
        "test alpha_passes ... \x1b[32mok\x1b[0m <0.120s>\n"
        "test zeta_fails ... \x1b[31mFAILED\x1b[0m\x1b[33m <0.700s>\x1b[0m\n"
        "test delta_message ... \x1b[31mFAILED\x1b[0m\x1b[31m <1.000s>\x1b[0m\n"
        "test epsilon_ignored ... \x1b[33mignored, not today\x1b[0m\n"
        "test gamma_slow ... \x1b[31mFAILED (time limit exceeded)\x1b[0m\x1b[31m <1.250s>\x1b[0m\n"
        "\nsuccesses:\n"
        "\n"
        "---- alpha_passes stdout ----\n"
        "hello from alpha\n"
        "\n"
        "\nsuccesses:\n"
        "    alpha_passes\n" +
        failure_sections() +
        "\ntest result: \x1b[31mFAILED\x1b[0m. 1 passed; 3 failed; 1 ignored; 0 measured; 2 filtered out; "
        "finished in 1.50s\n\n";
    EXPECT_EQ(out.text(), expected);
}

TEST(PrettyWriter, RunWithoutCasesSucceeds) {
    for (const bool colour : {false, true}) {
        report_test::RecordingSink out;
        const auto writer = make_report_writer(Format::pretty, out, WriterSettings{.color = colour});
        writer->run_start(0, std::nullopt);
        harness::RunState state;
        // Filtered cases appear in the summary but do not affect the verdict: with no failures
        // run_finish returns true, even when nothing ran.
        state.filtered_out = 7;
        EXPECT_TRUE(writer->run_finish(state));
        const std::string word = colour ? "\x1b[32mok\x1b[0m" : "ok";
        EXPECT_EQ(out.text(), "\nrunning 0 tests\n\ntest result: " + word +
                                  ". 0 passed; 0 failed; 0 ignored; 0 measured; 7 filtered out; finished in 0.00s\n\n");
    }
}

TEST(PrettyWriter, RunningLineCountsAndSeed) {
    struct Case {
        std::size_t count;
        std::optional<std::uint64_t> seed;
        std::string line;
    };
    // The seed is printed only when there is one. UINT64_MAX checks that the full unsigned range
    // survives formatting, with no narrowing or sign.
    const Case cases[] = {
        {1, std::nullopt, "\nrunning 1 test\n"},
        {2, std::nullopt, "\nrunning 2 tests\n"},
        {7, 42, "\nrunning 7 tests (shuffle seed: 42)\n"},
        {1, UINT64_MAX, "\nrunning 1 test (shuffle seed: 18446744073709551615)\n"},
    };
    for (const Case& c : cases) {
        report_test::RecordingSink out;
        make_report_writer(Format::pretty, out, WriterSettings{})->run_start(c.count, c.seed);
        EXPECT_EQ(out.text(), c.line);
    }
}

// A failure with a captured output of nothing shows the title twice and the
// names, with no output block between them.
TEST(PrettyWriter, FailureWithoutOutputHasNoBlock) {
    // The failure entry stores the address of this descriptor, so it must outlive the run_finish
    // call.
    harness::TestDescriptor quiet;
    quiet.name = "quiet";
    harness::RunState state;
    state.total = state.failed = 1;
    state.failures.push_back({&quiet, {}});
    report_test::RecordingSink out;
    EXPECT_FALSE(make_report_writer(Format::pretty, out, WriterSettings{})->run_finish(state));
    EXPECT_EQ(out.text(),
              "\nfailures:\n\nfailures:\n    quiet\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
              "0.00s\n\n");
}

// An output larger than a piece of the report goes out in several writes,
// which together are the section as one write of it would be.
TEST(PrettyWriter, LargeOutputGoesOutInPiecesThatMakeTheWholeSection) {
    harness::TestDescriptor loud;
    loud.name = "loud";
    std::string output;
    // Each round adds ten bytes: a three-byte character, one invalid byte and six bytes of text.
    // That makes 400,000 bytes in all. Decoding turns the invalid byte into the three-byte U+FFFD,
    // so the report carries 480,000.
    for (int i = 0; i < 40000; ++i) output += "\xE2\x82\xAC\xFF line\n";
    harness::RunState state;
    state.total = state.failed = 1;
    state.failures.push_back({&loud, harness::StoredOutput(output)});
    report_test::RecordingSink out;
    EXPECT_FALSE(make_report_writer(Format::pretty, out, WriterSettings{})->run_finish(state));
    // Only the fact of several writes is checked, so the piece size can change without touching
    // this test.
    EXPECT_GT(out.writes.size(), 1u);
    EXPECT_EQ(out.text(),
              "\nfailures:\n\n---- loud stdout ----\n" + text::decode_lossy(output) + "\n\nfailures:\n    loud\n" +
                  "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
                  "0.00s\n\n");
}

}  // namespace
