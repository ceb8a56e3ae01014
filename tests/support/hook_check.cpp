#include "hook_check.hpp"

#include <optional>
#include <utility>

#include "harness/failure.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"
#include "text/utf8.hpp"
#include "tool_location.hpp"

namespace support {
namespace {

// The build system's runner for the Windows target; when set, the tool is
// started through it.
constexpr std::string_view RUNNER_VARIABLE = "BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER";

std::vector<std::string> split_at_spaces(std::string_view text) {
    std::vector<std::string> words;
    for (;;) {
        const auto space = text.find(' ');
        words.emplace_back(text.substr(0, space));
        if (space == std::string_view::npos) return words;
        text.remove_prefix(space + 1);
    }
}

// A bare file name would be looked up on PATH and could start some other
// program than the file that was just checked; "./" keeps it to that file.
std::string runnable(const std::string& tool) { return tool.find('/') == std::string::npos ? "./" + tool : tool; }

platform::process::SpawnRequest command_for(const std::string& tool) {
    platform::process::SpawnRequest request;
    if (auto runner = platform::env::get_text(RUNNER_VARIABLE)) {
        auto words = split_at_spaces(*runner);
        request.program = std::move(words.front());
        request.args.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
        request.args.push_back(tool);
    } else {
        request.program = runnable(tool);
    }
    request.args.emplace_back("hook-check");
    return request;
}

std::vector<platform::process::EnvChange> environment_for(const std::string& home, const EnvPairs& extra) {
    std::vector<platform::process::EnvChange> changes = {
        {"MAV_HOME", home},
        {"CLAUDE_PLUGIN_ROOT", home},
        {"HOME", home},
        {"USERPROFILE", home},
        {"MAV_OVERRIDE_PKG_VERSION", std::string(OVERRIDE_VERSION)},
        {"MAV_TRAMPOLINE_GUARD", "1"},
        {"ROOK_ECHO_COMMUNE", std::nullopt},
        {"ROOK_SESSION_ID", std::nullopt},
        {"ROOK_HANDOFF_CHILD", std::nullopt},
        {"ROOK_SKIP_RESUME", std::nullopt},
    };
    for (const auto& [name, value] : extra) changes.push_back({name, value});
    return changes;
}

}  // namespace

std::string runner_failure_message(const platform::process::RunError& error) {
    using Step = platform::process::RunError::Step;
    switch (error.step) {
        case Step::read: return "rook hook-check output could not be read: " + error.os.render();
        case Step::stopped: return "rook hook-check was stopped: the program is stopping its child processes";
        case Step::start:
        case Step::wait: break;
    }
    return "rook hook-check subprocess failed to spawn: " + error.os.render();
}

HookOutput run_hook_check(const std::string& home, std::string_view payload, const EnvPairs& extra) {
    const auto tool = locate_tool();
    auto request = command_for(tool);
    request.env = environment_for(home, extra);
    request.stdin_bytes = std::string(payload);

    auto child = platform::process::run(request);
    if (!child) harness::fail(runner_failure_message(child.error()));

    auto& output = child.value();
    HookOutput result{output.status, std::move(output.out), std::move(output.err)};
    // A hook host waits for the output to end just as we do, so this holds it
    // up too: a fault of the tool, not only of the process it left behind.
    if (output.output_left_open)
        harness::fail("a process started by `rook hook-check` kept its output open after the tool exited with " +
                      result.status.render() + "; its process group was stopped after " +
                      std::to_string(platform::process::output_grace.count()) + " ms; stdout=" +
                      text::decode_lossy(result.stdout_bytes) + " stderr=" + text::decode_lossy(result.stderr_bytes));
    return result;
}

}  // namespace support
