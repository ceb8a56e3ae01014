// The built test program against a stand-in tool that leaves processes
// behind in other groups and sessions: every one is stopped and reaped when
// the tool's run ends, one that holds the output fails the case with a
// message that names it, and the home goes in every case. Under a runner,
// only the tool's group is the tool's.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "case_names.hpp"
#include "fake_rook_script.hpp"
#include "platform/linux_calls.hpp"
#include "platform/process.hpp"
#include "scratch_dir.hpp"
#include "stand_in_program.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// How long what the stand-in leaves behind sleeps: a run that waited for it
// cannot pass for one that stopped it.
constexpr int left_behind_sleep_ms = 60'000;
// Hang guard for a process to be gone, generous for a loaded machine.
constexpr auto gone_guard = std::chrono::seconds(10);

const std::string& case_name = selftest::F;

// The command name the system keeps for a fork of the stand-in.
std::string stand_in_command() { return std::filesystem::path(FAKE_ROOK_PATH).filename().native().substr(0, 15); }

// Gone is no process at all: a zombie that nobody reaped still counts.
bool gone(pid_t pid) {
    const auto give_up = Clock::now() + gone_guard;
    while (Clock::now() < give_up) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

class Containment : public ::testing::Test {
protected:
    platform::process::SpawnRequest program(const std::string& mode,
                                            std::vector<platform::process::EnvChange> env = {}) const {
        env.insert(env.begin(), {{"FAKE_ROOK_SLEEP_MS", std::to_string(left_behind_sleep_ms)},
                                 {"FAKE_ROOK_PIDS", pid_log().native()}});
        auto request = selftest::stand_in_program(mode, {case_name, "--exact"}, tmpdir_.path(), std::move(env));
        // This process is a subreaper too: what the program leaves behind
        // comes here when it ends, and must be found here, not swept away.
        request.contain = platform::process::Containment::group;
        return request;
    }

    std::filesystem::path pid_log() const { return logs_ / "pids"; }

    // Every process the stand-in started, as it logged them.
    std::vector<pid_t> left_behind() const {
        std::vector<pid_t> pids;
        std::ifstream in(pid_log());
        for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
        return pids;
    }

    // Nothing may outlive the test, even when a check failed: what came here
    // is killed and reaped.
    void clean_up() const {
        for (const pid_t pid : left_behind()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove(pid_log());
    }

    void TearDown() override {
        clean_up();
        EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
    }

    selftest::ScratchDir tmpdir_;
    selftest::ScratchDir logs_;
};

TEST_F(Containment, WhatTheToolLeavesBehindIsStoppedAndAnOutputHolderNamed) {
    const std::string envelope = fake_rook::envelope_line(fake_rook::first_run_context("", "9.9.9"));
    struct Row {
        std::string mode;
        bool passes;
        std::string stdout_read, stderr_read;  // of a failing row, as its message quotes them
        bool leaves_group;                     // what it leaves behind is not in the tool's group
    };
    const Row rows[] = {
        {"setsid_daemon", true, "", "", true},
        {"setpgid_child", true, "", "", true},
        {"double_fork", true, "", "", true},
        {"setsid_writes_home", true, "", "", true},
        {"setsid_holds_output", false, envelope, "", true},
        {"holds_stdout_only", false, envelope, "", false},
        {"holds_stderr_late", false, envelope, "late output\n", false},
    };
    std::string not_checked;
    for (const auto& row : rows) {
        if (!PLATFORM_LINUX_CALLS && row.leaves_group) {
            not_checked += " " + row.mode;
            continue;
        }
        SCOPED_TRACE(row.mode);
        const auto run = platform::process::run(program(row.mode));
        ASSERT_TRUE(run) << run.error().os.render();
        const std::string& out = run.value().out;
        const auto pids = left_behind();
        ASSERT_FALSE(pids.empty()) << "the stand-in left nothing behind";
        if (row.passes) {
            EXPECT_NE(out.find("test " + case_name + " ... ok\n"), std::string::npos) << out;
            EXPECT_EQ(run.value().status.exit_code(), 0) << out;
        } else {
            EXPECT_NE(out.find("test " + case_name + " ... FAILED\n"), std::string::npos) << out;
            // The holder is the one process it left behind (the last one
            // logged, after a daemon's short-lived middle). Without /proc
            // nobody can say who held it.
            const std::string held = PLATFORM_LINUX_CALLS ? "it was held by pid " + std::to_string(pids.back()) + " (" +
                                                                stand_in_command() + "), which was stopped"
                                                          : "no process holding it could be found; it was cut there";
            const std::string message =
                "\na process started by `rook hook-check` kept its output open after the tool exited with "
                "ExitStatus(ExitStatus(0)); 500 ms later " +
                held + "; stdout=" + row.stdout_read + " stderr=" + row.stderr_read + "\n";
            EXPECT_NE(out.find(message), std::string::npos) << out;
            EXPECT_EQ(run.value().status.exit_code(), 101) << out;
        }
        for (const pid_t pid : pids) EXPECT_TRUE(gone(pid)) << "left running or unreaped: " << pid;
        clean_up();
        EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
    }
    if (!not_checked.empty())
        GTEST_SKIP() << "not checked:" << not_checked
                     << ": on the portable path what leaves the tool's group is neither adopted (no child subreaper) "
                        "nor stopped";
}

// The stand-in runner starts a helper that leaves the tool's group and holds
// the output open long after the tool has exited.
TEST_F(Containment, UnderARunnerWhatLeftTheGroupIsNeitherStoppedNorWaitedFor) {
    const auto run =
        platform::process::run(program("correct", {{"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", FAKE_ROOK_PATH}}));
    ASSERT_TRUE(run) << run.error().os.render();
    const std::string& out = run.value().out;
    EXPECT_NE(out.find("test " + case_name + " ... ok\n"), std::string::npos) << out;
    EXPECT_EQ(run.value().status.exit_code(), 0) << out;
    const auto pids = left_behind();
    ASSERT_EQ(pids.size(), 1u);
    // Still sleeping: the program ended without waiting for its end, and
    // did not stop it.
    EXPECT_TRUE(running(pids.front()));
}

// Under a runner only the tool's group counts as the tool's: a member that
// lingers with its outputs closed keeps the output from being cut early, yet
// the helper outside the group that holds it is no fault of the tool's.
TEST_F(Containment, UnderARunnerOnlyTheGroupIsScannedForHolders) {
    const auto run = platform::process::run(program("lingers_in_group",
                                                    {{"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", FAKE_ROOK_PATH}}));
    ASSERT_TRUE(run) << run.error().os.render();
    const std::string& out = run.value().out;
    EXPECT_NE(out.find("test " + case_name + " ... ok\n"), std::string::npos) << out;
    EXPECT_EQ(run.value().status.exit_code(), 0) << out;
    // The runner's helper first, then the tool's lingering member.
    const auto pids = left_behind();
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(running(pids.front()));
    EXPECT_TRUE(gone(pids.back())) << "the group's member was left running";
}

// With the host checks on, whatever the tool started and is still running
// once it has exited fails the case, named, whichever group or session it
// moved to: the host would leave it running beside itself, and the checks
// would read a home it may still be changing. Each is stopped, the home
// goes.
TEST_F(Containment, WithHostChecksWhatTheToolLeftRunningFailsTheCase) {
    const char* const modes[] = {
        "setsid_daemon",   "setpgid_child", "double_fork", "setsid_writes_home", "daemon_rewrites_sentinel",
        "lingers_in_group"};
    if (!PLATFORM_LINUX_CALLS) GTEST_SKIP() << "on the portable path nothing tells what the tool left running";
    for (const std::string mode : modes) {
        SCOPED_TRACE(mode);
        const auto run = platform::process::run(program(mode, {{"PRIMER_HOST_CHECKS", "1"}}));
        ASSERT_TRUE(run) << run.error().os.render();
        const std::string& out = run.value().out;
        const auto pids = left_behind();
        ASSERT_FALSE(pids.empty()) << "the stand-in left nothing behind";
        EXPECT_NE(out.find("test " + case_name + " ... FAILED\n"), std::string::npos) << out;
        // The one process still running: a daemon's short-lived middle,
        // logged in a race with its child, is not.
        const auto message = [&](pid_t pid) {
            return "\na process started by `rook hook-check` was still running after the tool exited with "
                   "ExitStatus(ExitStatus(0)): pid " +
                   std::to_string(pid) + " (" + stand_in_command() +
                   "), which was stopped; the agent host would have left it running beside itself\n";
        };
        EXPECT_EQ(std::count_if(pids.begin(), pids.end(),
                                [&](pid_t pid) { return out.find(message(pid)) != std::string::npos; }),
                  1)
            << out;
        EXPECT_EQ(run.value().status.exit_code(), 101) << out;
        for (const pid_t pid : pids) EXPECT_TRUE(gone(pid)) << "left running or unreaped: " << pid;
        clean_up();
        EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
    }
}

}  // namespace
