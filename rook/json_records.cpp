#include "json_records.hpp"

#include <nlohmann/json.hpp>

namespace rook {

// One JSON type for every record: each instantiation of the library's type
// costs seconds of compile time, and the envelope needs its members in the
// order written.
using Json = nlohmann::ordered_json;

std::optional<HookPayload> parse_hook_payload(std::string_view bytes) {
    const auto json = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;  // also covers a parse failure
    const auto session = json.find("session_id");
    if (session == json.end() || !session->is_string()) return std::nullopt;
    return HookPayload{.from_subagent = json.contains("agent_id")};
}

std::string pre_tool_use_envelope(const std::string& context) {
    Json envelope;
    envelope["hookSpecificOutput"]["hookEventName"] = "PreToolUse";
    envelope["hookSpecificOutput"]["additionalContext"] = context;
    return envelope.dump() + "\n";  // the host reads one envelope per line
}

std::string format_sentinel(std::string_view version) {
    Json record = Json::object();
    record["version"] = std::string(version);
    return record.dump();
}

std::optional<std::string> recorded_version(std::string_view content) {
    const auto record = Json::parse(content, nullptr, /*allow_exceptions=*/false);
    if (!record.is_object()) return std::nullopt;  // also covers a parse failure
    const auto version = record.find("version");
    if (version == record.end() || !version->is_string()) return std::nullopt;
    return version->get<std::string>();
}

}  // namespace rook
