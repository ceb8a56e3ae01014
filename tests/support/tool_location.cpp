/*
 * Finds the tool in two steps: the variable's value wins, and only without it is the running
 * program's neighbourhood searched. Either candidate must then pass the same regular-file check,
 * so a wrong value in the variable fails the case and does not fall back to the search.
 */
#include "tool_location.hpp"

#include <string>
#include <utility>
#include <vector>

#include "harness/failure.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "text/utf8.hpp"

namespace support {
namespace {

// Lists the other variables that share the prefix, with it cut off: BUILD_EXE_foo is shown as
// "foo".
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

std::optional<std::string> tool_beside(std::string_view executable) {
    std::string_view dir = platform::fs::parent_of(executable);
    // For /b/deps/case the directory becomes /b, giving /b/rook.
    if (platform::fs::file_name_of(dir) == "deps") dir = platform::fs::parent_of(dir);
    std::string candidate = platform::fs::join(dir, "rook");
    // A directory named rook also passes here; locate_tool then rejects it with its own message.
    if (!platform::fs::exists(candidate)) return std::nullopt;
    return candidate;
}

std::string locate_tool() {
    std::optional<std::string> candidate;
    // Any value counts, even one that is not valid text: it is a path.
    if (auto value = platform::env::get_bytes(TOOL_PATH_VARIABLE)) {
        candidate = std::move(*value);
    } else if (auto self = platform::fs::executable_path()) {
        candidate = tool_beside(self.value());
    }
    // Also reached when the program's own path cannot be determined.
    if (!candidate) fail_unset();
    if (!platform::fs::is_regular_file(*candidate))
        harness::fail("rook binary must be built: LookupError { cause: Some(NotFoundError { path: " +
                      text::debug_quote(*candidate) + " }) }");
    return *candidate;
}

}  // namespace support
