#include "hook_output.hpp"

#include <cstddef>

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

// Most stdout lines are logs, so rule them out before parsing. Every envelope
// is an object and names hookSpecificOutput, literally or with at least one of
// its letters escaped; nothing weaker can be assumed of it.
bool may_be_envelope(std::string_view line) {
    return line.find('{') != std::string_view::npos &&
           (line.find("hookSpecificOutput") != std::string_view::npos ||
            line.find('\\') != std::string_view::npos);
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

// Blank lines need no test of their own: they never parse as a JSON value.
std::optional<std::string> extract_additional_context(std::string_view stdout_text) {
    while (!stdout_text.empty()) {
        const std::size_t end = stdout_text.find('\n');
        std::string_view line = stdout_text.substr(0, end);
        stdout_text.remove_prefix(end == std::string_view::npos ? stdout_text.size() : end + 1);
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
