/*
 * Checks support::run_hook_check against a recorder program that stands in for the tool, acts as
 * RECORDER_MODE tells it and reports what it received. The HookCheck fixture points the tool path
 * at the recorder; its tests start it through run and compare the returned status and bytes with
 * values built here. The child inherits this process's environment, so tests change variables
 * through ScopedEnv, which puts them back. The tests outside the fixture start no child and cover
 * the lookup beside an executable and the wording of failures.
 */
#include "hook_check.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/failure.hpp"
#include "platform/fs.hpp"
#include "scoped_env.hpp"
#include "temp_tree.hpp"
#include "tool_location.hpp"

namespace {

using namespace std::string_literals;
using platform::process::WaitStatus;
using runner_test::ScopedEnv;
using runner_test::TempTree;
using support::EnvPairs;
using support::HookOutput;

const std::filesystem::path recorder = RECORDER_PATH;
// Only ever passed on as text; the recorder never touches it.
const std::filesystem::path home = "/nonexistent/runner home";

// Gives the message of the harness::Failure that body throws. If body returns normally, the test
// is marked as failed and the result is empty; other exception types pass through.
template <class Body>
std::string failure_message(Body body) {
    try {
        body();
    } catch (const harness::Failure& failure) {
        return failure.message;
    }
    ADD_FAILURE() << "the call did not fail";
    return {};
}

// NUL ends each part rather than separating parts, so b NUL NUL c NUL gives "b", "" and "c", and
// empty input gives no parts. Bytes after the last NUL are reported as a failure and left out of
// the result.
std::vector<std::string> split_nul(const std::string& bytes) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "output does not end in NUL";
    return parts;
}

// Must match the recorder's pattern().
std::string pattern(std::size_t size, unsigned salt) {
    std::string bytes(size, '\0');
    // With salt 1, positions 0, 1 and 2 give 1, 132 and 7 (263 & 0xFF). The product alone repeats
    // every 256 bytes; at / 4093 shifts it by one every 4093 bytes, so the long streams have no
    // such short period.
    for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>((at * 131 + at / 4093 + salt) & 0xFF);
    return bytes;
}

class HookCheck : public ::testing::Test {
protected:
    void SetUp() override {
        env.set(std::string(support::TOOL_PATH_VARIABLE), recorder.native());
        // A runner variable left over from the surrounding environment would put its own words in
        // front of the tool and change what gets executed.
        env.remove("BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER");
    }

    HookOutput run(const std::string& mode, std::string_view payload = "", EnvPairs extra = {}) {
        // The mode goes in front so that the order of the test's own pairs is kept after it; the
        // last pair for a name wins.
        extra.insert(extra.begin(), {"RECORDER_MODE", mode});
        return support::run_hook_check(home, payload, extra);
    }

    ScopedEnv env;
};

