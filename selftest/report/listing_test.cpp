/*
 * Drives a report writer through a listing and compares the text it wrote with the exact output
 * expected for pretty, terse and json. The helper list() makes the calls in order:
 * discovery_start, one discovered per entry, then discovery_finish with counts that the helper
 * tallies itself. The writer does not count here, so a wrong tally in the helper would show up as
 * a wrong summary line. PluralsInTheCountLine skips the helper and calls discovery_finish alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "harness/internal/report_writer.hpp"
#include "recording_sink.hpp"

using harness::EntryKind;
using harness::Format;
using harness::TestDescriptor;

namespace {

struct Listed {
    TestDescriptor desc;
    EntryKind kind;
};

// The quotes in the path and in the message make the JSON writer escape both.
std::vector<Listed> two_entries() {
    TestDescriptor first;
    first.name = "alpha";
    first.source_path = "tests/a\"b.cpp";
    first.start_line = first.end_line = 12;
    first.start_col = 4;
    first.end_col = 9;
    // The copy is taken before the ignore fields are set, so alpha stays a plain test while both
    // entries share one source location.
    TestDescriptor second = first;
    second.name = "beta";
    second.ignore = true;
    second.ignore_message = "slow \"today\"";
    return {{first, EntryKind::test}, {second, EntryKind::benchmark}};
}

std::string list(Format format, const std::vector<Listed>& entries) {
    report_test::RecordingSink out;
    const auto writer = make_report_writer(format, out, harness::WriterSettings{});
    writer->discovery_start();
    std::size_t tests = 0, benchmarks = 0, ignored = 0;
    for (const Listed& e : entries) {
        writer->discovered(e.desc, e.kind);
        // The conditional picks the variable to increment, not a value. Ignored entries are
        // counted on top of their kind: beta adds one to benchmarks and one to ignored, which
        // gives 1, 1, 1 and a JSON total of 2.
        ++(e.kind == EntryKind::test ? tests : benchmarks);
        if (e.desc.ignore) ++ignored;
    }
    writer->discovery_finish(tests, benchmarks, ignored);
    return out.text();
}

TEST(Listing, EveryFormatWithAndWithoutEntries) {
    struct Case {
        Format format;
        bool empty;
        std::string expected;
    };
    const Case cases[] = {
        {Format::pretty, false, "alpha: test\nbeta: benchmark\n\n1 test, 1 benchmark\n"},
        {Format::pretty, true, "0 tests, 0 benchmarks\n"},
        {Format::terse, false, "alpha: test\nbeta: benchmark\n"},
        {Format::terse, true, ""},
        {Format::json, false,
         R"({ "type": "suite", "event": "discovery" })"
         "\n"
         R"({ "type": "test", "event": "discovered", "name": "alpha", "ignore": false, "ignore_message": "", )"
         R"("source_path": "tests/a\"b.cpp", "start_line": 12, "start_col": 4, "end_line": 12, "end_col": 9 })"
         "\n"
         R"({ "type": "benchmark", "event": "discovered", "name": "beta", "ignore": true, )"
         R"("ignore_message": "slow \"today\"", )"
         R"("source_path": "tests/a\"b.cpp", "start_line": 12, "start_col": 4, "end_line": 12, "end_col": 9 })"
         "\n"
         R"({ "type": "suite", "event": "completed", "tests": 1, "benchmarks": 1, "total": 2, "ignored": 1 })"
         "\n"},
        {Format::json, true,
         R"({ "type": "suite", "event": "discovery" })"
         "\n"
         R"({ "type": "suite", "event": "completed", "tests": 0, "benchmarks": 0, "total": 0, "ignored": 0 })"
         "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list(c.format, c.empty ? std::vector<Listed>{} : two_entries()), c.expected)
            << "format " << static_cast<int>(c.format) << (c.empty ? ", empty" : "");
    }
}

TEST(Listing, PluralsInTheCountLine) {
    struct Case {
        std::size_t tests, benchmarks;
        std::string line;
    };
    const Case cases[] = {
        {7, 0, "\n7 tests, 0 benchmarks\n"},
        {1, 2, "\n1 test, 2 benchmarks\n"},
    };
    for (const Case& c : cases) {
        report_test::RecordingSink out;
        // Nothing was listed, yet the line starts with a blank one, so that blank line depends on
        // the counts passed in.
        make_report_writer(Format::pretty, out, harness::WriterSettings{})->discovery_finish(c.tests, c.benchmarks, 0);
        EXPECT_EQ(out.text(), c.line);
    }
}

TEST(Listing, JsonLinesParse) {
    const std::string text = list(Format::json, two_entries());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // parse throws on malformed text, which fails the test, so each line must be a complete
        // JSON value by itself.
        const auto value = nlohmann::json::parse(text.substr(start, end - start));
        if (value["event"] == "discovered" && value["name"] == "beta") {
            EXPECT_EQ(value["ignore_message"], "slow \"today\"");
        }
    }
    // After the loop, start is one past the last line feed; equality means no unterminated text
    // follows it.
    EXPECT_EQ(start, text.size());
}

}  // namespace
