#include "hook_output.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace support {
namespace {

using nlohmann::json;

// The parser itself has no depth limit; deeper values are refused here.
constexpr std::size_t max_nesting = 127;

const json::json_pointer& event_name_pointer() {
    static const json::json_pointer pointer("/hookSpecificOutput/hookEventName");
    return pointer;
}

const json::json_pointer& context_pointer() {
    static const json::json_pointer pointer("/hookSpecificOutput/additionalContext");
    return pointer;
}

// Every envelope spells out three names: the member names hookSpecificOutput
// and hookEventName and the value PreToolUse. JSON can write a letter only as
// itself or as a \u escape, so a line that holds one of those names written
// out has it as plain text, or has "\u" somewhere. Stdout is mostly log
// lines; searching the whole text for those two marks skips them in bulk,
// and only the lines they land on are looked at more closely.
constexpr std::string_view literal_mark = "hookSpecificOutput";
constexpr std::string_view escape_mark = "\\u";
constexpr std::string_view envelope_names[] = {"hookSpecificOutput", "hookEventName", "PreToolUse"};

// Where `mark` next occurs at or after a position, remembered between calls
// so that the text is searched only once from start to end.
class MarkSearch {
public:
    MarkSearch(std::string_view text, std::string_view mark) : text_(text), mark_(mark), found_(text.find(mark)) {}
    std::size_t next(std::size_t from) {
        if (found_ < from) found_ = text_.find(mark_, from);
        return found_;
    }

private:
    std::string_view text_;
    std::string_view mark_;
    std::size_t found_;
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The line with every \u escape of an ASCII character replaced by that
// character. An escaped backslash followed by "u" may be taken for an escape
// too; that only lets a line through to the parser, never keeps one out.
std::string ascii_escapes_resolved(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 5 < line.size() && line[i + 1] == 'u') {
            int value = 0;
            bool hex = true;
            for (std::size_t k = 2; k < 6 && hex; ++k) {
                const int digit = hex_value(line[i + k]);
                hex = digit >= 0;
                value = value * 16 + digit;
            }
            if (hex && value < 0x80) {
                out += static_cast<char>(value);
                i += 5;
                continue;
            }
        }
        out += line[i];
    }
    return out;
}

bool names_all(std::string_view text) {
    for (const std::string_view name : envelope_names)
        if (text.find(name) == std::string_view::npos) return false;
    return true;
}

bool may_be_envelope(std::string_view line) {
    if (line.find(escape_mark) == std::string_view::npos) return names_all(line);
    return names_all(ascii_escapes_resolved(line));
}

// The parser would skip a leading byte-order mark and stop early at a NUL
// byte; neither may make a line pass as JSON. A raw NUL is never valid JSON.
bool has_forbidden_bytes(std::string_view line) {
    return line.starts_with("\xEF\xBB\xBF") || line.find('\0') != std::string_view::npos;
}

// Deepest nesting of arrays and objects, counted outside strings. Exact for
// valid JSON; for anything else the parser rejects the line regardless.
bool nests_too_deep(std::string_view line) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : line) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > max_nesting) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return false;
}

// The line as one complete JSON value with nothing but JSON whitespace around
// it; a discarded value when it is not.
json parse_line(std::string_view line) {
    if (has_forbidden_bytes(line) || nests_too_deep(line)) return json(json::value_t::discarded);
    return json::parse(line, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

bool is_pre_tool_use_envelope(const json& value) {
    if (!value.contains(event_name_pointer())) return false;
    const json& event = value.at(event_name_pointer());
    return event.is_string() && event.get_ref<const json::string_t&>() == "PreToolUse";
}

}  // namespace

// Lines that name no envelope member are never split off or parsed; blank
// lines are among them.
std::optional<std::string> extract_additional_context(std::string_view stdout_text) {
    MarkSearch literal(stdout_text, literal_mark), escape(stdout_text, escape_mark);
    std::size_t from = 0;  // always the start of a line
    while (from < stdout_text.size()) {
        const std::size_t hit = std::min(literal.next(from), escape.next(from));
        if (hit == std::string_view::npos) return std::nullopt;
        const std::size_t previous_end = stdout_text.rfind('\n', hit);
        const std::size_t start = previous_end == std::string_view::npos || previous_end < from ? from : previous_end + 1;
        const std::size_t end = stdout_text.find('\n', hit);
        std::string_view line = stdout_text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        from = end == std::string_view::npos ? stdout_text.size() : end + 1;
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

        if (!may_be_envelope(line)) continue;
        const json value = parse_line(line);
        if (value.is_discarded() || !is_pre_tool_use_envelope(value)) continue;

        // The first envelope decides, even when it carries no usable context.
        if (!value.contains(context_pointer())) return std::nullopt;
        const json& context = value.at(context_pointer());
        if (!context.is_string()) return std::nullopt;
        return context.get<std::string>();
    }
    return std::nullopt;
}

}  // namespace support
