/*
 * Writes a version as a one-member JSON object and reads it back, treating malformed content as
 * absent instead of throwing.
 */
#include "sentinel_format.hpp"

#include <nlohmann/json.hpp>

namespace rook {

std::string format_sentinel(std::string_view version) {
    nlohmann::json record = nlohmann::json::object();
    record["version"] = std::string(version);
    // Throws on invalid UTF-8, so the version has to be checked before it gets here.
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
