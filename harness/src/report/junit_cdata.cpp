#include "report/junit_cdata.hpp"

#include <utility>

#include "text/utf8.hpp"

namespace harness::report {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

bool forbidden_control(unsigned char byte) { return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'; }

// U+FFFE and U+FFFF; `text` is valid UTF-8, so an EF byte always starts one.
bool forbidden_noncharacter(std::string_view text, std::size_t i) {
    return text.substr(i, 3) == "\xEF\xBF\xBE" || text.substr(i, 3) == "\xEF\xBF\xBF";
}

// `text` (decoded, whole characters) with what XML forbids turned into U+FFFD.
void append_xml_safe(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (forbidden_control(static_cast<unsigned char>(text[i]))) {
            out += replacement;
            i += 1;
        } else if (forbidden_noncharacter(text, i)) {
            out += replacement;
            i += 3;
        } else {
            out += text[i];
            i += 1;
        }
    }
}

}  // namespace

std::string xml_safe_text(std::string_view bytes) {
    std::string out;
    append_xml_safe(out, text::decode_lossy(bytes));
    return out;
}

std::string junit_cdata(std::string_view bytes) {
    std::string out;
    CdataSections sections(out);
    sections.add(text::decode_lossy(bytes));
    sections.finish();
    return out;
}

CdataSections::CdataSections(std::string& out) : out_(out) { out_ += "<![CDATA["; }

void CdataSections::add(std::string_view decoded) {
    std::string text = std::exchange(undecided_, std::string());
    append_xml_safe(text, decoded);
    convert(text, false);
}

void CdataSections::finish() {
    convert(std::exchange(undecided_, std::string()), true);
    // A run of line ends opens the next section even at the end, which then
    // closes empty.
    if (in_line_ends_) out_ += "<![CDATA[";
    out_ += "]]>";
}

void CdataSections::convert(std::string_view text, bool last) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // "]]>" and "<?" may go on in the next piece.
        if (!last && ((c == ']' && i + 3 > text.size()) || (c == '<' && i + 2 > text.size()))) {
            undecided_ = text.substr(i);
            return;
        }
        if (c == '\n' || c == '\r') {
            // A run of line ends closes one section and opens one, with no
            // empty sections in between. Dropping empty sections only here,
            // where this function made them, keeps a literal "<![CDATA[" of
            // the output itself intact. A carriage return goes out as a
            // reference too: left raw in a section, every XML reader would
            // turn it into a line feed, and a CR LF of the output, its LF
            // split off by this function, into two.
            if (!in_line_ends_) out_ += "]]>";
            in_line_ends_ = true;
            out_ += c == '\n' ? "&#xA;" : "&#xD;";
            ++i;
            continue;
        }
        if (in_line_ends_) out_ += "<![CDATA[";
        in_line_ends_ = false;
        if (text.substr(i, 3) == "]]>") {
            out_ += "]]]]><![CDATA[>";
            i += 3;
        } else if (text.substr(i, 2) == "<?") {
            out_ += "<]]><![CDATA[?";
            i += 2;
        } else {
            out_ += c;
            ++i;
        }
    }
}

std::string xml_attribute(std::string_view bytes) {
    const std::string text = xml_safe_text(bytes);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#xA;"; break;
            case '\r': out += "&#xD;"; break;
            case '\t': out += "&#x9;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace harness::report
