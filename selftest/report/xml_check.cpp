#include "xml_check.hpp"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace report_test {
namespace {

// Paths and expressions here are our own; single quotes suffice as long as
// they hold none.
std::string quoted(const std::string& arg) {
    if (arg.find('\'') != std::string::npos) throw std::invalid_argument("cannot quote: " + arg);
    return "'" + arg + "'";
}

CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) result.output.append(buf, n);
    const int raw = ::pclose(pipe);
    result.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

}  // namespace

TempDocument::TempDocument(const std::string& document) {
    std::string pattern = (std::filesystem::temp_directory_path() / "report_test_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    dir_ = pattern;
    path_ = dir_ + "/report.xml";
    std::ofstream(path_, std::ios::binary) << document;
}

TempDocument::~TempDocument() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

CommandResult validate_against_schema(const TempDocument& document, const std::string& schema) {
    return run("xmllint --noout --schema " + quoted(schema) + " " + quoted(document.path()));
}

std::string xpath_string(const TempDocument& document, const std::string& xpath) {
    const CommandResult result = run("xmllint --xpath " + quoted(xpath) + " " + quoted(document.path()));
    EXPECT_EQ(result.status, 0) << result.output;
    std::string value = result.output;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

}  // namespace report_test
