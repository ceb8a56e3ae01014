// The built program on this system, starting Windows tools through a real
// runner (Wine): the reference rook.exe passes every case, and the Windows
// stand-in fails the cases its mode breaks, with the messages it deserves.
// Under a runner only the tool's group is the tool's: the runner's own
// helpers leave it, hold the output for a while and end on their own; they
// must neither fail a case nor hold the program up. After each run nothing
// of the tool may be left, and no home. The runner, its prefix and the two
// tools come from the Windows build, which runs these tests one at a time in
// that prefix, booted before the first and stopped after the last
// (PRIMER_WINE_RUNNER, PRIMER_WINE_PREFIX, PRIMER_WINDOWS_ROOK,
// PRIMER_WINDOWS_FAKE_ROOK).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "platform/process.hpp"
#include "report_placeholders.hpp"
#include "scratch_dir.hpp"
#include "stand_in_modes.hpp"
#include "stand_in_program.hpp"

namespace {

using platform::process::EnvChange;

// A hang guard for one run of all the cases: generous for a loaded machine
// (a run takes seconds), and under the suite's limit for a test, so that a
// hang is told with what the program said until then.
constexpr std::chrono::seconds run_guard{90};

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a folder holds, as paths relative to it, one per line.
std::string contents(const std::filesystem::path& folder) {
    std::string listing;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        listing += "\n  " + entry->path().lexically_relative(folder).string();
    return listing;
}

struct WineProcess {
    std::string pid, command, command_line;
};

// The live processes whose environment names `prefix` as their Wine prefix.
std::vector<WineProcess> processes_of(const std::filesystem::path& prefix) {
    const std::string marker = "WINEPREFIX=" + prefix.string();
    std::vector<WineProcess> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (!std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
        std::string environment = read_whole(entry.path() / "environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        if (("\n" + environment).find("\n" + marker + "\n") == std::string::npos) continue;
        std::string command = read_whole(entry.path() / "comm");
        if (!command.empty() && command.back() == '\n') command.pop_back();
        std::string command_line = read_whole(entry.path() / "cmdline");
        std::replace(command_line.begin(), command_line.end(), '\0', ' ');
        found.push_back({pid, command, command_line});
    }
    return found;
}

// Wine's own server and services, which the runner starts and which end on
// their own: everything else is a process of the tool's.
bool wine_own(const WineProcess& process) {
    if (process.command.rfind("wineserver", 0) == 0) return true;
    std::string line = process.command_line;
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    return line.rfind("c:\\windows\\", 0) == 0;
}

// The prefix is shared with the tests before and after: any process of it
// that is not Wine's own, once a run is over, was left by that run.
// Wine's server keeps its socket in TMPDIR, so the tool runs of a test, all
// under the test's TMPDIR, have a server of their own. Left to itself, it
// ends with its services within a second of each tool run, about when the
// program starts the next one, which then either starts it anew (wineboot
// and the services, seconds of each run) or meets it shutting down, when it
// ends what is left with exit status 1. So each test keeps it up from before
// its first run to after its last, the services started by a program that
// holds nothing of a tool's.
class WineRunner : public ::testing::Test {
protected:
    static std::filesystem::path prefix() { return setting("PRIMER_WINE_PREFIX"); }

    static std::vector<EnvChange> wine_env() { return {{"WINEPREFIX", prefix().string()}, {"WINEDEBUG", "-all"}}; }

    // `program args` with the prefix and this test's TMPDIR, its streams on
    // /dev/null: what it leaves running must hold nothing of this process's.
    platform::process::WaitStatus wine_command(const std::string& program, std::vector<std::string> args,
                                               std::vector<EnvChange> extra = {}) {
        auto env = wine_env();
        for (auto& change : selftest::temp_dir_at(tmpdir_.path())) env.push_back(std::move(change));
        env.insert(env.end(), extra.begin(), extra.end());
        args.insert(args.begin(), {"-c", R"(exec "$0" "$@" </dev/null >/dev/null 2>&1)", program});
        platform::process::SpawnRequest request{
            .program = "sh", .args = std::move(args), .env = std::move(env), .stdin_bytes = ""};
        request.contain = platform::process::Containment::group;
        request.time_limit = run_guard;
        const auto run = platform::process::run(request);
        if (!run) throw std::runtime_error("cannot run " + program + ": " + run.error().os.render());
        return run.value().status;
    }

    void SetUp() override {
        const std::string server = setting("PRIMER_WINE_SERVER");
        ASSERT_EQ(wine_command(server, {"-p"}).render(), "ExitStatus(ExitStatus(0))") << "cannot start " << server;
        // Any Windows program brings up the services: this one sleeps 0 ms.
        ASSERT_EQ(wine_command(setting("PRIMER_WINE_RUNNER"), {setting("PRIMER_WINDOWS_FAKE_ROOK"), "sleep"},
                               {{"FAKE_ROOK_SLEEP_MS", "0"}})
                      .render(),
                  "ExitStatus(ExitStatus(0))")
            << "Wine did not start in " << prefix();
    }

    // The program run through the runner against `tool`, with the pins of
    // the stand-in tests, a temporary directory of this test's own and the
    // prefix of all.
    platform::process::ChildOutput run(const std::string& tool, const std::string& mode,
                                       std::vector<std::string> args = {}, std::vector<EnvChange> extra = {}) {
        auto env = wine_env();
        env.insert(env.end(), extra.begin(), extra.end());
        env.push_back({"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", setting("PRIMER_WINE_RUNNER")});
        env.push_back({"BUILD_EXE_rook", tool});
        auto request = selftest::stand_in_program(mode, std::move(args), tmpdir_.path(), std::move(env));
        request.time_limit = run_guard;
        const auto run = platform::process::run(request);
        if (!run) throw std::runtime_error("cannot run the program: " + run.error().os.render());
        EXPECT_FALSE(run.value().time_limit_reached);
        return run.value();
    }

    void TearDown() override {
        // Wine keeps its server's socket in a folder of TMPDIR; a home is a
        // ".tmp" folder of the program's.
        for (const auto& entry : std::filesystem::directory_iterator(tmpdir_.path()))
            EXPECT_NE(entry.path().filename().string().rfind(".tmp", 0), 0u)
                << "home left behind: " << entry.path() << " holding:" << contents(entry.path());
        for (const auto& process : processes_of(prefix()))
            EXPECT_TRUE(wine_own(process)) << "left running: " << process.pid << " " << process.command_line;
        // Ends the server with its services, before its folder in TMPDIR goes.
        const std::string server = setting("PRIMER_WINE_SERVER");
        wine_command(server, {"-k"});
        EXPECT_EQ(wine_command(server, {"-w"}).render(), "ExitStatus(ExitStatus(0))") << server << " -w";
    }

    selftest::ScratchDir tmpdir_;
};

// With the host checks on, each run's status, stdout and stderr are in the
// report of a case that fails: what Wine said, when a run goes wrong there.
TEST_F(WineRunner, WindowsRookPassesEveryCase) {
    const auto output = run(setting("PRIMER_WINDOWS_ROOK"), "", {}, {{"PRIMER_HOST_CHECKS", "1"}});
    const std::string passed =
        "\ntest result: ok. " + std::to_string(selftest::case_names.size()) + " passed; 0 failed; ";
    EXPECT_NE(output.out.find(passed), std::string::npos) << output.out;
    EXPECT_EQ(output.status.render(), "ExitStatus(ExitStatus(0))") << output.out << output.err;
}

// The runner hands back what the loader exits with: on this system the low
// eight bits of the Windows code (0xC0000005 for an access violation).
std::string crash_through_runner() { return "ExitStatus(ExitStatus(5))"; }

class WineRunnerStandIn : public WineRunner, public ::testing::WithParamInterface<selftest::StandInMode> {};

TEST_P(WineRunnerStandIn, ReportsEachCaseAsTheToolDeserves) {
    const auto& mode = GetParam();
    const auto output = run(setting("PRIMER_WINDOWS_FAKE_ROOK"), mode.name);
    EXPECT_EQ(selftest::with_placeholders(output.out), selftest::expected_report(mode));
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(output.status.render(),
              mode.failures.empty() ? "ExitStatus(ExitStatus(0))" : "ExitStatus(ExitStatus(101))");
}

std::vector<selftest::StandInMode> windows_modes() {
    std::vector<selftest::StandInMode> modes;
    for (auto& mode : selftest::stand_in_modes(crash_through_runner()))
        if (!mode.posix_only) modes.push_back(std::move(mode));
    return modes;
}

INSTANTIATE_TEST_SUITE_P(FakeRook, WineRunnerStandIn, ::testing::ValuesIn(windows_modes()),
                         [](const ::testing::TestParamInfo<selftest::StandInMode>& info) {
                             return test_name(info.param);
                         });

// A process the tool started stays in the tool's group: holding the output,
// it fails the case, named, and is stopped with the group.
TEST_F(WineRunner, OutputHeldByWhatTheToolStartedFailsTheCase) {
    const auto output = run(setting("PRIMER_WINDOWS_FAKE_ROOK"), "leaves_output_open", {selftest::F, "--exact"},
                            {{"FAKE_ROOK_SLEEP_MS", "60000"}});
    const std::regex held(
        "\na process started by `rook hook-check` kept its output open after the tool exited with "
        "ExitStatus\\(ExitStatus\\(0\\)\\); 500 ms later it was held by pid [0-9]+ \\([^)]+\\), which was stopped; "
        "stdout=tool output\n stderr=stray output\n");
    EXPECT_TRUE(std::regex_search(output.out, held)) << output.out;
    EXPECT_EQ(output.status.render(), "ExitStatus(ExitStatus(101))") << output.out;
}

}  // namespace
