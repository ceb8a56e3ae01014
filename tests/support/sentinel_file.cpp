#include "sentinel_file.hpp"

#include "harness/failure.hpp"
#include "platform/fs.hpp"
#include "text/utf8.hpp"

namespace support {

void write_sentinel_file(const std::string& home, std::string_view version) {
    // The version goes in unescaped: callers pass plain dotted versions, and
    // the exact bytes are what the tool is later compared against.
    std::string content = "{\"version\":\"";
    content += version;
    content += "\"}";
    if (const auto error = platform::fs::write_file(platform::fs::join(home, SENTINEL_FILE_NAME), content))
        harness::fail("failed to write sentinel file: " + error->render());
}

std::optional<std::string> read_sentinel_file(const std::string& home) {
    auto content = platform::fs::read_file(platform::fs::join(home, SENTINEL_FILE_NAME));
    if (!content || !text::is_valid_utf8(content.value())) return std::nullopt;
    return std::move(content.value());
}

}  // namespace support
