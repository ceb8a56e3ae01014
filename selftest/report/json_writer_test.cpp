/*
 * Checks the JSON report, which is one JSON object per line, both as exact text and by parsing it
 * back. A scripted run from the shared test helpers drives the writer through whole runs; the
 * narrower cases call a single writer method on a fresh writer. The recording sink keeps the
 * separate writes as well as the joined text, so the tests can also see how the output was
 * divided.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "harness/internal/report_writer.hpp"
#include "scripted_run.hpp"
#include "text/utf8.hpp"

using harness::Format;
using harness::WriterSettings;
using report_test::Mode;

namespace {

// getline drops the line end, so a final "\n" adds no empty line to the result.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(JsonWriter, ScriptedRunLineByLine) {
    report_test::RecordingSink out;
    const auto writer = make_report_writer(Format::json, out, WriterSettings{.multithreaded = true});
    // The run has failing cases, so false is the right answer here.
    EXPECT_FALSE(report_test::play(*writer, {.mode = Mode::parallel, .timed = true, .with_timeout = true}));

    // In parallel mode the five cases are all announced before the first result, and the timeout
    // notice comes before the result of the slow case. The closing counts add up to the suite's
    // five: 1 passed, 3 failed and 1 ignored. The 2 filtered out are not part of test_count.
    const std::vector<std::string> expected = {
        R"({ "type": "suite", "event": "started", "test_count": 5 })",
        R"({ "type": "test", "event": "started", "name": "alpha_passes" })",
        R"({ "type": "test", "event": "started", "name": "zeta_fails" })",
        R"({ "type": "test", "event": "started", "name": "delta_message" })",
        R"({ "type": "test", "event": "started", "name": "epsilon_ignored" })",
        R"({ "type": "test", "event": "started", "name": "gamma_slow" })",
        R"({ "type": "test", "event": "timeout", "name": "gamma_slow" })",
        // A passing case's output stays hidden without show-output.
        R"({ "type": "test", "name": "alpha_passes", "event": "ok", "exec_time": 0.12 })",
        R"({ "type": "test", "name": "zeta_fails", "event": "failed", "exec_time": 0.7, "stdout": )"
        R"("\nthread 'zeta_fails' (7) panicked at tests/x.cpp:3:5:\nboom ]]> <?xml <![CDATA[\n\n)"
        R"(\u001b[31mred\u001b[0m )"
        "\xEF\xBF\xBD"
        R"( end\t\"q\" \\ \u007f\n" })",
        R"({ "type": "test", "name": "delta_message", "event": "failed", "exec_time": 1, )"
        R"("message": "expected \"x\" & <y>\n\tat line 2" })",
        R"({ "type": "test", "name": "epsilon_ignored", "event": "ignored", "message": "not today" })",
        R"({ "type": "test", "name": "gamma_slow", "event": "failed", "exec_time": 1.25, "stdout": "slow\n", )"
        R"("reason": "time limit exceeded" })",
        R"({ "type": "suite", "event": "failed", "passed": 1, "failed": 3, "ignored": 1, "measured": 0, )"
        R"("filtered_out": 2, "exec_time": 1.5 })",
    };
    // One line per write, and every line a complete JSON value.
    ASSERT_EQ(out.writes.size(), expected.size());
    // The size was asserted first, because a missing write would otherwise put this index past the
    // end.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(out.writes[i], expected[i] + "\n");
        EXPECT_TRUE(nlohmann::json::accept(out.writes[i])) << out.writes[i];
    }

    // Escaped text reads back to what was captured (decoded) and reported.
    EXPECT_EQ(nlohmann::json::parse(out.writes[8])["stdout"], report_test::zeta_decoded);
    // Write 9 is the result of delta_message: writes 0 to 6 are the suite start, five case starts
    // and the timeout, and 7 and 8 are the results of the first two cases.
    EXPECT_EQ(nlohmann::json::parse(out.writes[9])["message"], "expected \"x\" & <y>\n\tat line 2");
}

TEST(JsonWriter, ShowOutputRevealsPassingOutput) {
    report_test::RecordingSink out;
    const auto writer = make_report_writer(Format::json, out, WriterSettings{.show_output = true});
    report_test::play(*writer, {});
    const auto lines = lines_of(out.text());
    // One suite start, five case starts, five results and one suite end make 12; this run has no
    // timeout notice. Cases run one after another here, so the result of alpha_passes follows its
    // own start at index 2.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], R"({ "type": "test", "name": "alpha_passes", "event": "ok", "stdout": "hello from alpha\n" })");
}

TEST(JsonWriter, RunStartCarriesShuffleSeed) {
    report_test::RecordingSink out;
    // The seed is 2^64 - 1, the largest unsigned 64-bit value. Passing it through a signed integer
    // or a double on the way out would change its digits.
    make_report_writer(Format::json, out, WriterSettings{})->run_start(3, 18446744073709551615u);
    EXPECT_EQ(out.text(),
              R"({ "type": "suite", "event": "started", "test_count": 3, "shuffle_seed": 18446744073709551615 })"
              "\n");
}

TEST(JsonWriter, EveryControlByteIsEscaped) {
    std::string name;
    // Appending byte by byte lets the name begin with NUL, which would end a string built from a C
    // literal.
    for (int byte = 0; byte < 0x20; ++byte) name += static_cast<char>(byte);
    // DEL is escaped as well, though JSON does not demand it, while the slash and the two-byte
    // character must come out unchanged.
    name += "\x7f\"\\/\xC3\xA9";
    harness::TestDescriptor desc;
    desc.name = name;
    report_test::RecordingSink out;
    make_report_writer(Format::json, out, WriterSettings{})->case_started(desc);
    EXPECT_EQ(out.text(),
              R"({ "type": "test", "event": "started", "name": ")"
              R"(\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
              R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f)"
              R"(\u007f\"\\/)"
              "\xC3\xA9"
              R"(" })"
              "\n");
    EXPECT_EQ(nlohmann::json::parse(out.text())["name"], name);
}

// A case's output as long as the tool's kept streams goes out in pieces, so
// that its escaped form is never held whole; read back, the line is the
// output decoded, whatever sequences straddle the pieces.
TEST(JsonWriter, LongOutputGoesOutInPiecesAndReadsBackWhole) {
    // Three pieces of 4, 6 and 2 bytes repeat, 12 bytes a cycle: a control byte, characters of
    // three and four bytes, the invalid byte FF, and a lead byte C3 cut short by what follows it.
    // After 87381 cycles (1048572 bytes) one more 4-byte piece brings the length to exactly 1 MiB.
    std::string captured;
    for (int i = 0; captured.size() < (std::size_t{1} << 20); ++i)
        captured += i % 3 == 0 ? "\x01\xE2\x80\xA6" : i % 3 == 1 ? "x\xF0\x9F\x98\x80\xFF" : "\"\xC3";
    harness::TestDescriptor desc;
    desc.name = "long";
    report_test::RecordingSink out;
    harness::RunState state;
    make_report_writer(Format::json, out, WriterSettings{})
        ->case_result(desc, harness::Outcome::failed(), std::nullopt, captured, state);
    // Only case_result was called, so these writes all belong to a single line.
    EXPECT_GT(out.writes.size(), 2u);
    const auto line = nlohmann::json::parse(out.text());
    EXPECT_EQ(line["stdout"], text::decode_lossy(captured));
    EXPECT_EQ(line["event"], "failed");
}

}  // namespace
