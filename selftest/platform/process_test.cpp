#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux_calls.hpp"
#include "scoped_env.hpp"
#include "scratch_dir.hpp"

namespace {

using platform::process::RunError;
using platform::process::SpawnRequest;
using platform::process::WaitStatus;
using Clock = std::chrono::steady_clock;

// Whether no process of `group` is left, waiting a generous while for the
// last ones to be reaped.
bool group_ended(pid_t group) {
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < give_up) {
        if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

SpawnRequest shell(const std::string& script) { return {"/bin/sh", {"-c", script}, {}, ""}; }

// Why a check of what leaves the child's group does not apply on the
// portable path.
constexpr const char* not_adopted =
    "on the portable path nothing that leaves the child's group is adopted (no child subreaper) or named (no /proc)";

TEST(Process, RequestsThatCannotBeStartedAreErrors) {
    struct Case {
        std::string name;
        SpawnRequest request;
        int code;
    };
    const Case cases[] = {
        {"missing program", {"/nonexistent/program", {}, {}, ""}, ENOENT},
        {"program not on PATH", {"platform-test-no-such-program", {}, {}, ""}, ENOENT},
        {"NUL in an argument", {"/bin/true", {std::string("a\0b", 3)}, {}, ""}, EINVAL},
        {"'=' in a variable name", {"/bin/true", {}, {{"A=B", "x"}}, ""}, EINVAL},
        {"empty variable name", {"/bin/true", {}, {{"", std::nullopt}}, ""}, EINVAL},
        {"NUL in a value", {"/bin/true", {}, {{"A", std::string("x\0y", 3)}}, ""}, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = platform::process::run(c.request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().step, RunError::Step::start);
        EXPECT_EQ(result.error().os.code, c.code);
    }
}

// The child's environment is this process's with the changes applied: a
// changed variable keeps its place, a removed one is gone, new ones follow in
// the order first named, and a later change to a name wins.
TEST(Process, ChildEnvironmentIsOursWithTheChangesInOrder) {
    selftest::ScopedEnv env;
    env.set("PLATFORM_TEST_FIRST", "1");
    env.set("PLATFORM_TEST_GONE", "2");
    env.set("PLATFORM_TEST_LAST", "3");
    env.set("PLATFORM_TEST_KEPT", "\xff kept as bytes");
    SpawnRequest request{"env", {"-0"}, {}, ""};
    request.env = {{"PLATFORM_TEST_NEW_B", "b"},         {"PLATFORM_TEST_LAST", "changed"},
                   {"PLATFORM_TEST_GONE", std::nullopt}, {"PLATFORM_TEST_NEW_A", "first"},
                   {"PLATFORM_TEST_NEW_A", "a"},         {"PLATFORM_TEST_UNSET", std::nullopt}};
    const auto result = platform::process::run(request);
    ASSERT_TRUE(result) << result.error().os.render();
    std::vector<std::string> ours;
    const std::string& out = result.value().out;
    for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
        if (out.compare(start, 14, "PLATFORM_TEST_") == 0) ours.push_back(out.substr(start, end - start));
    EXPECT_EQ(ours, (std::vector<std::string>{"PLATFORM_TEST_FIRST=1", "PLATFORM_TEST_LAST=changed",
                                              "PLATFORM_TEST_KEPT=\xff kept as bytes", "PLATFORM_TEST_NEW_B=b",
                                              "PLATFORM_TEST_NEW_A=a"}));
}

TEST(Process, ChildLeadsItsOwnGroupAndNothingOfItOutlivesTheRun) {
    // The stray closes its copies of the outputs, so the run ends normally.
    const auto result = platform::process::run(shell("sleep 60 >/dev/null 2>&1 & echo $$"));
    ASSERT_TRUE(result) << result.error().os.render();
    EXPECT_FALSE(result.value().output_left_open);
    EXPECT_EQ(result.value().status.code, 0);
    const pid_t group = std::stoi(result.value().out);
    EXPECT_NE(group, ::getpgrp());
    EXPECT_TRUE(group_ended(group));
}

TEST(Process, OutputHeldOpenAfterTheExitIsCutAndKept) {
    const auto started = Clock::now();
    const auto result = platform::process::run(shell("echo out; echo err >&2; sleep 60 & echo $$"));
    ASSERT_TRUE(result) << result.error().os.render();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));  // the stray's sleep is not waited for
    const auto& output = result.value();
    EXPECT_TRUE(output.output_left_open);
    EXPECT_EQ(output.status.kind, WaitStatus::Kind::exited);
    EXPECT_EQ(output.status.code, 0);
    EXPECT_EQ(output.err, "err\n");
    ASSERT_EQ(output.out.rfind("out\n", 0), 0u) << output.out;
    EXPECT_TRUE(group_ended(std::stoi(output.out.substr(4))));
}

// Whether `pid` is running, not a zombie.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Whether no process, not even a zombie, is left at `pid`, waiting a
// generous while.
bool gone(pid_t pid) {
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < give_up) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The last line a child printed, as a pid.
pid_t last_pid(const std::string& out) {
    const auto end = out.find_last_not_of('\n');
    const auto start = out.rfind('\n', end);
    return std::stoi(out.substr(start == std::string::npos ? 0 : start + 1));
}

// A script that starts `command` in the background, in a session of its own,
// waits until it has moved there (or the group kill would take it along) and
// prints its pid. `setsid` in a job of a shell without job control needs no
// fork: $! is the process that moves.
std::string moved_away(const std::string& command) {
    return "setsid " + command + " & until [ \"$(cut -d' ' -f6 /proc/$!/stat)\" = $! ]; do sleep 0.01; done; echo $!";
}

// What a child leaves in another session goes with it, holding the output
// (named, and stopped) or not.
TEST(Process, WhatLeftTheGroupIsStoppedAndAHolderNamed) {
    if (!PLATFORM_LINUX_CALLS) GTEST_SKIP() << not_adopted;
    struct Case {
        std::string name;
        std::string script;
        bool holds;
    };
    const Case cases[] = {
        {"daemon with its output closed", moved_away("sleep 60 >/dev/null 2>&1"), false},
        {"daemon holding the output", moved_away("sleep 60"), true},
        {"grandchild of a daemon", moved_away("sh -c 'sleep 60 & wait' >/dev/null 2>&1"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = platform::process::run(shell(c.script));
        ASSERT_TRUE(result) << result.error().os.render();
        const auto& output = result.value();
        const pid_t daemon = last_pid(output.out);
        EXPECT_EQ(output.output_left_open, c.holds);
        if (c.holds) {
            ASSERT_EQ(output.holders.size(), 1u);
            EXPECT_EQ(output.holders[0].pid, daemon);
            EXPECT_EQ(output.holders[0].command, "sleep");
            EXPECT_TRUE(output.holders[0].stopped);
        } else {
            EXPECT_TRUE(output.holders.empty());
        }
        EXPECT_TRUE(gone(-daemon)) << "its session's group is left";
    }
}

TEST(Process, UnderGroupContainmentOnlyTheGroupIsStoppedAndWhatLeftItIsReapedOnceEnded) {
    SpawnRequest in_group = shell("sleep 60 & echo $!");
    in_group.contain = platform::process::Containment::group;
    const auto held = platform::process::run(in_group);
    ASSERT_TRUE(held) << held.error().os.render();
    if (PLATFORM_LINUX_CALLS) {
        EXPECT_TRUE(held.value().output_left_open);
        ASSERT_EQ(held.value().holders.size(), 1u);
        EXPECT_TRUE(held.value().holders[0].stopped);
    } else {
        // Without /proc a member holding the output cannot be told from a
        // runner's helper that left the group: the output is cut either way.
        EXPECT_FALSE(held.value().output_left_open);
        EXPECT_TRUE(held.value().holders.empty());
    }
    EXPECT_TRUE(gone(last_pid(held.value().out)));

    // Holds the output, outside the group, until told to end: cut once the
    // group is empty (on the portable path, once the grace has passed).
    const selftest::ScratchDir scratch;
    const std::string end_now = (scratch / "end").native();
    SpawnRequest left = shell(moved_away("sh -c 'until [ -e " + end_now + " ]; do sleep 0.02; done'"));
    left.contain = platform::process::Containment::group;
    const auto cut = platform::process::run(left);
    ASSERT_TRUE(cut) << cut.error().os.render();
    EXPECT_FALSE(cut.value().output_left_open);
    const pid_t helper = last_pid(cut.value().out);
    EXPECT_TRUE(running(helper));
    // Once it has ended, adopted here, the next run's sweep reaps it.
    std::ofstream(end_now).put('x');
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (running(helper) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(running(helper));
    if (!PLATFORM_LINUX_CALLS) GTEST_SKIP() << not_adopted << ": reaping the helper is init's business";
    ASSERT_TRUE(platform::process::run(shell("true")));
    EXPECT_EQ(::kill(helper, 0), -1);
}

// An adopted process may be another run's while one is going on.
TEST(Process, NothingAdoptedIsStoppedWhileAnotherRunGoesOn) {
    if (!PLATFORM_LINUX_CALLS) GTEST_SKIP() << not_adopted;
    auto other = platform::process::start(shell("exec sleep 60"));
    ASSERT_TRUE(other) << other.error().os.render();
    const auto result = platform::process::run(shell(moved_away("sleep 60 >/dev/null 2>&1")));
    ASSERT_TRUE(result) << result.error().os.render();
    const pid_t daemon = last_pid(result.value().out);
    EXPECT_TRUE(running(daemon));
    other.value().stop();
    ASSERT_TRUE(other.value().finish());
    EXPECT_TRUE(gone(daemon));
}

TEST(Process, StoppedChildReportsTheKill) {
    auto started = platform::process::start(shell("echo $$; exec sleep 60"));
    ASSERT_TRUE(started) << started.error().os.render();
    started.value().stop();
    const auto result = started.value().finish();
    ASSERT_TRUE(result) << result.error().os.render();
    EXPECT_EQ(result.value().status.kind, WaitStatus::Kind::signaled);
    EXPECT_EQ(result.value().status.code, SIGKILL);
}

// The limit stops the child with what it started, and leaves a child that
// ends in time alone.
TEST(Process, TimeLimitStopsTheGroupOfAChildStillRunning) {
    SpawnRequest request = shell("sleep 60 & exec sleep 60");
    request.time_limit = std::chrono::milliseconds(100);
    auto started = platform::process::start(request);
    ASSERT_TRUE(started) << started.error().os.render();
    const pid_t group = started.value().pid();
    const auto result = started.value().finish();
    ASSERT_TRUE(result) << result.error().os.render();
    EXPECT_TRUE(result.value().time_limit_reached);
    EXPECT_FALSE(result.value().output_left_open);
    EXPECT_EQ(result.value().status.kind, WaitStatus::Kind::signaled);
    EXPECT_EQ(result.value().status.code, SIGKILL);
    EXPECT_TRUE(group_ended(group));

    request = shell("echo done");
    request.time_limit = std::chrono::seconds(60);
    const auto in_time = platform::process::run(request);
    ASSERT_TRUE(in_time) << in_time.error().os.render();
    EXPECT_FALSE(in_time.value().time_limit_reached);
    EXPECT_EQ(in_time.value().status.code, 0);
    EXPECT_EQ(in_time.value().out, "done\n");
}

// A child that writes stdout without end is stopped with what it started
// once the cap is passed; one that floods stderr runs to its end, and of its
// stderr the two ends are kept. Either way both streams are drained, so
// neither blocks the other.
TEST(Process, StdoutPastTheCapStopsTheGroupAndStderrKeepsItsEnds) {
    SpawnRequest request = shell("sleep 60 & yes stdout & yes stderr >&2");
    request.keep_at_most = 1000;
    auto started = platform::process::start(request);
    ASSERT_TRUE(started) << started.error().os.render();
    const pid_t group = started.value().pid();
    const auto flood = started.value().finish();
    ASSERT_TRUE(flood) << flood.error().os.render();
    EXPECT_TRUE(flood.value().out_over_cap);
    EXPECT_EQ(flood.value().out.size(), 1000u);
    EXPECT_EQ(flood.value().out.substr(0, 14), "stdout\nstdout\n");
    EXPECT_LE(flood.value().err.size(), 1000u);
    EXPECT_EQ(flood.value().status.kind, WaitStatus::Kind::signaled);
    EXPECT_TRUE(group_ended(group));

    request = shell(
        "head -c 2000000 /dev/zero | tr '\\0' a >&2; printf 'middle' >&2; head -c 3000000 /dev/zero | tr '\\0' b >&2;"
        "printf 'end\\n' >&2; echo done");
    request.keep_at_most = 1000;
    const auto loud = platform::process::run(request);
    ASSERT_TRUE(loud) << loud.error().os.render();
    EXPECT_FALSE(loud.value().out_over_cap);
    EXPECT_TRUE(loud.value().status.success()) << loud.value().status.render();
    EXPECT_EQ(loud.value().err, std::string(500, 'a') + std::string(496, 'b') + "end\n");
    EXPECT_EQ(loud.value().err_left_out.at, 500u);
    EXPECT_EQ(loud.value().err_left_out.bytes, 5'000'010u - 1000u);
    EXPECT_EQ(loud.value().out, "done\n");
}

// Up to the cap nothing is left out, and a stream of exactly the cap's size
// is not over it.
TEST(Process, OutputUpToTheCapIsKeptWhole) {
    SpawnRequest request = shell("printf 0123456789; printf abcdefghij >&2");
    request.keep_at_most = 10;
    const auto result = platform::process::run(request);
    ASSERT_TRUE(result) << result.error().os.render();
    EXPECT_FALSE(result.value().out_over_cap);
    EXPECT_EQ(result.value().out, "0123456789");
    EXPECT_EQ(result.value().err, "abcdefghij");
    EXPECT_EQ(result.value().err_left_out.bytes, 0u);
    EXPECT_TRUE(result.value().status.success());
}

TEST(Process, ChildWithInheritedStreamsSharesThisProcesssOwn) {
    const std::string ours = "/proc/" + std::to_string(::getpid()) + "/fd/";
    SpawnRequest request = shell("for fd in 0 1 2; do [ ! -e " + ours + "$fd ] || [ /proc/self/fd/$fd -ef " + ours +
                                 "$fd ] || exit 1; done");
    request.inherit_streams = true;
    const auto result = platform::process::run(request);
    ASSERT_TRUE(result) << result.error().os.render();
    EXPECT_EQ(result.value().status.exit_code(), 0);
    EXPECT_EQ(result.value().out, "");
    EXPECT_EQ(result.value().err, "");

    // There is no pipe to feed.
    request.stdin_bytes = "input";
    const auto refused = platform::process::run(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().step, RunError::Step::start);
    EXPECT_EQ(refused.error().os.code, EINVAL);
}

TEST(Process, StopScopeStopsRunningChildrenAndRefusesNewOnesWhileItLasts) {
    auto started = platform::process::start(shell("sleep 60"));
    ASSERT_TRUE(started) << started.error().os.render();
    std::optional<platform::Result<platform::process::ChildOutput, RunError>> finished;
    std::thread waiter([&] { finished.emplace(started.value().finish()); });
    {
        const platform::process::StopScope stopping;
        waiter.join();
        ASSERT_FALSE(*finished);
        EXPECT_EQ(finished->error().step, RunError::Step::stopped);

        const auto refused = platform::process::run(shell("true"));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().step, RunError::Step::stopped);
    }
    const auto after = platform::process::run(shell("true"));
    ASSERT_TRUE(after) << after.error().os.render();
    EXPECT_EQ(after.value().status.code, 0);
}

#if defined(__GLIBC__)
// Every signal is named as the C library names it, also where the rendering
// keeps a table of its own.
TEST(WaitStatus, SignalsAreNamedAsTheSystemNamesThem) {
    for (int signal = 1; signal < NSIG; ++signal) {
        SCOPED_TRACE(signal);
        const char* abbrev = ::sigabbrev_np(signal);
        const std::string name = abbrev != nullptr ? std::string(" (SIG") + abbrev + ")" : "";
        EXPECT_EQ((WaitStatus{WaitStatus::Kind::signaled, signal}).render(),
                  "ExitStatus(ExitStatus(signal: " + std::to_string(signal) + name + "))");
    }
}
#endif

TEST(WaitStatus, RenderingExitCodesAndSignals) {
    using Kind = WaitStatus::Kind;
    const std::pair<WaitStatus, std::string> cases[] = {
        {{Kind::exited, 0}, "ExitStatus(ExitStatus(0))"},
        {{Kind::exited, 1}, "ExitStatus(ExitStatus(1))"},
        {{Kind::exited, 255}, "ExitStatus(ExitStatus(255))"},
        {{Kind::signaled, SIGTERM}, "ExitStatus(ExitStatus(signal: 15 (SIGTERM)))"},
        {{Kind::signaled, SIGRTMIN + 1}, "ExitStatus(ExitStatus(signal: " + std::to_string(SIGRTMIN + 1) + "))"},
    };
    for (const auto& [status, rendering] : cases) EXPECT_EQ(status.render(), rendering);
    EXPECT_TRUE((WaitStatus{Kind::exited, 0}).success());
    EXPECT_FALSE((WaitStatus{Kind::signaled, 0}).success());
    EXPECT_EQ((WaitStatus{Kind::exited, 3}).exit_code(), 3);
    EXPECT_EQ((WaitStatus{Kind::signaled, 3}).exit_code(), std::nullopt);
}

}  // namespace
