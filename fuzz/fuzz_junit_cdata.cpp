// Captured output as JUnit character data: the CDATA text inside an element
// of a one-line document, read back by libxml2, must give the captured
// output after the mends that make it fit in XML, and nothing else changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "fuzz_failure.hpp"
#include "report/junit_cdata.hpp"
#include "text/utf8.hpp"

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the UTF-8 sequence that starts with `lead`; `text` is valid UTF-8.
std::size_t sequence_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The mends, worked out here from the XML Char production: the output is
// decoded as UTF-8, and every character XML 1.0 has no place for becomes
// U+FFFD. Everything else, line ends included, must come back as it was.
std::string expected_text(std::string_view bytes) {
    const std::string text = text::decode_lossy(bytes);
    std::string mended;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(static_cast<unsigned char>(text[i]));
        const std::string_view character = std::string_view(text).substr(i, length);
        i += length;
        const auto first = static_cast<unsigned char>(character[0]);
        if (length == 1 && first < 0x20 && first != '\t' && first != '\n' && first != '\r') {
            mended += replacement;
        } else if (character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF") {
            mended += replacement;
        } else {
            mended += character;
        }
    }
    return mended;
}

std::string parsed_content(const std::string& document) {
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "junit.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    if (!doc) fuzz::fail("libxml2 rejects the document", {{"document", fuzz::shown(document)}});
    xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc));
    std::string result = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    xmlFreeDoc(doc);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const std::string cdata = harness::report::junit_cdata(output);
    if (cdata.find('\n') != std::string::npos) {
        fuzz::fail("a line feed in the one-line document", {{"cdata", fuzz::shown(cdata)}});
    }

    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><system-out>" + cdata + "</system-out>";
    const std::string got = parsed_content(document);
    const std::string expected = expected_text(output);
    if (got != expected) {
        fuzz::fail("CDATA does not read back as the mended output", {{"output", fuzz::shown(output)},
                                                                     {"read back", fuzz::shown(got)},
                                                                     {"expected", fuzz::shown(expected)}});
    }
    return 0;
}
