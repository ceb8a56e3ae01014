// The built test program started with standard streams closed: nothing of
// its own lands on descriptors 0 to 2, so a report that cannot be written
// ends the program with the io-error line and status 101, never a signal.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "case_names.hpp"
#include "platform/process.hpp"
#include "scratch_dir.hpp"
#include "stand_in_program.hpp"

namespace {

TEST(ClosedStreams, ReportThatCannotBeWrittenEndsWithTheIoErrorLine) {
    struct Case {
        std::string redirections;
        bool stderr_open;
    };
    // A shell that had started a process of its own before it became the
    // program hands the program a child: the closed streams stay closed in
    // the program all the same.
    const std::string with_a_child = "sleep 30 </dev/null >/dev/null 2>&1 & ";
    const Case cases[] = {{"<&- >&-", true}, {">&- 2>&-", false}, {">&-", true}};
    for (const auto& c : cases) {
        for (const std::string& before : {std::string(), with_a_child}) {
            SCOPED_TRACE(before + c.redirections);
            const selftest::ScratchDir tmpdir;
            auto request = selftest::stand_in_program("correct", {}, tmpdir.path());
            // The shell closes them and becomes the program.
            request.args.insert(request.args.begin(),
                                {"-c", before + "exec \"$0\" \"$@\" " + c.redirections, request.program});
            request.program = "/bin/sh";
            const auto run = platform::process::run(request);
            ASSERT_TRUE(run) << run.error().os.render();
            EXPECT_EQ(run.value().status.render(), "ExitStatus(ExitStatus(101))");
            EXPECT_EQ(run.value().out, "");
            if (c.stderr_open)
                EXPECT_EQ(run.value().err.rfind("error: io error when running tests: ", 0), 0u) << run.value().err;
            else EXPECT_EQ(run.value().err, "");
            EXPECT_TRUE(tmpdir.empty());
        }
    }
}

// Each closed one is the null device while the program runs, so that
// nothing it opens itself (a pipe, the descriptor of a child's exit) takes
// the place of a standard stream.
TEST(ClosedStreams, AreTheNullDeviceWhileTheToolRuns) {
    const selftest::ScratchDir groups;
    const selftest::ScratchDir tmpdir;
    auto request =
        selftest::stand_in_program("slow", {selftest::F, "--exact"}, tmpdir.path(),
                                   {{"FAKE_ROOK_SLEEP_MS", "2000"}, {"FAKE_ROOK_GROUPS", groups.path().string()}});
    // Standard output stays: a report that cannot be written ends the run
    // before any tool starts.
    request.args.insert(request.args.begin(), {"-c", "exec \"$0\" \"$@\" <&- 2>&-", request.program});
    request.program = "/bin/sh";
    auto started = platform::process::start(request);
    ASSERT_TRUE(started) << started.error().os.render();
    // The tool's parent is the program.
    pid_t tool = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tool == 0 && std::chrono::steady_clock::now() < give_up) {
        for (const auto& entry : std::filesystem::directory_iterator(groups.path()))
            tool = std::atoi(entry.path().filename().c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(tool, 0) << "the tool never started";
    std::ifstream stat("/proc/" + std::to_string(tool) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    const pid_t program = std::atoi(line.c_str() + line.rfind(')') + 4);
    for (const int fd : {0, 2}) {
        const auto link = "/proc/" + std::to_string(program) + "/fd/" + std::to_string(fd);
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink(link, error), "/dev/null") << link << ": " << error.message();
    }
    ASSERT_TRUE(started.value().finish());
    EXPECT_TRUE(tmpdir.empty());
}

}  // namespace
