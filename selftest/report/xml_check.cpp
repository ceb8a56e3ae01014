#include "xml_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "run_program.hpp"

namespace report_test {
namespace {

CommandResult xmllint(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xmllint"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = selftest::run_program(argv);
    return {run.status.exit_code().value_or(-1), run.out + run.err};
}

}  // namespace

TempDocument::TempDocument(const std::string& document) : path_((dir_ / "report.xml").string()) {
    std::ofstream(path_, std::ios::binary) << document;
}

CommandResult validate_against_schema(const TempDocument& document, const std::string& schema) {
    return xmllint({"--noout", "--schema", schema, document.path()});
}

std::string xpath_string(const TempDocument& document, const std::string& xpath) {
    const CommandResult result = xmllint({"--xpath", xpath, document.path()});
    EXPECT_EQ(result.status, 0) << result.output;
    std::string value = result.output;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

}  // namespace report_test
