#include "tool_location.hpp"

#include <string>
#include <vector>

#include "harness/failure.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "text/utf8.hpp"

namespace support {
namespace {

[[noreturn]] void fail_unset() {
    std::vector<std::string> others;
    for (const auto& name : platform::env::names())
        if (name.rfind(TOOL_PATH_PREFIX, 0) == 0 && name != TOOL_PATH_VARIABLE)
            others.push_back(name.substr(TOOL_PATH_PREFIX.size()));

    std::string message = "`" + std::string(TOOL_PATH_VARIABLE) + "` is unset\nhelp: ";
    if (others.empty()) {
        message += "if this is running within a unit test, move it to an integration test to gain access to `" +
                   std::string(TOOL_PATH_VARIABLE) + "`";
    } else {
        message += "available binary names are ";
        for (std::size_t i = 0; i < others.size(); ++i) message += (i ? ", \"" : "\"") + others[i] + "\"";
    }
    harness::fail(std::move(message));
}

}  // namespace

std::optional<std::filesystem::path> tool_beside(const std::filesystem::path& executable) {
    auto dir = executable.parent_path();
    if (dir.filename() == "deps") dir = dir.parent_path();
    auto candidate = dir / "rook";
    if (!platform::fs::exists(candidate)) return std::nullopt;
    return candidate;
}

std::filesystem::path locate_tool() {
    std::optional<std::filesystem::path> candidate;
    // Any value counts, even one that is not valid text: it is a path.
    if (auto value = platform::env::get_bytes(TOOL_PATH_VARIABLE)) {
        candidate = std::filesystem::path(*value);
    } else if (auto self = platform::fs::executable_path()) {
        candidate = tool_beside(self.value());
    }
    if (!candidate) fail_unset();
    if (!platform::fs::is_regular_file(*candidate))
        harness::fail("rook binary must be built: LookupError { cause: Some(NotFoundError { path: " +
                      text::debug_quote(candidate->native()) + " }) }");
    return *candidate;
}

}  // namespace support
