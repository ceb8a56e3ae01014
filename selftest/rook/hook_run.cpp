/*
 * Runs the program at ROOK_PATH with hook-check in a controlled environment, and turns what it
 * prints and leaves on disk into values that tests can compare. Both launchers build the same
 * command and environment; one returns the finished output, the other a started child. Tests seed
 * a home with write_file before a run, then judge stdout with primer_context and the directory
 * with snapshot, which reads through read_file.
 */
#include "hook_run.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace rook_test {

namespace fs = std::filesystem;

EnvChanges hook_env(const fs::path& home, const EnvChanges& extra) {
    EnvChanges env{
        {"MAV_HOME", home.string()},
        {"HOME", home.string()},
        {"MAV_OVERRIDE_PKG_VERSION", std::string(test_version)},
        {"ROOK_ECHO_COMMUNE", std::nullopt},
        {"ROOK_SESSION_ID", std::nullopt},
        {"ROOK_HANDOFF_CHILD", std::nullopt},
        {"ROOK_SKIP_RESUME", std::nullopt},
    };
    // Appended last so that extra wins: the base removes ROOK_ECHO_COMMUNE, and an extra entry of
    // "1" sets it again.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

platform::process::Child start_hook_check(const fs::path& home, std::string_view payload, const EnvChanges& extra) {
    return selftest::start_program({ROOK_PATH, "hook-check"}, hook_env(home, extra), std::string(payload));
}

platform::process::ChildOutput run_rook_hook_check(const fs::path& home, std::string_view payload,
                                                   const EnvChanges& extra) {
    return selftest::run_program({ROOK_PATH, "hook-check"}, hook_env(home, extra), std::string(payload));
}

std::optional<std::string> primer_context(const std::string& out) {
    // The first newline must also be the last character: "a\nb\n" has its first at 1, not 3, and
    // is rejected. The empty check comes first because back() on an empty string is undefined.
    if (out.empty() || out.back() != '\n' || out.find('\n') != out.size() - 1) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which the is_object() test also
    // turns away.
    const auto envelope = nlohmann::json::parse(out, nullptr, false);
    if (!envelope.is_object()) return std::nullopt;
    const nlohmann::json::json_pointer event("/hookSpecificOutput/hookEventName");
    const nlohmann::json::json_pointer context("/hookSpecificOutput/additionalContext");
    if (!envelope.contains(event) || envelope.at(event) != "PreToolUse") return std::nullopt;
    if (!envelope.contains(context) || !envelope.at(context).is_string()) return std::nullopt;
    return envelope.at(context).get<std::string>();
}

std::optional<std::string> read_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a failed open or write, which the stream's destructor would
    // swallow.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const auto name = fs::relative(entry.path(), dir).string();
        // Entries that are neither directories nor readable regular files still get a key, so they
        // cannot go unnoticed.
        if (entry.is_directory()) entries[name] = "<dir>";
        else entries[name] = read_file(entry.path()).value_or("<other>");
    }
    return entries;
}

}  // namespace rook_test
