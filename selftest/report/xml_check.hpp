#pragma once
// Checks a JUnit document with the system's XML tool: schema validity and
// XPath read-back. Missing tools or schema fail the test; they never skip it.

#include <string>

#include "scratch_dir.hpp"

namespace report_test {

struct CommandResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Writes `document` to a file in a fresh temporary directory, removed again on
// destruction.
class TempDocument {
public:
    explicit TempDocument(const std::string& document);
    const std::string& path() const { return path_; }

private:
    selftest::ScratchDir dir_;
    std::string path_;
};

// Runs `xmllint --noout --schema <schema> <document>`.
CommandResult validate_against_schema(const TempDocument& document, const std::string& schema);

// The string value of `xpath` in the document, without the line end xmllint adds.
std::string xpath_string(const TempDocument& document, const std::string& xpath);

}  // namespace report_test
