/*
 * Converts between byte strings and 16-bit wide strings so that neither direction loses anything.
 * The byte form is UTF-8, except that a surrogate standing alone is also allowed, spelt as a
 * three-byte sequence. to_wide decodes one code point at a time and gives up on the first
 * malformed sequence; from_wide accepts any units. Whatever to_wide accepts, from_wide turns back
 * into the same bytes.
 */
#include "platform/windows/wide.hpp"

#include <cstdint>

namespace platform::windows {
namespace {

bool is_lead_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_trail_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Does no range check: both values from_wide passes stay at or below 0x10FFFF. Surrogates take the
// three-byte branch like any other value there.
void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point starting at `at`, advancing past it; absent when the bytes
// there are no shortest-form sequence of a code point up to U+10FFFF.
std::optional<std::uint32_t> next_code_point(std::string_view bytes, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, so the
    // overlong spelling is refused.
    std::uint32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    // The caller keeps `at` below the size, so the subtraction cannot wrap, and the loop below
    // never reads past the end.
    if (bytes.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF) return std::nullopt;
    at += length;
    return cp;
}

}  // namespace

std::optional<std::wstring> to_wide(std::string_view bytes) {
    std::wstring out;
    // Enough for any input: sequences of one to three bytes give one unit, four bytes give two.
    out.reserve(bytes.size());
    bool after_lead = false;  // the last unit written was an unpaired lead surrogate
    for (std::size_t at = 0; at < bytes.size();) {
        const auto cp = next_code_point(bytes, at);
        if (!cp) return std::nullopt;
        if (*cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction: the top ten bits, 0x3D, give D83D and
            // the low ten, 0x200, give DE00.
            out += static_cast<wchar_t>(0xD800 + ((*cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF));
            after_lead = false;
            continue;
        }
        // A lead then a trail surrogate, each spelt alone, would read back
        // as one four-byte sequence: not the bytes given.
        if (after_lead && is_trail_surrogate(*cp)) return std::nullopt;
        after_lead = is_lead_surrogate(*cp);
        out += static_cast<wchar_t>(*cp);
    }
    return out;
}

std::string from_wide(std::wstring_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Going through 16 bits keeps a signed or wider wchar_t from carrying extra high bits into
        // the comparisons.
        const auto unit = static_cast<std::uint32_t>(static_cast<std::uint16_t>(units[i]));
        if (is_lead_surrogate(unit) && i + 1 < units.size()) {
            const auto next = static_cast<std::uint32_t>(static_cast<std::uint16_t>(units[i + 1]));
            if (is_trail_surrogate(next)) {
                append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                // The trail unit is used up here; without this step it would be written again as a
                // lone surrogate.
                ++i;
                continue;
            }
        }
        // Lone surrogates end up here too: D800 becomes ED A0 80, which to_wide reads back as
        // D800.
        append_code_point(out, unit);
    }
    return out;
}

}  // namespace platform::windows
