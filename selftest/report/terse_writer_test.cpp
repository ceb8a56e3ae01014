/*
 * Checks the terse format, which prints one mark per passed or ignored case and a full line per
 * failure. The first test plays the scripted run; the others feed results or a hand-made RunState
 * straight to the writer. Together they fix where a progress line is closed with its count, and
 * what surrounds the final summary.
 */
#include <gtest/gtest.h>

#include "harness/internal/report_writer.hpp"
#include "scripted_run.hpp"

using harness::Format;
using harness::Outcome;
using harness::TestDescriptor;
using harness::WriterSettings;

namespace {

TestDescriptor named(const char* name) {
    TestDescriptor desc;
    desc.name = name;
    return desc;
}

TEST(TerseWriter, ScriptedRun) {
    report_test::RecordingSink out;
    const auto writer = make_report_writer(Format::terse, out, WriterSettings{});
    // Empty options mean a serial run with no times and no timeout warning.
    EXPECT_FALSE(report_test::play(*writer, {}));

    // Time-limit failures are counted but get no section of their own here.
    const std::string expected =
        "\nrunning 5 tests\n"
        ". 1/5\n"
        "zeta_fails --- FAILED\n"
        "delta_message --- FAILED\n"
        "i 4/5\n"
        "gamma_slow --- FAILED\n"
        "\nfailures:\n"
        "\n"
        "---- zeta_fails stdout ----\n" +
        report_test::zeta_decoded +
        "\n"
        "---- delta_message stdout ----\n"
        "note: expected \"x\" & <y>\n\tat line 2\n"
        "\nfailures:\n"
        "    delta_message\n"
        "    zeta_fails\n"
        "\ntest result: FAILED. 1 passed; 3 failed; 1 ignored; 0 measured; 2 filtered out; finished in 1.50s\n\n";
    EXPECT_EQ(out.text(), expected);
}

// Ninety passes give a full line of 87 marks, closed with 87/200, and three more marks. The
// failure then closes that short line with 90/200 before its own line. The ignored mark stays on
// an open line because no later event ends it.
TEST(TerseWriter, ProgressWrapsAt87AndBeforeAFailure) {
    report_test::RecordingSink out;
    const auto writer = make_report_writer(Format::terse, out, WriterSettings{.color = true});
    const TestDescriptor ok = named("ok_case"), bad = named("bad_case");
    // The state is never updated, so the running count comes from the writer itself, and the 200
    // from run_start.
    const harness::RunState state;
    writer->run_start(200, std::nullopt);
    for (int i = 0; i < 90; ++i) writer->case_result(ok, Outcome::ok(), std::nullopt, "", state);
    writer->case_result(bad, Outcome::failed(), std::nullopt, "", state);
    writer->case_result(ok, Outcome::ignored(), std::nullopt, "", state);

    std::string dots;
    // With its colour codes each mark takes ten bytes, so the wrap at 87 has to count marks, not
    // bytes.
    for (int i = 0; i < 87; ++i) dots += "\x1b[32m.\x1b[0m";
    const std::string expected = "\nrunning 200 tests\n" + dots + " 87/200\n" +
                                 "\x1b[32m.\x1b[0m\x1b[32m.\x1b[0m\x1b[32m.\x1b[0m 90/200\n"
                                 "bad_case --- \x1b[31mFAILED\x1b[0m\n"
                                 "\x1b[33mi\x1b[0m";
    EXPECT_EQ(out.text(), expected);
}

// The note about the reason is only for a run of exactly one ignored case.
TEST(TerseWriter, SingleIgnoredCaseNamesItsReason) {
    TestDescriptor with_reason = named("lonely"), without_reason = named("silent");
    with_reason.ignore_message = "waiting for the fix";
    struct Case {
        const TestDescriptor* desc;
        std::size_t total;
        std::string tail;
    };
    // The first row is the only one to get the note. The second has no reason to show, and the
    // third has a reason but a total of 2, where the other case counts as passed.
    const Case cases[] = {
        {&with_reason, 1, "test: lonely, ignore_message: waiting for the fix\n\n"},
        {&without_reason, 1, ""},
        {&with_reason, 2, ""},
    };
    for (const Case& c : cases) {
        harness::RunState state;
        state.total = c.total;
        state.ignored = 1;
        state.passed = c.total - 1;
        // The entry keeps a pointer to the descriptor, and both descriptors are declared outside
        // the loop, so it stays valid through run_finish.
        state.ignores.push_back({c.desc, {}});
        report_test::RecordingSink out;
        EXPECT_TRUE(make_report_writer(Format::terse, out, WriterSettings{})->run_finish(state));
        const std::string summary = "\ntest result: ok. " + std::to_string(c.total - 1) +
                                    " passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n";
        // The note comes after the summary, so the tail is appended last.
        EXPECT_EQ(out.text(), summary + c.tail) << c.desc->name << " of " << c.total;
    }
}

TEST(TerseWriter, ShowOutputAddsSuccesses) {
    TestDescriptor chatty = named("chatty");
    harness::RunState state;
    state.total = state.passed = 1;
    // The stored output ends in a line feed of its own. The block adds another after it, and the
    // next title starts with one more, hence the two blank lines in the expected text.
    state.successes.push_back({&chatty, harness::StoredOutput("hi\n")});
    report_test::RecordingSink out;
    make_report_writer(Format::terse, out, WriterSettings{.show_output = true})->run_finish(state);
    EXPECT_EQ(out.text(),
              "\nsuccesses:\n\n---- chatty stdout ----\nhi\n\n\nsuccesses:\n    chatty\n"
              "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
}

}  // namespace
