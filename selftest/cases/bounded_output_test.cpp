// The built program against a stand-in tool that floods its streams, run
// under an address-space limit, and stopped in the middle of a long check of
// an output within the cap: it keeps what it keeps of each stream, judges as
// it must, and ends by the signal with nothing left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "case_names.hpp"
#include "platform/process.hpp"
#include "sanitizers.hpp"
#include "scratch_dir.hpp"
#include "stand_in_program.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using platform::process::WaitStatus;

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
// Far below what the program needed to keep a flood whole and quote it in a
// JSON report, and far above what it needs when it keeps only the cap.
constexpr std::uint64_t address_space_limit = 1024 * mib;
constexpr std::uint64_t flood_mib = 256;

// Whether the file holds every one of `needles`, read a piece at a time: a
// report that quotes a flood is larger than a test should hold.
std::vector<std::string> missing_from(const std::filesystem::path& file, std::vector<std::string> needles) {
    std::ifstream in(file, std::ios::binary);
    std::string window;
    std::size_t longest = 0;
    for (const auto& needle : needles) longest = std::max(longest, needle.size());
    std::vector<char> piece(std::size_t{1} << 20);
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        window.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        std::erase_if(needles, [&](const std::string& needle) { return window.find(needle) != std::string::npos; });
        if (window.size() > longest) window.erase(0, window.size() - longest);
    }
    return needles;
}

struct Flood {
    std::string name;
    std::uint64_t stdout_mib;
    std::uint64_t stderr_mib;
    std::vector<std::string> args;  // the report's format and the cases to run
    int exit_code;
    std::vector<std::string> reported;  // as the report writes them
};

void PrintTo(const Flood& flood, std::ostream* out) { *out << flood.name; }

class FloodUnderLimit : public ::testing::TestWithParam<Flood> {
protected:
    selftest::ScratchDir tmpdir_;
    selftest::ScratchDir reports_;
};

// Every byte is 0x01: kept, quoted and escaped to six bytes each in the JSON
// report, the worst case of what a kept stream costs; the default report
// shows every failed case's output at its end.
TEST_P(FloodUnderLimit, KeepsTheCapOfEachStreamAndJudgesOnlyStdout) {
    if (selftest::under_sanitizer) GTEST_SKIP() << "a sanitizer's runtime reserves more address space than the limit";
    const Flood& flood = GetParam();
    const auto report = reports_ / "report";
    auto request = selftest::stand_in_program("floods", {}, tmpdir_.path(),
                                              {{"FAKE_ROOK_STDOUT_MIB", std::to_string(flood.stdout_mib)},
                                               {"FAKE_ROOK_STDERR_MIB", std::to_string(flood.stderr_mib)},
                                               {"PRIMER_HOST_CHECKS", "1"},
                                               {"HARNESS_UNSTABLE", "1"}});
    // The limit applies to the program alone: the stand-in takes little.
    std::vector<std::string> args = {
        "-c", "ulimit -v " + std::to_string(address_space_limit / 1024) + " && exec \"$0\" \"$@\" >\"$REPORT\"",
        request.program};
    args.insert(args.end(), flood.args.begin(), flood.args.end());
    request.program = "/bin/sh";
    request.args = std::move(args);
    request.env.push_back({"REPORT", report.string()});

    const auto run = platform::process::run(request);
    ASSERT_TRUE(run) << run.error().os.render();
    // At most the banner of the host checks, on stderr where the report must
    // parse: no failure of the program's own.
    const std::string& err = run.value().err;
    const bool parseable = std::find(flood.args.begin(), flood.args.end(), "json") != flood.args.end();
    if (parseable) EXPECT_TRUE(err.starts_with("host checks on: ") && err.find('\n') + 1 == err.size()) << err;
    else EXPECT_EQ(err, "");
    EXPECT_EQ(run.value().status.exit_code(), flood.exit_code) << run.value().status.render();
    EXPECT_EQ(missing_from(report, flood.reported), std::vector<std::string>{});
    EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
}

const std::string left_out = std::to_string((flood_mib - 16) * mib);
const std::vector<std::string> json_of_first = {"-Z",      "unstable-options", "--format", "json", "--show-output",
                                                "--exact", selftest::F};
const std::string cap_message =
    "rook hook-check wrote more than 16 MiB to stdout, the most that is kept of a stream: what it wrote past that "
    "could not be checked, so the tool and what it started were stopped";

std::string json_event(const std::string& event) {
    return R"({ "type": "test", "name": ")" + selftest::F + R"(", "event": ")" + event + "\"";
}

// Every case fails, and the end of the report shows what each was told.
std::vector<std::string> every_case_failed_in_full() {
    const std::string past_the_cap = std::to_string(16 * mib);
    std::vector<std::string> reported = {"host checks on: ", "--- stdout (16777216 bytes) ---\n\x01",
                                         "\x01[\u2026 " + past_the_cap + " bytes left out \u2026]\x01", cap_message,
                                         "\ntest result: FAILED. 0 passed; " +
                                             std::to_string(selftest::case_names.size()) + " failed;"};
    for (const std::string& name : selftest::case_names) {
        reported.push_back("---- " + name + " stdout ----\n");
        reported.push_back("\n    " + name + "\n");
    }
    return reported;
}

