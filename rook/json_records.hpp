#pragma once
// The JSON the tool reads and writes: the hook payload, the PreToolUse
// envelope and the sentinel record, {"version":"<version>"}. They share one
// file because the JSON library is most of the tool's build time: one
// translation unit pays it once.

#include <optional>
#include <string>
#include <string_view>

namespace rook {

struct HookPayload {
    bool from_subagent = false;
};

// The payload when it is a JSON object with a string member "session_id";
// a subagent's payload also carries "agent_id".
std::optional<HookPayload> parse_hook_payload(std::string_view bytes);

// One line: the envelope that puts `context` before the host's next tool use.
std::string pre_tool_use_envelope(const std::string& context);

// `version` must be valid UTF-8; it is escaped as a JSON string.
std::string format_sentinel(std::string_view version);

// The version that `content` records, or absent when it is not a JSON object
// with a string member "version". Whitespace and other members are accepted,
// so a record written by another tool version still counts.
std::optional<std::string> recorded_version(std::string_view content);

}  // namespace rook
