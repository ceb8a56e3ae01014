/*
 * Gives one benchmark outcome to the pretty, terse, JSON and JUnit writers and compares the whole
 * text each one writes.
 */
#include <gtest/gtest.h>

#include "harness/internal/report_writer.hpp"
#include "recording_sink.hpp"

using harness::Format;
using harness::Outcome;
using harness::WriterSettings;

namespace {

// The program has no benchmarks, but a benchmark outcome must still come out
// in each format's benchmark form, never as a test result.
TEST(BenchOutcome, EachFormatHasItsOwnForm) {
    struct Case {
        Format format;
        WriterSettings settings;
        std::string expected;
    };
    // Terse output names the case only when multithreaded is set. The measured text "10 ns/iter"
    // shows in the pretty and terse forms; JSON and JUnit write zeros instead.
    const Case cases[] = {
        {Format::pretty, {.color = true}, "test b ... \x1b[36mbench\x1b[0m: 10 ns/iter\n"},
        {Format::terse, {}, "bench: 10 ns/iter\n"},
        {Format::terse, {.multithreaded = true}, "test b ... bench: 10 ns/iter\n"},
        {Format::json,
         {},
         R"({ "type": "test", "event": "started", "name": "b" })"
         "\n"
         R"({ "type": "bench", "name": "b", "median": 0, "deviation": 0 })"
         "\n"},
        {Format::junit,
         {},
         R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="1" skipped="0" >)"
         R"(<testcase classname="benchmark::integration" name="b" time="0" />)"
         R"(<system-out/><system-err/></testsuite></testsuites>)"
         "\n"},
    };
    harness::TestDescriptor desc;
    desc.name = "b";
    desc.test_type = harness::TestType::integration;
    for (const Case& c : cases) {
        report_test::RecordingSink out;
        const auto writer = make_report_writer(c.format, out, c.settings);
        // The run is never started here, which is why the JUnit text expected above has no XML
        // declaration.
        harness::RunState state;
        writer->case_started(desc);
        writer->case_result(desc, Outcome{Outcome::Kind::bench, "10 ns/iter"}, std::nullopt, "", state);
        state.total = state.measured = 1;
        // JUnit holds its cases back until the run finishes, and takes tests="1" from the total
        // set just before. For JSON this call would add a closing suite line to the text compared.
        if (c.format == Format::junit) writer->run_finish(state);
        EXPECT_EQ(out.text(), c.expected) << "format " << static_cast<int>(c.format);
    }
}

}  // namespace
