// The JUnit document of whole runs: exact text, validity against the JUnit
// schema, and captured output that reads back as it was printed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "primer_run.hpp"
#include "report_text.hpp"

namespace cli_test {
namespace {

using JunitFormat = PrimerRun;

const selftest::EnvChange unstable{"HARNESS_UNSTABLE", "1"};

std::string document(std::size_t failures, std::size_t tests, std::size_t skipped, const std::string& cases) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0")"
           R"( failures=")" +
           std::to_string(failures) + R"(" tests=")" + std::to_string(tests) + R"(" skipped=")" +
           std::to_string(skipped) + R"(" >)" + cases + "<system-out/><system-err/></testsuite></testsuites>\n";
}

std::string passed_case(const std::string& name) {
    return R"(<testcase classname="integration" name=")" + name + R"(" time="0"/>)";
}

// Measured times become "T"; a zero time stays as it is.
std::string without_times(const std::string& text) {
    static const std::regex measured(R"( time="\d+\.\d+")");
    return std::regex_replace(text, measured, R"( time="T")");
}

// Runs xmllint on the document, which it reads from a file of its own.
class XmlFile {
public:
    explicit XmlFile(const std::string& text) : path_(dir_.path() / "report.xml") {
        std::ofstream(path_, std::ios::binary) << text;
    }

    void expect_schema_valid() const {
        const std::string schema = JUNIT_SCHEMA_PATH;
        ASSERT_TRUE(std::filesystem::is_regular_file(schema)) << "JUnit schema missing: " << schema;
        const auto check = xmllint({"--noout", "--schema", schema, path_.string()});
        EXPECT_EQ(check.status.exit_code(), 0) << check.out << check.err;
    }

    std::string xpath_string(const std::string& expression) const {
        const auto result = xmllint({"--xpath", expression, path_.string()});
        EXPECT_EQ(result.status.exit_code(), 0) << result.err;
        // xmllint ends what it prints with a line end of its own.
        std::string value = result.out;
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

private:
    static platform::process::ChildOutput xmllint(std::vector<std::string> args) {
        const std::string tool = XMLLINT_PATH;
        // A missing checker must fail the test; a skipped check proves nothing.
        if (!std::filesystem::is_regular_file(tool)) {
            ADD_FAILURE() << "xmllint not found (configured as '" << tool << "')";
            return {};
        }
        args.insert(args.begin(), tool);
        return selftest::run_program(args);
    }

    selftest::ScratchDir dir_;
    std::filesystem::path path_;
};

TEST_F(JunitFormat, NeedsThePermission) {
    expect({"without -Z",
            {{"--format", "junit"}, {unstable}},
            {"", "error: The \"junit\" format is only accepted on the nightly compiler with -Z unstable-options\n",
             101}});
}

TEST_F(JunitFormat, DocumentsOfWholeRuns) {
    std::string all_pass;
    for (const auto& name : all) all_pass += passed_case(name);
    // Each line of the failure report is a CDATA piece of its own, joined by
    // line-feed references.
    const std::string failure_output =
        "<![CDATA[]]>&#xA;<![CDATA[thread '" + V +
        "' (ID) panicked at tests/primer_first_run.cpp:L:C:]]>&#xA;"
        "<![CDATA[additionalContext must contain literal `/list-agents`; got: <mav-primer>]]>&#xA;"
        "<![CDATA[Try /live, /clear, /commune, /send or /signoff.]]>&#xA;"
        "<![CDATA[</mav-primer>]]>&#xA;"
        "<![CDATA[note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace]]>&#xA;"
        "<![CDATA[]]>";
    const Row rows[] = {
        {"all pass",
         {{"-Z", "unstable-options", "--format", "junit"}, {unstable}},
         {document(0, all.size(), 0, all_pass), "", 0}},
        {"one failure",
         {{"-Zunstable-options", "--format=junit", "primer_body", "sentinel_present"},
          {unstable, {"FAKE_ROOK_MODE", "stale_wording"}}},
         {document(1, 2, 0,
                   R"(<testcase classname="integration" name=")" + V +
                       R"(" time="0"><failure type="assert"/><system-out>)" + failure_output +
                       "</system-out></testcase>" + passed_case(P)),
          "", 101}},
        // Skipped counts the ignored case, not the six filtered out.
        {"ignored",
         {{"-Z", "unstable-options", "--format", "junit", "--bench", "sentinel_present"}, {unstable}},
         {document(0, 1, 1, ""), "", 0}},
        {"time limit",
         {{"-Z", "unstable-options", "--format", "junit", "--ensure-time", "sentinel_present"},
          {unstable,
           {"FAKE_ROOK_MODE", "slow"},
           {"FAKE_ROOK_SLEEP_MS", "50"},
           {"HARNESS_TEST_TIME_INTEGRATION", "1,2"}}},
         {document(1, 1, 0,
                   R"(<testcase classname="integration" name=")" + P +
                       R"(" time="T"><failure type="timeout"/></testcase>)"),
          "", 101}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const auto got = run(row.run);
        EXPECT_EQ(without_times(selftest::with_placeholders(got.out)), row.expected.out);
        EXPECT_EQ(got.err, row.expected.err);
        EXPECT_EQ(got.status.exit_code(), row.expected.code);
        EXPECT_TRUE(tmpdir_.empty());
        XmlFile(got.out).expect_schema_valid();
    }
}

TEST_F(JunitFormat, CapturedOutputReadsBackAsPrinted) {
    const auto got = run({{"-Z", "unstable-options", "--format", "junit", "primer_body"},
                          {unstable, {"FAKE_ROOK_MODE", "stale_wording"}}});
    ASSERT_EQ(got.status.exit_code(), 101) << got.out << got.err;
    const XmlFile xml(got.out);
    EXPECT_EQ(selftest::with_placeholders(xml.xpath_string("string(//testcase[@name='" + V + "']/system-out)")),
              failure_report(V, stale_wording_message(), true));
}

// The document must begin with its declaration, so the warning must not come
// before it on standard output.
TEST_F(JunitFormat, LogFileWarningGoesToStandardError) {
    const selftest::ScratchDir logs;
    const auto got = run({{"-Z", "unstable-options", "--format", "junit", "--logfile",
                           (logs.path() / "primer.log").string(), "sentinel_present"},
                          {unstable}});
    EXPECT_EQ(got.out, document(0, 1, 0, passed_case(P)));
    EXPECT_EQ(got.err, logfile_warning + "\n");
    EXPECT_EQ(got.status.exit_code(), 0);
    EXPECT_EQ(XmlFile(got.out).xpath_string("string(//testcase/@name)"), P);
}

}  // namespace
}  // namespace cli_test
