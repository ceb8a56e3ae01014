#include "report/junit_cdata.hpp"

#include "text/utf8.hpp"

namespace harness::report {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

bool forbidden_control(unsigned char byte) { return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'; }

// U+FFFE and U+FFFF; `text` is valid UTF-8, so an EF byte always starts one.
bool forbidden_noncharacter(std::string_view text, std::size_t i) {
    return text.substr(i, 3) == "\xEF\xBF\xBE" || text.substr(i, 3) == "\xEF\xBF\xBF";
}

}  // namespace

std::string xml_safe_text(std::string_view bytes) {
    const std::string text = text::decode_lossy(bytes);
    std::string out;
    out.reserve(text.size());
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
    return out;
}

std::string junit_cdata(std::string_view bytes) {
    const std::string text = xml_safe_text(bytes);
    const std::string_view view = text;
    std::string out = "<![CDATA[";
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < view.size();) {
        if (view.substr(i, 3) == "]]>") {
            out += "]]]]><![CDATA[>";
            i += 3;
        } else if (view.substr(i, 2) == "<?") {
            out += "<]]><![CDATA[?";
            i += 2;
        } else if (view[i] == '\n' || view[i] == '\r') {
            // A run of line ends closes one section and opens one, with no
            // empty sections in between. Dropping empty sections only here,
            // where this function made them, keeps a literal "<![CDATA[" of
            // the output itself intact. A carriage return goes out as a
            // reference too: left raw in a section, every XML reader would
            // turn it into a line feed, and a CR LF of the output, its LF
            // split off by this function, into two.
            out += "]]>";
            while (i < view.size() && (view[i] == '\n' || view[i] == '\r')) {
                out += view[i] == '\n' ? "&#xA;" : "&#xD;";
                ++i;
            }
            out += "<![CDATA[";
        } else {
            out += view[i];
            ++i;
        }
    }
    out += "]]>";
    return out;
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
