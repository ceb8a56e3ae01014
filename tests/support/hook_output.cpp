#include "hook_output.hpp"

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace support {
namespace {

using nlohmann::json;

// The parser itself has no depth limit; deeper values are refused here.
constexpr int max_nesting = 127;

// Every envelope has the member hookSpecificOutput. JSON writes a letter of
// that name either as itself or as a \u escape, so a line holding neither
// the name nor "\u" cannot be an envelope and is not parsed.
bool may_be_envelope(std::string_view line) {
    return line.find("hookSpecificOutput") != std::string_view::npos || line.find("\\u") != std::string_view::npos;
}

// The line as one complete JSON value with nothing but JSON whitespace around
// it; nothing when it is not. The parser would skip a leading byte-order mark
// and stop early at a NUL byte; neither may make a line pass as JSON.
std::optional<json> parse_line(std::string_view line) {
    if (line.starts_with("\xEF\xBB\xBF") || line.find('\0') != std::string_view::npos) return std::nullopt;
    json value = json::parse(line, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Whether an array or object of a parsed line lies deeper than the limit.
// Asked only of an envelope: any other line is passed over either way.
bool nests_too_deep(std::string_view line) {
    bool too_deep = false;
    // The depth passed with a container's start is that of its parent.
    const json::parser_callback_t check = [&too_deep](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_nesting)
            too_deep = true;
        return true;
    };
    const json parsed = json::parse(line, check, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    return too_deep;
}

const json* member(const json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(name);
    return found == value.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> extract_additional_context(std::string_view stdout_text) {
    while (!stdout_text.empty()) {
        const std::size_t end = stdout_text.find('\n');
        std::string_view line = stdout_text.substr(0, end);
        stdout_text.remove_prefix(end == std::string_view::npos ? stdout_text.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!may_be_envelope(line)) continue;

        const std::optional<json> value = parse_line(line);
        const json* hook = value ? member(*value, "hookSpecificOutput") : nullptr;
        const json* event = hook ? member(*hook, "hookEventName") : nullptr;
        if (!event || *event != "PreToolUse" || nests_too_deep(line)) continue;
        // The first envelope decides, even when it carries no usable context.
        const json* context = member(*hook, "additionalContext");
        if (!context || !context->is_string()) return std::nullopt;
        return context->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace support
