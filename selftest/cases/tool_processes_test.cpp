// The built test program against a stand-in tool that leaves a process
// holding its output, sleeps while the program is told to stop, or leaves
// its own process group: the program stops the tool by its pid and its
// process group, ends the cases and then itself, and leaves nothing behind;
// and what the program's parent had started before it became the program is
// left alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "case_names.hpp"
#include "fixtures/host_checks.hpp"
#include "platform/linux_calls.hpp"
#include "platform/process.hpp"
#include "scratch_dir.hpp"
#include "stand_in_program.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using platform::process::WaitStatus;

// How long the stand-in sleeps: a run that waited for it cannot pass for one
// that stopped it.
constexpr int tool_sleep_ms = 60'000;
constexpr auto well_before_the_sleep_ends = std::chrono::milliseconds(tool_sleep_ms / 2);
// Hang guards, generous for a loaded machine.
constexpr auto group_end_guard = std::chrono::seconds(10);
constexpr auto tool_start_guard = std::chrono::seconds(30);

struct ToolRun {
    pid_t pid = 0;
    pid_t group = 0;
};

// Whether no process of `group` is left, waiting a while for the last ones
// to be reaped.
bool group_ended(pid_t group) {
    const auto give_up = Clock::now() + group_end_guard;
    while (Clock::now() < give_up) {
        if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A signal that the test process ignores would be ignored by the program too
// (as under nohup, or in a background job): for the start, the three are at
// their defaults, but `ignored` (if not 0), which is ignored as under nohup.
class StopSignalsAtDefault {
public:
    explicit StopSignalsAtDefault(int ignored = 0) {
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (std::size_t i = 0; i < std::size(signals_); ++i) ::sigaction(signals_[i], &defaults, &previous_[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (ignored != 0) ::sigaction(ignored, &ignore, nullptr);
    }
    ~StopSignalsAtDefault() {
        for (std::size_t i = 0; i < std::size(signals_); ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
    }

private:
    const int signals_[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[3] = {};
};

class ToolProcesses : public ::testing::Test {
protected:
    platform::process::SpawnRequest program(const std::string& mode, std::vector<std::string> args,
                                            std::vector<platform::process::EnvChange> env = {}) const {
        std::vector<platform::process::EnvChange> pinned = {
            {"FAKE_ROOK_SLEEP_MS", std::to_string(tool_sleep_ms)},
            {"FAKE_ROOK_GROUPS", groups_.path().string()},
        };
        pinned.insert(pinned.end(), env.begin(), env.end());
        return selftest::stand_in_program(mode, std::move(args), tmpdir_.path(), std::move(pinned));
    }

    // The program, started with the stop signals at their defaults but
    // `ignored`, once its first tool run has begun.
    platform::process::Child start_until_tool_runs(const std::string& mode, std::vector<std::string> args,
                                                   std::vector<platform::process::EnvChange> env = {},
                                                   int ignored = 0) const {
        return start_until_tool_runs(program(mode, std::move(args), std::move(env)), ignored);
    }

    platform::process::Child start_until_tool_runs(platform::process::SpawnRequest request, int ignored = 0) const {
        auto started = [&] {
            const StopSignalsAtDefault defaults(ignored);
            return platform::process::start(std::move(request));
        }();
        if (!started) throw std::runtime_error("cannot start the program: " + started.error().os.render());
        const auto give_up = Clock::now() + tool_start_guard;
        while (tool_runs().empty() && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (tool_runs().empty()) throw std::runtime_error("the tool never started");
        return std::move(started.value());
    }

    // Every tool run so far, as the stand-in recorded it.
    std::vector<ToolRun> tool_runs() const {
        std::vector<ToolRun> runs;
        for (const auto& entry : std::filesystem::directory_iterator(groups_.path())) {
            const std::string name = entry.path().filename().string();
            ToolRun run;
            if (std::from_chars(name.data(), name.data() + name.size(), run.pid).ec != std::errc{}) continue;
            std::ifstream in(entry.path());
            in >> run.group;
            if (run.group != 0) runs.push_back(run);
        }
        return runs;
    }

    void expect_tool_groups_ended() const {
        const auto runs = tool_runs();
        EXPECT_FALSE(runs.empty()) << "the tool never ran";
        for (const auto& run : runs) {
            EXPECT_EQ(run.group, run.pid) << "the tool does not lead a process group of its own";
            EXPECT_TRUE(run.group == run.pid && group_ended(run.group)) << "left running: group " << run.group;
        }
    }

    // Kills what the stand-in recorded and starts a fresh record.
    void forget_tool_runs() const {
        for (const auto& run : tool_runs()) ::kill(run.group == run.pid ? -run.group : run.pid, SIGKILL);
        for (const auto& entry : std::filesystem::directory_iterator(groups_.path()))
            std::filesystem::remove(entry.path());
    }

    void TearDown() override {
        // Nothing may outlive the test, even when a check above failed.
        for (const auto& run : tool_runs()) ::kill(run.group == run.pid ? -run.group : run.pid, SIGKILL);
        EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
    }

    selftest::ScratchDir tmpdir_;
    selftest::ScratchDir groups_;
};

TEST_F(ToolProcesses, OutputHeldOpenAfterTheToolExitedFailsTheCaseAndStopsTheGroup) {
    const auto started = Clock::now();
    const auto run = platform::process::run(program("leaves_output_open", {"first_install_emits"}));
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_LT(Clock::now() - started, well_before_the_sleep_ends);

    const std::string& out = run.value().out;
    EXPECT_NE(out.find("test " + selftest::F + " ... FAILED\n"), std::string::npos) << out;
    // What was read before the cut, the stray's words included, is kept.
    const std::string opening =
        "\na process started by `rook hook-check` kept its output open after the tool exited with "
        "ExitStatus(ExitStatus(0)); 500 ms later ";
    const auto at = out.find(opening);
    ASSERT_NE(at, std::string::npos) << out;
    // The stray is a fork of the stand-in, in its group. Without /proc
    // nobody can say who held the output.
    const std::string held = PLATFORM_LINUX_CALLS ? "it was held by pid " : "no process holding it could be found";
    EXPECT_EQ(out.compare(at + opening.size(), held.size(), held), 0) << out;
    const std::string rest = PLATFORM_LINUX_CALLS ? " (cases_fake_rook), which was stopped" : "; it was cut there";
    EXPECT_NE(out.find(rest + "; stdout=tool output\n stderr=stray output\n\n", at), std::string::npos) << out;
    EXPECT_EQ(run.value().status.code, 101);
    expect_tool_groups_ended();
}

TEST_F(ToolProcesses, FailFastStopsTheToolOfAnAbandonedCaseAndEndsPromptly) {
    const auto started = Clock::now();
    const auto run = platform::process::run(program("fails_first_then_sleeps",
                                                    {"-Z", "unstable-options", "--fail-fast", "--test-threads", "2"},
                                                    {{"HARNESS_UNSTABLE", "1"}}));
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_LT(Clock::now() - started, well_before_the_sleep_ends);

    const std::string& out = run.value().out;
    EXPECT_NE(out.find("\ntest result: FAILED. 0 passed; 1 failed; "), std::string::npos) << out;
    EXPECT_EQ(run.value().status.code, 101);
    expect_tool_groups_ended();
}

class StopSignal : public ToolProcesses, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, StopsTheToolRemovesTheHomesAndEndsTheProgramByTheSignal) {
    const int signal = GetParam();
    auto child = start_until_tool_runs("slow", {"--test-threads", "2"});
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(child.pid(), signal), 0);

    const auto run = child.finish();
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_LT(Clock::now() - sent, well_before_the_sleep_ends);
    EXPECT_EQ(run.value().status.kind, WaitStatus::Kind::signaled) << "exit code " << run.value().status.code;
    EXPECT_EQ(run.value().status.code, signal);
    expect_tool_groups_ended();
}

INSTANTIATE_TEST_SUITE_P(ToolProcesses, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(::sigabbrev_np(info.param));
                         });

// A timeout sends its signal to the program and then to the program's group:
// the same signal twice, microseconds apart. The second copy must not cut
// the cleanup that the first one began. The stress target runs many more
// rounds (STRESS_SIGNAL_ROUNDS).
TEST_F(ToolProcesses, RepeatedStopSignalStillStopsTheToolsAndRemovesTheHomes) {
    const char* const rounds_setting = std::getenv("STRESS_SIGNAL_ROUNDS");
    const int rounds = rounds_setting != nullptr ? std::atoi(rounds_setting) : 30;
    const std::chrono::microseconds gaps[] = {std::chrono::microseconds(0), std::chrono::microseconds(0),
                                              std::chrono::microseconds(200), std::chrono::microseconds(1000),
                                              std::chrono::microseconds(3000)};
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        const int signal = signals[round % std::size(signals)];
        const auto gap = gaps[round % std::size(gaps)];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + ::sigabbrev_np(signal) + " twice, " +
                     std::to_string(gap.count()) + " us apart");
        auto child = start_until_tool_runs("slow", {"--test-threads", "2"});
        ASSERT_EQ(::kill(child.pid(), signal), 0);
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
        ASSERT_EQ(::kill(-child.pid(), signal), 0);

        const auto run = child.finish();
        ASSERT_TRUE(run) << run.error().os.render();
        EXPECT_EQ(run.value().status.kind, WaitStatus::Kind::signaled) << "exit code " << run.value().status.code;
        EXPECT_EQ(run.value().status.code, signal);
        expect_tool_groups_ended();
        EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
        forget_tool_runs();
    }
}

// Under nohup the hang-up signal is ignored from the start: it stays so, and
// the run goes on to its end.
TEST_F(ToolProcesses, StopSignalIgnoredAtStartStaysIgnored) {
    auto child = start_until_tool_runs("slow", {"first_install_emits"}, {{"FAKE_ROOK_SLEEP_MS", "1000"}}, SIGHUP);
    ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
    const auto run = child.finish();
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_EQ(run.value().status.exit_code(), 0) << run.value().status.render();
    EXPECT_NE(run.value().out.find("\ntest result: ok. 1 passed; "), std::string::npos) << run.value().out;
}

// A tool that moves into the program's own process group (its session
// allows it) and ignores the termination signal: a kill of the tool's group
// misses it, one by its pid does not. Linux only: the portable path starts
// the tool the same way, but a group cannot be joined across sessions there
// either, so the row holds on both.
class ToolInTheProgramsGroup : public ToolProcesses {
protected:
    std::filesystem::path pid_log() const { return logs_.path() / "pids"; }

    std::vector<platform::process::EnvChange> logged(std::vector<platform::process::EnvChange> env = {}) const {
        env.push_back({"FAKE_ROOK_PIDS", pid_log().string()});
        return env;
    }

    // The tool's pid, once it has moved.
    pid_t moved_tool() const {
        const auto give_up = Clock::now() + tool_start_guard;
        for (;;) {
            std::ifstream in(pid_log());
            pid_t pid = 0;
            if (in >> pid) return pid;
            if (Clock::now() >= give_up) throw std::runtime_error("the tool never moved");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void TearDown() override {
        std::ifstream in(pid_log());
        for (pid_t pid = 0; in >> pid;) ::kill(pid, SIGKILL);
        ToolProcesses::TearDown();
    }

    selftest::ScratchDir logs_;
};

// Gone is no process at all: the program reaped it.
bool process_gone(pid_t pid) {
    const auto give_up = Clock::now() + group_end_guard;
    while (Clock::now() < give_up) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(ToolInTheProgramsGroup, TimeLimitStopsItAndSaysSo) {
    const auto started = Clock::now();
    const auto run =
        platform::process::run(program("joins_parent_group", {selftest::F, "--exact"},
                                       logged({{"PRIMER_HOST_CHECKS", "1"}, {"PRIMER_HOST_TIMEOUT", "1"}})));
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_LT(Clock::now() - started, well_before_the_sleep_ends);
    const std::string& out = run.value().out;
    EXPECT_NE(out.find("test " + selftest::F + " ... FAILED\n"), std::string::npos) << out;
    EXPECT_NE(out.find(fixtures::host_timeout_message(std::chrono::seconds(1))), std::string::npos) << out;
    EXPECT_EQ(run.value().status.code, 101);
    EXPECT_TRUE(process_gone(moved_tool()));
    EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
}

TEST_F(ToolInTheProgramsGroup, StopSignalStopsItAndEndsTheProgram) {
    auto child = start_until_tool_runs("joins_parent_group", {selftest::F, "--exact"}, logged());
    const pid_t tool = moved_tool();
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const auto run = child.finish();
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_LT(Clock::now() - sent, well_before_the_sleep_ends);
    EXPECT_EQ(run.value().status.render(), (WaitStatus{WaitStatus::Kind::signaled, SIGTERM}.render()));
    EXPECT_TRUE(process_gone(tool));
    EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
}

// The program started by a shell that `exec`s it after starting processes
// of its own: a log kept through a process substitution, a job sent to the
// background. Those are not the program's, however it ends.
class ParentsChildren : public ToolProcesses {
protected:
    // `script` runs in bash, which then becomes the program. Only the
    // program's group is stopped when it ends: the shell's children, which
    // this process adopts, must be found here afterwards.
    platform::process::SpawnRequest through_shell(const std::string& script,
                                                  platform::process::SpawnRequest program) const {
        program.args.insert(program.args.begin(), {"-c", script + "; exec \"$0\" \"$@\"", program.program});
        program.program = "/usr/bin/env";
        program.args.insert(program.args.begin(), "bash");
        program.env.push_back({"OWN", own_.path().string()});
        program.contain = platform::process::Containment::group;
        return program;
    }

    pid_t recorded(const std::string& name) const {
        std::ifstream in(own_.path() / name);
        pid_t pid = 0;
        in >> pid;
        return pid;
    }

    std::string log() const {
        std::ifstream in(own_.path() / "log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Still running: neither ended nor a zombie.
    static bool running(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
    }

    static pid_t parent_of(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        pid_t parent = 0;
        // After the name: the state, then the parent's pid.
        if (close != std::string::npos && close + 4 < text.size())
            std::from_chars(text.data() + close + 4, text.data() + text.size(), parent);
        return parent;
    }

    // How an adopted process ended, once it has; nothing if it runs on.
    static std::optional<WaitStatus> reaped(pid_t pid) {
        const auto give_up = Clock::now() + group_end_guard;
        while (Clock::now() < give_up) {
            int raw = 0;
            if (::waitpid(pid, &raw, WNOHANG) == pid)
                return WIFSIGNALED(raw) ? WaitStatus{WaitStatus::Kind::signaled, WTERMSIG(raw)}
                                        : WaitStatus{WaitStatus::Kind::exited, WEXITSTATUS(raw)};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // This process adopted it when the program ended.
    static void stop_and_reap(pid_t pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    void TearDown() override {
        for (const char* name : {"sleep", "tee"}) stop_and_reap(recorded(name));
        ToolProcesses::TearDown();
    }

    selftest::ScratchDir own_;
};

// The shell goes on only once the process it last started ($!) has a
// session of its own: until then it is still in the shell's group, which the
// end of this test's run kills, and a loaded machine may end the run first.
constexpr std::string_view in_own_session =
    "; until read -r _ _ _ _ _ session _ </proc/$!/stat && [ \"$session\" = $! ]; do "
    "[ -e /proc/$! ] || break; sleep 0.01; done";
const std::string background_sleep =
    "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! >\"$OWN/sleep\"" + std::string(in_own_session);
const std::string log_through_tee =
    "exec > >(setsid tee \"$OWN/log\" >/dev/null) 2>&1; echo $! >\"$OWN/tee\"" + std::string(in_own_session);

TEST_F(ParentsChildren, AreLeftRunningAndTheRunGoesOn) {
    struct Row {
        std::string name, script;
        std::string mode;
    };
    const Row rows[] = {
        {"log through tee", log_through_tee, "correct"},
        {"background job", background_sleep, "correct"},
        {"both, the case failing", log_through_tee + "; " + background_sleep, "exit_1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto run = platform::process::run(through_shell(row.script, program(row.mode, {selftest::F, "--exact"})));
        ASSERT_TRUE(run) << run.error().os.render();
        const bool passes = row.mode == "correct";
        EXPECT_EQ(run.value().status.render(), (WaitStatus{WaitStatus::Kind::exited, passes ? 0 : 101}.render()));
        const std::string verdict = "test " + selftest::F + " ... " + (passes ? "ok" : "FAILED") + "\n";
        if (const pid_t tee = recorded("tee")) {
            // The whole report, written by tee as it reads it.
            const auto give_up = Clock::now() + group_end_guard;
            while (log().find("\ntest result: ") == std::string::npos && Clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_NE(log().find(verdict), std::string::npos) << log();
            EXPECT_NE(log().find("\ntest result: "), std::string::npos) << log();
            ::waitpid(tee, nullptr, 0);  // it ends at the end of its input
        } else {
            EXPECT_NE(run.value().out.find(verdict), std::string::npos) << run.value().out;
        }
        if (const pid_t sleep = recorded("sleep")) {
            EXPECT_TRUE(running(sleep)) << "the background job was stopped";
        }
        for (const char* name : {"sleep", "tee", "log"}) {
            stop_and_reap(name == std::string("log") ? 0 : recorded(name));
            std::filesystem::remove(own_.path() / name);
        }
        EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
    }
}

// The program then runs as a child of the shell's process: a stop signal
// sent to the process the shell was reaches it, and the process the shell
// was ends by that signal too.
TEST_F(ParentsChildren, StopSignalReachesTheProgramWhichEndsByIt) {
    auto child = start_until_tool_runs(through_shell(background_sleep, program("slow", {"--test-threads", "2"})));
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const auto run = child.finish();
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_LT(Clock::now() - sent, well_before_the_sleep_ends);
    EXPECT_EQ(run.value().status.render(), (WaitStatus{WaitStatus::Kind::signaled, SIGTERM}.render()));
    expect_tool_groups_ended();
    EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
    EXPECT_TRUE(running(recorded("sleep"))) << "the background job was stopped";
}

// A runner that kills only the process it started (`timeout -s KILL`): the
// program, which that process started, is told by SIGTERM and ends as on a
// stop, its tools stopped and its homes removed.
TEST_F(ParentsChildren, KillOfTheFirstProcessStopsTheProgram) {
    if (!PLATFORM_LINUX_CALLS) GTEST_SKIP() << "only Linux starts the program as a child of a first process";
    auto child = start_until_tool_runs(through_shell(background_sleep, program("slow", {"--test-threads", "2"})));
    const pid_t the_program = parent_of(tool_runs().front().pid);
    ASSERT_GT(the_program, 0);
    ASSERT_NE(the_program, child.pid()) << "the program did not run as a child of the first process";

    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    // This process, a subreaper, adopts the program as the first ends; it is
    // waited for before the first's run is finished, whose end kills that
    // process group, the program's too.
    const auto program_status = reaped(the_program);
    const auto first = child.finish();
    ASSERT_TRUE(first) << first.error().os.render();
    EXPECT_EQ(first.value().status.render(), (WaitStatus{WaitStatus::Kind::signaled, SIGKILL}.render()));
    ASSERT_TRUE(program_status.has_value()) << "the program ran on after the first process was killed";
    EXPECT_EQ(program_status->render(), (WaitStatus{WaitStatus::Kind::signaled, SIGTERM}.render()));
    expect_tool_groups_ended();
    EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
    EXPECT_TRUE(running(recorded("sleep"))) << "the background job was stopped";
}

}  // namespace
