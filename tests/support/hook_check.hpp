#pragma once
// Runs `rook hook-check` with a fixed environment and a payload on stdin.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace support {

inline constexpr std::string_view OVERRIDE_VERSION = "9.9.9";

struct HookOutput {
    platform::process::WaitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// Fails the case when the tool cannot be located, started, read or waited
// for, and when something it started keeps its output open after it exited.
HookOutput run_hook_check(const std::string& home, std::string_view payload, const EnvPairs& extra = {});

// The message that ends the case when the runner gives back no output.
std::string runner_failure_message(const platform::process::RunError& error);

}  // namespace support
