#pragma once
// Runs `rook hook-check` with a fixed environment and a payload on stdin.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

inline constexpr std::string_view OVERRIDE_VERSION = "9.9.9";

struct ExitStatus {
    enum class Kind { exited, signaled };
    Kind kind = Kind::exited;
    int code = 0;  // exit code, or signal number when signaled

    bool success() const { return kind == Kind::exited && code == 0; }
    // ExitStatus(ExitStatus(N)) for an exit code.
    std::string render() const;
};

struct HookOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// Fails the case when the tool cannot be located or started.
HookOutput run_hook_check(const std::string& home, std::string_view payload, const EnvPairs& extra = {});

}  // namespace support