INSTANTIATE_TEST_SUITE_P(BoundedOutput, FloodUnderLimit,
                         ::testing::Values(
                             // Stderr is never judged: the case passes, and its quote shows where
                             // the middle was left out.
                             Flood{"stderr",
                                   0,
                                   flood_mib,
                                   json_of_first,
                                   0,
                                   {"--- stderr (" + std::to_string(flood_mib * mib) + " bytes) ---\\n\\u0001",
                                    "\\u0001[\u2026 " + left_out + " bytes left out \u2026]\\u0001", json_event("ok")}},
                             // Past the cap stdout cannot be judged: the tool is stopped and the
                             // case fails, naming the stream and the cap.
                             Flood{"both",
                                   flood_mib,
                                   flood_mib,
                                   json_of_first,
                                   101,
                                   {"--- stdout (16777216 bytes) ---\\n\\u0001", cap_message,
                                    "\\u0001[\u2026 " + left_out + " bytes left out \u2026]\\u0001",
                                    json_event("failed")}},
                             // The default report holds every failed case's output, each as much
                             // as is kept of both streams, to its end. Past the cap of each, the
                             // size of the floods changes nothing.
                             Flood{"every_case_in_the_default_report", 32, 32, {}, 101, every_case_failed_in_full()}),
                         [](const ::testing::TestParamInfo<Flood>& info) { return info.param.name; });

// ---- A stop signal in the middle of a long check.

// Every run of the stand-in so far, as it recorded itself (a file named
// after its process id).
std::vector<pid_t> tool_runs(const std::filesystem::path& groups) {
    std::vector<pid_t> runs;
    for (const auto& entry : std::filesystem::directory_iterator(groups)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec == std::errc{}) runs.push_back(pid);
    }
    return runs;
}

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The stand-in writes 15 MiB of lines that each must be parsed before the
// answer. Once it has ended, the program is checking them; the signal must
// cut that check short, so the program ends by the signal, the case's home
// removed, without reporting the case.
TEST(BoundedOutput, StopSignalDuringALongCheckEndsTheProgram) {
    const selftest::ScratchDir tmpdir;
    const selftest::ScratchDir groups;
    auto request = selftest::stand_in_program("long_answer", {"--exact", selftest::F}, tmpdir.path(),
                                              {{"FAKE_ROOK_GROUPS", groups.path().string()}});
    auto started = platform::process::start(request);
    ASSERT_TRUE(started) << started.error().os.render();
    // Hang guard only: the tool ends as soon as its output is read.
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while ((tool_runs(groups.path()).empty() || !gone(tool_runs(groups.path()).front())) && Clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::kill(started.value().pid(), SIGTERM), 0);

    const auto run = started.value().finish();
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_EQ(run.value().status.kind, WaitStatus::Kind::signaled) << run.value().status.render();
    EXPECT_EQ(run.value().status.code, SIGTERM);
    // Serial: the case's name stands before it runs, and no verdict follows.
    EXPECT_TRUE(run.value().out.ends_with("\ntest " + selftest::F + " ... ")) << run.value().out;
    EXPECT_TRUE(tmpdir.empty()) << "left behind in " << tmpdir.path();
}

// The end of the default report shows each failed case's output, here the
// 16 MiB kept of the stdout of each of two cases. The test reads the report up to that end and stops
// reading, so that the program waits on a full pipe in the middle of it;
// then it signals. The program goes on only as the test reads, and stops
// writing at its next step instead of writing the rest.
TEST(BoundedOutput, StopSignalDuringTheEndOfTheReportEndsTheProgram) {
    const selftest::ScratchDir tmpdir;
    const selftest::ScratchDir fifo_dir;
    const auto fifo = fifo_dir / "report";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto request = selftest::stand_in_program("floods", {}, tmpdir.path(),
                                              {{"FAKE_ROOK_STDOUT_MIB", "17"},
                                               {"FAKE_ROOK_STDERR_MIB", "0"},
                                               {"PRIMER_HOST_CHECKS", "1"},
                                               {"REPORT", fifo.string()}});
    request.args = {"-c", "exec \"$0\" \"$@\" >\"$REPORT\"", request.program, "--exact", selftest::F, selftest::N};
    request.program = "/bin/sh";
    auto started = platform::process::start(request);
    ASSERT_TRUE(started) << started.error().os.render();
    std::ifstream report(fifo, std::ios::binary);
    ASSERT_TRUE(report.is_open());

    const std::string end_begins = "\nfailures:\n";
    std::string window;
    char byte = 0;
    while (window.find(end_begins) == std::string::npos && report.get(byte)) {
        window += byte;
        if (window.size() > end_begins.size()) window.erase(0, 1);
    }
    ASSERT_EQ(window, end_begins) << "the report ended before its failures";
    ASSERT_EQ(::kill(started.value().pid(), SIGTERM), 0);
    std::uint64_t after_signal = 0;
    std::vector<char> piece(std::size_t{1} << 16);
    while (report.read(piece.data(), static_cast<std::streamsize>(piece.size())) || report.gcount() > 0)
        after_signal += static_cast<std::uint64_t>(report.gcount());

    const auto run = started.value().finish();
    ASSERT_TRUE(run) << run.error().os.render();
    EXPECT_EQ(run.value().status.kind, WaitStatus::Kind::signaled) << run.value().status.render();
    EXPECT_EQ(run.value().status.code, SIGTERM);
    // Far from the 32 MiB of the two outputs: a step is a MiB.
    EXPECT_LT(after_signal, 16 * mib);
    EXPECT_TRUE(tmpdir.empty()) << "left behind in " << tmpdir.path();
}

}  // namespace
