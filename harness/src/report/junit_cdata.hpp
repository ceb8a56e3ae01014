#pragma once
// Text in the one-line JUnit document: character data and attribute values.

#include <string>
#include <string_view>

namespace harness::report {

// `bytes` decoded as UTF-8 (U+FFFD for invalid sequences), with every
// character XML 1.0 forbids (control characters other than tab, line feed and
// carriage return; U+FFFE; U+FFFF) also turned into U+FFFD, so that any
// captured output can stand in the document.
std::string xml_safe_text(std::string_view bytes);

// The text as CDATA sections on one line: "]]>" and "<?" are split across two
// sections, and line feeds and carriage returns stand as &#xA; and &#xD;
// between sections, so that a reader gets them back unchanged.
std::string junit_cdata(std::string_view bytes);

// junit_cdata made a piece at a time, for a text too large to hold twice:
// given the decoded text's pieces one after the other, each whole
// characters, it appends to `out` what junit_cdata gives for the whole.
class CdataSections {
public:
    explicit CdataSections(std::string& out);
    void add(std::string_view decoded);
    void finish();

private:
    void convert(std::string_view text, bool last);

    std::string& out_;
    std::string undecided_;      // the end of the last piece, which the next one may continue
    bool in_line_ends_ = false;  // in a run of line ends, its section closed
};

// The text for an attribute value in double quotes: markup characters and the
// whitespace characters that parsers would normalise are written as references.
std::string xml_attribute(std::string_view bytes);

}  // namespace harness::report
