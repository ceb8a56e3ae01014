// The built test program against a stand-in tool that leaves a process
// holding its output, or sleeps while the program is told to stop: the
// program stops the tool's process group, ends the cases and then itself,
// and leaves nothing behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "case_names.hpp"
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
        auto started = [&] {
            const StopSignalsAtDefault defaults(ignored);
            return platform::process::start(program(mode, std::move(args), std::move(env)));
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

}  // namespace
