/*
 * Checks the JUnit report, one XML document that is written when the run finishes. The expected
 * text is compared exactly, then xmllint validates it against a schema, and XPath queries read
 * values back to show that the escaping loses nothing XML can carry. The last test works below the
 * writer, on the CDATA conversion alone, and compares converting a text in pieces with converting
 * it whole.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "harness/internal/report_writer.hpp"
#include "report/junit_cdata.hpp"
#include "scripted_run.hpp"
#include "xml_check.hpp"

using namespace std::chrono_literals;
using harness::Format;
using harness::Outcome;
using harness::TestDescriptor;
using harness::TestType;
using harness::WriterSettings;

namespace {

const std::string schema = JUNIT_SCHEMA_PATH;

// A failed ASSERT leaves only this helper, so the calling test carries on. The schema is looked
// for first so that a missing file is not mistaken for an invalid document.
void expect_schema_valid(const report_test::TempDocument& doc) {
    ASSERT_TRUE(std::filesystem::is_regular_file(schema)) << "JUnit schema missing: " << schema;
    const auto result = report_test::validate_against_schema(doc, schema);
    EXPECT_EQ(result.status, 0) << "xmllint --schema failed (is xmllint installed?):\n" << result.output;
}

TEST(JunitWriter, ScriptedRunIsOneValidLine) {
#ifdef _WIN32
    GTEST_SKIP() << "checks the XML with xmllint, a Linux program that Wine does not start";
#endif
    report_test::RecordingSink out;
    const auto writer = make_report_writer(Format::junit, out, WriterSettings{});
    EXPECT_FALSE(report_test::play(*writer, {}));

    // Only the declaration before run finish; the document after it at once.
    ASSERT_EQ(out.writes.size(), 2u);
    EXPECT_EQ(out.writes[0], R"(<?xml version="1.0" encoding="UTF-8"?>)");
    // The ignored case counts in tests="5" and skipped="1" but has no testcase element of its own.
    // In captured output each line end leaves the CDATA section as a character reference, and both
    // "]]>" and "<?" are split between two sections.
    const std::string expected_document =
        R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" failures="3" tests="5" skipped="1" >)"
        R"(<testcase classname="integration" name="alpha_passes" time="0"/>)"
        R"(<testcase classname="integration" name="zeta_fails" time="0"><failure type="assert"/><system-out>)"
        R"(<![CDATA[]]>&#xA;<![CDATA[thread 'zeta_fails' (7) panicked at tests/x.cpp:3:5:]]>&#xA;)"
        R"(<![CDATA[boom ]]]]><![CDATA[> <]]><![CDATA[?xml <![CDATA[]]>&#xA;&#xA;)"
        "<![CDATA[\xEF\xBF\xBD[31mred\xEF\xBF\xBD[0m \xEF\xBF\xBD end\t\"q\" \\ \x7f]]>&#xA;<![CDATA[]]>"
        R"(</system-out></testcase>)"
        R"(<testcase classname="integration" name="delta_message" time="0">)"
        R"(<failure message="expected &quot;x&quot; &amp; &lt;y&gt;&#xA;&#x9;at line 2" type="assert"/></testcase>)"
        R"(<testcase classname="integration" name="gamma_slow" time="0"><failure type="timeout"/></testcase>)"
        R"(<system-out/><system-err/></testsuite></testsuites>)"
        "\n";
    EXPECT_EQ(out.writes[1], expected_document);

    const report_test::TempDocument doc(out.text());
    expect_schema_valid(doc);
    // The output reads back as captured, with what XML cannot carry (the
    // escape character, the invalid byte) turned into U+FFFD.
    EXPECT_EQ(report_test::xpath_string(doc, R"(string(//testcase[@name="zeta_fails"]/system-out))"),
              "\nthread 'zeta_fails' (7) panicked at tests/x.cpp:3:5:\n"
              "boom ]]> <?xml <![CDATA[\n\n\xEF\xBF\xBD[31mred\xEF\xBF\xBD[0m \xEF\xBF\xBD end\t\"q\" \\ \x7f\n");
    // XML parsers turn a literal line end or tab in an attribute into a space. The message keeps
    // both only because they are written as character references.
    EXPECT_EQ(report_test::xpath_string(doc, R"(string(//testcase[@name="delta_message"]/failure/@message))"),
              "expected \"x\" & <y>\n\tat line 2");
}

TestDescriptor of_type(const char* name, TestType type) {
    TestDescriptor desc;
    desc.name = name;
    desc.test_type = type;
    return desc;
}

TEST(JunitWriter, ClassNamesTimesAndShownOutput) {
#ifdef _WIN32
    GTEST_SKIP() << "checks the XML with xmllint, a Linux program that Wine does not start";
#endif
    // The class name is what stands before the last "::", here parser::numbers. A name without
    // "::" gets the name of its test type instead, as the next three cases show.
    const TestDescriptor nested = of_type("parser::numbers::reads_digits", TestType::unit);
    const TestDescriptor flat = of_type("plain_unit", TestType::unit);
    const TestDescriptor doc_test = of_type("doc_case", TestType::documentation);
    const TestDescriptor odd = of_type("odd", TestType::unknown);

    report_test::RecordingSink out;
    const auto writer = make_report_writer(Format::junit, out, WriterSettings{.show_output = true});
    harness::RunState state;
    writer->run_start(4, std::nullopt);
    // Times are written in seconds without trailing zeros: 250 ms becomes 0.25, 1 ns becomes
    // 0.000000001, and a missing time becomes 0.
    writer->case_result(nested, Outcome::ok(), 250ms, "out\x01put\n", state);
    writer->case_result(flat, Outcome::ok(), 1s, "", state);
    // EF BF BF is U+FFFF, well-formed UTF-8 but not a character XML allows, so it is replaced just
    // as the control byte is.
    writer->case_result(doc_test, Outcome::failed_with("bad\x02 \xEF\xBF\xBF value"), 1ns, "", state);
    writer->case_result(odd, Outcome::ok(), std::nullopt, "", state);
    // The counts in the suite element come from this state, so they must be set before the run is
    // finished.
    state.total = 4;
    state.passed = 3;
    state.failed = 1;
    EXPECT_FALSE(writer->run_finish(state));

    EXPECT_EQ(
        out.text(),
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" failures="1" tests="4" skipped="0" >)"
        R"(<testcase classname="parser::numbers" name="reads_digits" time="0.25"><system-out>)"
        "<![CDATA[out\xEF\xBF\xBDput]]>&#xA;<![CDATA[]]></system-out></testcase>"
        R"(<testcase classname="unit" name="plain_unit" time="1"/>)"
        R"(<testcase classname="documentation" name="doc_case" time="0.000000001">)"
        "<failure message=\"bad\xEF\xBF\xBD \xEF\xBF\xBD value\" type=\"assert\"/></testcase>"
        R"(<testcase classname="unknown" name="odd" time="0"/>)"
        R"(<system-out/><system-err/></testsuite></testsuites>)"
        "\n");
    expect_schema_valid(report_test::TempDocument(out.text()));
}

// A large output is converted a piece at a time: wherever the pieces part
// it, within a "]]>", a "<?", a run of line ends or between a literal
// "<![CDATA[" and the line end after it, the sections are those of the whole.
TEST(JunitCdata, InPiecesIsTheSameAsWhole) {
    // The text starts with a CR LF pair and ends with "]]" and a lone CR, so sequences that need a
    // look at their neighbours also stand at the edges, where there is no neighbour on one side.
    const std::string text = "\r\n" + report_test::zeta_decoded + "x]]]>]]<?<<?\x01\xEF\xBF\xBF<![CDATA[\r\n\n]]\r";
    const std::string whole = harness::report::junit_cdata(text);
    // Cuts are byte offsets in ascending order. The rest after the last cut is added too, even
    // when it is empty, and finish must come before out is read.
    const auto in_pieces = [&](const std::vector<std::size_t>& cuts) {
        std::string out;
        harness::report::CdataSections sections(out);
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            sections.add(std::string_view(text).substr(from, cut - from));
            from = cut;
        }
        sections.add(std::string_view(text).substr(from));
        sections.finish();
        return out;
    };
    // Bytes of the form 10xxxxxx continue a character. In EF BF BF only EF passes, as BF & C0 is
    // 80, so no cut falls inside a character.
    const auto starts_character = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80; };
    std::vector<std::size_t> every_character;
    // Both ends are included, so an empty first piece and an empty last piece are tried as well.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        // The size is compared first because the end of the text is a valid cut but holds no byte
        // to examine.
        if (cut < text.size() && !starts_character(cut)) continue;
        EXPECT_EQ(in_pieces({cut}), whole) << "cut at " << cut;
        // Leaving out both ends makes the last check add exactly one character per piece, the
        // finest division tried.
        if (cut > 0 && cut < text.size()) every_character.push_back(cut);
    }
    EXPECT_EQ(in_pieces(every_character), whole);
}

}  // namespace
