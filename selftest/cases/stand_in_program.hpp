#pragma once
// The built test program, set to run against the stand-in tool in a given
// mode, with an environment pinned for a test: one case thread, no settings
// of the harness, no runner, and a temporary directory of the test's own.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fake_rook_script.hpp"
#include "platform/process.hpp"

namespace selftest {

// Where the program makes its homes: TMPDIR, or on Windows what
// GetTempPathW reads (TMP, then TEMP).
inline std::vector<platform::process::EnvChange> temp_dir_at(const std::filesystem::path& dir) {
#ifdef _WIN32
    return {{"TMP", dir.string()}, {"TEMP", dir.string()}};
#else
    return {{"TMPDIR", dir.native()}};
#endif
}

// `env` is applied last, so it may override any pinned value.
inline platform::process::SpawnRequest stand_in_program(const std::string& mode, std::vector<std::string> args,
                                                        const std::filesystem::path& tmpdir,
                                                        std::vector<platform::process::EnvChange> env = {}) {
    std::vector<platform::process::EnvChange> pinned = {
        {"BUILD_EXE_rook", FAKE_ROOK_PATH},
        {"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", std::nullopt},
        {std::string(fake_rook::mode_variable), mode},
        {"HARNESS_TEST_THREADS", "1"},
        {"HARNESS_UNSTABLE", std::nullopt},
        {"HARNESS_NOCAPTURE", std::nullopt},
        {"HARNESS_BACKTRACE", std::nullopt},
        {"HARNESS_TEST_SHUFFLE", std::nullopt},
        {"HARNESS_TEST_SHUFFLE_SEED", std::nullopt},
    };
    for (auto& change : temp_dir_at(tmpdir)) pinned.push_back(std::move(change));
    pinned.insert(pinned.end(), std::make_move_iterator(env.begin()), std::make_move_iterator(env.end()));
    return {.program = PRIMER_FIRST_RUN_PATH, .args = std::move(args), .env = std::move(pinned), .stdin_bytes = ""};
}

}  // namespace selftest
