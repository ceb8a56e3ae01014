#pragma once
// Running `rook hook-check` against a home, and reading what it left behind.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "run_program.hpp"

namespace rook_test {

using EnvChanges = std::vector<selftest::EnvChange>;

inline constexpr std::string_view test_version = "9.9.9";
inline constexpr std::string_view sentinel_name = "last-seen-version.json";
// The record the tool writes for test_version.
inline constexpr std::string_view test_record = R"({"version":"9.9.9"})";
inline constexpr std::string_view session_payload = R"({"session_id":"sess-selftest"})";
inline constexpr std::string_view primer_mark = "<mav-primer>";

// MAV_HOME = home, the version pinned to test_version, every guard variable
// removed; `extra` is applied last and may override or remove any of them.
EnvChanges hook_env(const std::filesystem::path& home, const EnvChanges& extra = {});

// `rook hook-check` in `home`, fed `payload`. Errors throw std::runtime_error.
platform::process::ChildOutput run_rook_hook_check(const std::filesystem::path& home, std::string_view payload,
                                                   const EnvChanges& extra = {});
// The same, started but still waiting for its payload until finish().
platform::process::Child start_hook_check(const std::filesystem::path& home, std::string_view payload,
                                          const EnvChanges& extra = {});

// The additionalContext of stdout when stdout is exactly one PreToolUse
// envelope line; absent otherwise.
std::optional<std::string> primer_context(const std::string& out);

std::optional<std::string> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Every entry under `dir` (relative path -> file content, or "<dir>" / "<other>"),
// to show that a run changed nothing and left nothing behind.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

}  // namespace rook_test
