#include "text/utf8.hpp"

#include <algorithm>
#include <cstdint>

#include "text/pass_check.hpp"

namespace text {
namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when the
// sequence is invalid; `maximal` receives the length of its maximal invalid
// prefix (at least 1) so that lossy decoding replaces it with one U+FFFD.
std::size_t sequence_length(std::string_view bytes, std::size_t i, std::size_t& maximal) {
    auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t b0 = at(i);
    maximal = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < need; ++k) {
        if (i + k >= bytes.size()) return 0;
        const std::uint8_t b = at(i + k);
        const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) return 0;
        maximal = k + 1;
    }
    return need;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0, maximal;
    while (i < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = sequence_length(bytes, i, maximal);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    append_decoded(out, bytes);
    return out;
}

std::string_view decodable_start(std::string_view bytes, std::size_t size) {
    if (size >= bytes.size()) return bytes;
    // A cut before a byte that is no continuation byte (10xxxxxx) parts no
    // sequence, valid or not; nor does one before a continuation byte with
    // three more before it, as a sequence is at most a lead byte and three
    // continuation bytes.
    const auto continuation = [&](std::size_t at) { return (static_cast<std::uint8_t>(bytes[at]) & 0xC0) == 0x80; };
    for (std::size_t back = 0; back <= 3 && back <= size; ++back)
        if (!continuation(size - back)) return bytes.substr(0, size - back);
    return bytes.substr(0, size);
}

std::size_t append_decoded(std::string& out, std::string_view bytes) {
    std::size_t replaced = 0;
    out.reserve(out.size() + bytes.size());
    std::size_t i = 0, maximal, next_step = pass_step;
    while (i < bytes.size()) {
        if (i >= next_step) {
            between_steps();
            next_step = i + pass_step;
        }
        std::size_t run = i;
        const std::size_t run_end = std::min(bytes.size(), i + pass_step);
        while (run < run_end && static_cast<std::uint8_t>(bytes[run]) < 0x80) ++run;
        out.append(bytes.substr(i, run - i));
        i = run;
        if (i == bytes.size()) break;
        const std::size_t n = sequence_length(bytes, i, maximal);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            replaced += maximal;
            i += maximal;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return replaced;
}

std::string debug_quote(std::string_view text) {
    // Lowercase hex without leading zeros: \u{7f}, \u{1b}, \u{1}.
    const auto hex_escape = [](std::string& out, unsigned code) {
        constexpr std::string_view hex_digits = "0123456789abcdef";
        out += "\\u{";
        if (code >= 0x10) out += hex_digits[code >> 4];
        out += hex_digits[code & 0xF];
        out += '}';
    };
    std::string out = "\"";
    PassSteps steps;
    for (std::size_t i = 0; i < text.size(); ++i) {
        steps.went(1);
        const char c = text[i];
        const unsigned byte = static_cast<unsigned char>(c);
        const unsigned next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    hex_escape(out, byte);
                } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
                    // U+0080 to U+009F, the C1 controls, are encoded as C2 80 to C2 9F.
                    hex_escape(out, next);
                    ++i;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace text
