#include "json_records.hpp"

#include <nlohmann/json.hpp>

namespace rook {

std::optional<HookPayload> parse_hook_payload(std::string_view bytes) {
    const auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;  // also covers a parse failure
    const auto session = json.find("session_id");
    if (session == json.end() || !session->is_string()) return std::nullopt;
    return HookPayload{.from_subagent = json.contains("agent_id")};
}

std::string pre_tool_use_envelope(const std::string& context) {
    nlohmann::ordered_json envelope;
    envelope["hookSpecificOutput"]["hookEventName"] = "PreToolUse";
    envelope["hookSpecificOutput"]["additionalContext"] = context;
    return envelope.dump() + "\n";  // the host reads one envelope per line
}

std::string format_sentinel(std::string_view version) {
    nlohmann::json record = nlohmann::json::object();
    record["version"] = std::string(version);
    return record.dump();
}

std::optional<std::string> recorded_version(std::string_view content) {
    const auto record = nlohmann::json::parse(content, nullptr, /*allow_exceptions=*/false);
    if (!record.is_object()) return std::nullopt;  // also covers a parse failure
    const auto version = record.find("version");
    if (version == record.end() || !version->is_string()) return std::nullopt;
    return version->get<std::string>();
}

}  // namespace rook