// The working directory belongs to the whole process, so the destructor puts it back even when the
// test leaves early.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST_F(HookCheck, CommandLineIsTheToolWithHookCheckOrTheRunnerWords) {
    const std::string tool = recorder.native();
    struct Case {
        std::string name;
        std::optional<std::string> runner;
        std::vector<std::string> argv;
    };
    // In the second case the runner's first word is the recorder itself, so it is what runs, and
    // the tool path and hook-check follow as arguments. The two spaces between b and c must yield
    // an empty argument, not be merged. The third value is not valid UTF-8.
    const Case cases[] = {
        {"no runner", std::nullopt, {tool, "hook-check"}},
        {"runner split at single spaces", tool + " b  c", {tool, "b", "", "c", tool, "hook-check"}},
        {"runner that is not text is ignored", "\xff runner", {tool, "hook-check"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so a case's runner is gone before the next case starts.
        ScopedEnv local;
        if (c.runner) local.set("BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", *c.runner);
        const auto output = run("argv");
        EXPECT_EQ(split_nul(output.stdout_bytes), c.argv);
        EXPECT_EQ(output.stderr_bytes, "");
    }
}

TEST_F(HookCheck, BareToolNameRunsTheCheckedFileNotOneOnPath) {
    // A bare name is looked up in the working directory here, and PATH leads nowhere, so a PATH
    // search could not find it. The expected "./" matters because exec functions that search PATH
    // do so only for names without a slash.
    WorkingDirectory in_tool_dir(recorder.parent_path());
    ScopedEnv local;
    local.set(std::string(support::TOOL_PATH_VARIABLE), recorder.filename().native());
    local.set("PATH", "/nonexistent");
    const auto output = run("argv");
    EXPECT_EQ(split_nul(output.stdout_bytes),
              (std::vector<std::string>{"./" + recorder.filename().native(), "hook-check"}));
}

TEST_F(HookCheck, PayloadArrivesByteForByteFollowedByEndOfInput) {
    // The s suffix on the third payload keeps the bytes after its NUL; a plain literal would be
    // cut there.
    const std::string payloads[] = {
        R"({"session_id":"sess-perchless"})",
        "",
        "{\"a\":\"\xc3\xa9\"}\r\n\0\xff tail"s,
        // Larger than any pipe buffer while the tool echoes it on both streams
        // at once: only concurrent feeding and draining gets through this.
        pattern(16 << 20, 3),
    };
    for (const auto& payload : payloads) {
        SCOPED_TRACE("payload of " + std::to_string(payload.size()) + " bytes");
        const auto output = run("echo", payload);
        EXPECT_TRUE(output.status.success()) << output.status.render();
        // EXPECT_EQ would print both strings on a mismatch, which can be 16 MiB each.
        EXPECT_TRUE(output.stdout_bytes == payload);
        EXPECT_TRUE(output.stderr_bytes == payload);
    }
}

TEST_F(HookCheck, ToolEnvironmentIsInheritedWithTheFixedChangesAndExtraPairsApplied) {
    env.set("HOME", "/elsewhere");
    env.set("MAV_HOME", "/other");
    env.set("MAV_OVERRIDE_PKG_VERSION", "1.0.0");
    // Set in the parent first, since otherwise their absence in the child would prove nothing.
    for (const char* removed : {"ROOK_ECHO_COMMUNE", "ROOK_SESSION_ID", "ROOK_HANDOFF_CHILD", "ROOK_SKIP_RESUME"})
        env.set(removed, "set in parent");
    env.set("RUNNER_TEST_UNRELATED", "passed through");
    env.set("RUNNER_TEST_BYTES", "\xff\xfe");

    struct Case {
        std::string name;
        EnvPairs extra;
        std::map<std::string, std::optional<std::string>> expected;
    };
    const std::string h = home.native();
    // A nullopt means the child must not have the variable at all; an empty value would not do.
    const std::map<std::string, std::optional<std::string>> fixed = {
        {"MAV_HOME", h},
        {"CLAUDE_PLUGIN_ROOT", h},
        {"HOME", h},
        {"USERPROFILE", h},
        {"MAV_OVERRIDE_PKG_VERSION", "9.9.9"},
        {"MAV_TRAMPOLINE_GUARD", "1"},
        {"ROOK_ECHO_COMMUNE", std::nullopt},
        {"ROOK_SESSION_ID", std::nullopt},
        {"ROOK_HANDOFF_CHILD", std::nullopt},
        {"ROOK_SKIP_RESUME", std::nullopt},
        {"RUNNER_TEST_UNRELATED", "passed through"},
        {"RUNNER_TEST_BYTES", "\xff\xfe"},
    };
    // In the second case ROOK_ECHO_COMMUNE, which the fixed changes remove, comes back as "1", and
    // of the two guard pairs "second" replaces both "first" and the fixed "1".
    auto overridden = fixed;
    overridden["ROOK_ECHO_COMMUNE"] = "1";
    overridden["MAV_TRAMPOLINE_GUARD"] = "second";
    const Case cases[] = {
        {"no extra pairs", {}, fixed},
        {"extra pairs override removals and fixed values, the last one winning",
         {{"ROOK_ECHO_COMMUNE", "1"}, {"MAV_TRAMPOLINE_GUARD", "first"}, {"MAV_TRAMPOLINE_GUARD", "second"}},
         overridden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> seen;
        for (const auto& entry : split_nul(run("env", "", c.extra).stdout_bytes)) {
            const auto eq = entry.find('=');
            // The split is at the first '=', so values may contain more of them. emplace refuses a
            // name it already holds, which exposes duplicate entries that getenv would hide.
            EXPECT_TRUE(seen.emplace(entry.substr(0, eq), entry.substr(eq + 1)).second) << "twice: " << entry;
        }
        // Names outside the table, such as RECORDER_MODE, are not checked.
        for (const auto& [name, value] : c.expected) {
            const auto found = seen.find(name);
            if (value) {
                ASSERT_NE(found, seen.end()) << name;
                EXPECT_EQ(found->second, *value) << name;
            } else {
                EXPECT_EQ(found, seen.end()) << name;
            }
        }
    }
}

TEST_F(HookCheck, LargeOutputOnBothStreamsComesBackIntact) {
    // Must agree with RECORDER_MIB below: the recorder also shifts by 20, so both sides mean
    // 67108864 bytes.
    constexpr std::size_t size = 64 << 20;
    const auto output = run("flood", "", {{"RECORDER_MIB", "64"}});
    EXPECT_TRUE(output.status.success()) << output.status.render();
    ASSERT_EQ(output.stdout_bytes.size(), size);
    ASSERT_EQ(output.stderr_bytes.size(), size);
    // Salts 1 and 2 are the ones flood uses for stdout and stderr, so swapped or mixed streams do
    // not match.
    EXPECT_TRUE(output.stdout_bytes == pattern(size, 1));
    EXPECT_TRUE(output.stderr_bytes == pattern(size, 2));
}

TEST_F(HookCheck, InvalidUtf8OutputIsReturnedUnaltered) {
    const auto output = run("invalid-utf8");
    EXPECT_EQ(output.stdout_bytes, "\xff\xfe ok \xc3\x28 \xed\xa0\x80 \x80"s);
    // Four bytes with a NUL in the third place; without the s suffix only the first two would be
    // compared.
    EXPECT_EQ(output.stderr_bytes, "\xc0\xaf\0\xf5"s);
}

TEST_F(HookCheck, ToolThatStopsReadingStdinStillGivesItsOutput) {
    // 1 MiB exceeds the default Linux pipe capacity of 64 KiB, so the payload cannot all be
    // buffered before the tool stops reading. The resulting broken pipe must neither fail the run
    // nor lose output.
    const std::string payload = pattern(1 << 20, 5);
    struct Case {
        std::string mode;
        std::string stdout_bytes;
    };
    // Without RECORDER_MIB the recorder writes 1 MiB in close-stdin mode, hence the size of the
    // second expectation.
    const Case cases[] = {{"exit-early", "early"}, {"close-stdin", pattern(1 << 20, 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto output = run(c.mode, payload);
        EXPECT_TRUE(output.status.success()) << output.status.render();
        EXPECT_TRUE(output.stdout_bytes == c.stdout_bytes);
    }
}

TEST_F(HookCheck, NonSuccessStatusesAreResultsWithTheirRendering) {
    struct Case {
        std::string mode;
        WaitStatus::Kind kind;
        // The exit status for exited, the signal number for signaled.
        int code;
        std::string rendering;
    };
    const Case cases[] = {
        {"exit2", WaitStatus::Kind::exited, 2, "ExitStatus(ExitStatus(2))"},
        {"kill", WaitStatus::Kind::signaled, SIGKILL, "ExitStatus(ExitStatus(signal: 9 (SIGKILL)))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto output = run(c.mode, R"({"session_id":"s"})");
        EXPECT_EQ(output.status.kind, c.kind);
        EXPECT_EQ(output.status.code, c.code);
        EXPECT_FALSE(output.status.success());
        EXPECT_EQ(output.status.render(), c.rendering);
        EXPECT_EQ(output.stdout_bytes, "");
        EXPECT_EQ(output.stderr_bytes, "");
    }
}

TEST_F(HookCheck, ToolGetsOnlyTheStandardStreamsAndDefaultSignals) {
    const int leaky = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
    ASSERT_GE(leaky, 0);
    // A child inherits the signal mask of the thread that starts it, so without a reset the
    // recorder would count SIGUSR1 as blocked.
    sigset_t usr1, previous;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previous);

    // Both runs must happen while leaky is open and SIGUSR1 is blocked; the results are compared
    // only after both are undone.
    const auto fds = run("fds").stdout_bytes;
    const auto signals = run("signals").stdout_bytes;

    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(leaky);
    EXPECT_EQ(fds, "0\n1\n2\n");
    EXPECT_EQ(signals, "default 0");
}

TEST_F(HookCheck, MissingOrUnusableToolFailsWithTheLookupError) {
    TempTree tree;
    // The link exists but its target does not, so a lookup that does not follow links would
    // wrongly accept it.
    ASSERT_EQ(::symlink((tree / "gone").c_str(), (tree / "dangling").c_str()), 0);
    const std::string prefix = "rook binary must be built: LookupError { cause: Some(NotFoundError { path: ";
    const std::string t = tree.path().native();
    // Each second string is the path as the message shows it, in quotes with inner quotes and
    // backslashes escaped. The second case is a directory: existing is not enough to be accepted
    // as the tool.
    const std::pair<std::string, std::string> cases[] = {
        {t + "/missing", "\"" + t + "/missing\""},
        {t, "\"" + t + "\""},
        {t + "/dangling", "\"" + t + "/dangling\""},
        {"", "\"\""},
        {t + "/a \"quoted\\\" name", "\"" + t + "/a \\\"quoted\\\\\\\" name\""},
    };
    for (const auto& [value, quoted] : cases) {
        SCOPED_TRACE(value);
        env.set(std::string(support::TOOL_PATH_VARIABLE), value);
        EXPECT_EQ(failure_message([&] { run("argv"); }), prefix + quoted + " }) }");
    }
}

TEST_F(HookCheck, UnsetToolPathExplainsWhatIsAvailable) {
    const auto self = platform::fs::executable_path();
    ASSERT_TRUE(self);
    // A rook in that place could be found without the variable, and the failure expected below
    // would not come.
    if (support::tool_beside(self.value())) GTEST_SKIP() << "a rook lies beside this test program";
    // Also drops the path that SetUp stored. The help text depends on which variables with this
    // prefix are set, so the first call needs none left and the second sees just the two set
    // below.
    env.remove_prefixed(std::string(support::TOOL_PATH_PREFIX));

    EXPECT_EQ(failure_message([&] { run("argv"); }),
              "`BUILD_EXE_rook` is unset\nhelp: if this is running within a unit test, move it to an integration "
              "test to gain access to `BUILD_EXE_rook`");

    env.set("BUILD_EXE_alpha", "/a");
    env.set("BUILD_EXE_beta", "/b");
    EXPECT_EQ(failure_message([&] { run("argv"); }),
              "`BUILD_EXE_rook` is unset\nhelp: available binary names are \"alpha\", \"beta\"");
}

TEST(ToolBeside, LooksInTheExecutablesDirectoryOrAboveDeps) {
    TempTree tree;
    // These helpers return an error when they fail, so a false result means success.
    for (const char* dir : {"deps", "bin", "plain", "empty"}) ASSERT_FALSE(platform::fs::make_private_dir(tree / dir));
    ASSERT_FALSE(platform::fs::write_file(tree / "rook", ""));
    ASSERT_FALSE(platform::fs::write_file(tree / "deps" / "rook", ""));   // never used: deps means the parent
    ASSERT_FALSE(platform::fs::make_private_dir(tree / "bin" / "rook"));  // anything there counts
    // A link to nothing still counts here, unlike a dangling tool path, which the lookup refuses.
    ASSERT_EQ(::symlink("nowhere", (tree / "plain" / "rook").c_str()), 0);

    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"deps", (tree / "rook").native()},
        {"bin", (tree / "bin" / "rook").native()},
        {"plain", (tree / "plain" / "rook").native()},
        {"empty", std::nullopt},
    };
    for (const auto& [dir, expected] : cases) {
        SCOPED_TRACE(dir);
        // primer_first_run is never created: only the directory part of the path matters. For
        // "empty" the rook one level up must not be found, since only deps refers to its parent.
        EXPECT_EQ(support::tool_beside((tree / dir / "primer_first_run").native()), expected);
    }
}

TEST_F(HookCheck, ToolThatCannotBeStartedFailsWithTheOsError) {
    TempTree tree;
    const auto not_executable = tree / "rook";
    ASSERT_FALSE(platform::fs::write_file(not_executable, "#!/bin/sh\nexit 0\n"));
    // Mode 0644 has no execute bit, so the file passes the lookup and fails only when it is
    // started, with EACCES (13).
    ASSERT_EQ(::chmod(not_executable.c_str(), 0644), 0);
    env.set(std::string(support::TOOL_PATH_VARIABLE), not_executable.native());
    EXPECT_EQ(failure_message([&] { run("argv"); }),
              "rook hook-check subprocess failed to spawn: OsError { code: 13, kind: PermissionDenied, message: "
              "\"Permission denied\" }");
}

TEST(RunnerFailureMessage, NamesTheStepThatFailed) {
    using Step = platform::process::RunError::Step;
    // start and wait share one wording, while read has its own. stopped leaves the OS error out of
    // the message although the error carries ECANCELED.
    const std::pair<platform::process::RunError, std::string> cases[] = {
        {{Step::start, {ENOENT}},
         "rook hook-check subprocess failed to spawn: OsError { code: 2, kind: NotFound, message: \"No such file or "
         "directory\" }"},
        {{Step::wait, {ECHILD}},
         "rook hook-check subprocess failed to spawn: OsError { code: 10, kind: Other, message: \"No child "
         "processes\" }"},
        {{Step::read, {EIO}},
         "rook hook-check output could not be read: OsError { code: 5, kind: Other, message: \"Input/output "
         "error\" }"},
        {{Step::stopped, {ECANCELED}}, "rook hook-check was stopped: the program is stopping its child processes"},
    };
    for (const auto& [error, message] : cases) EXPECT_EQ(support::runner_failure_message(error), message);
}

}  // namespace
