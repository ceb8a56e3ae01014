// The built Windows program against a stand-in tool that leaves a process
// behind: the tool's job ends it with the run, and one that holds the output
// fails the case. Windows does not say which process holds a pipe, so the
// message names none.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "case_names.hpp"
#include "platform/process.hpp"
#include "scratch_dir.hpp"
#include "stand_in_program.hpp"

namespace {

// How long what the stand-in leaves behind sleeps: a run that waited for it
// cannot pass for one that stopped it.
constexpr int left_behind_sleep_ms = 60'000;
// Hang guard for a process to be gone, generous for a loaded machine.
constexpr DWORD gone_guard_ms = 10'000;

const std::string& case_name = selftest::F;

// Gone, or its id already taken by a process of another program: Windows
// hands out a freed id again at once, and the suite starts many processes.
bool gone(DWORD pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return true;
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    const std::wstring stand_in = std::filesystem::path(FAKE_ROOK_PATH).filename().wstring();
    const bool same_program =
        ::QueryFullProcessImageNameW(process, 0, image, &size) && std::wstring_view(image, size).ends_with(stand_in);
    const bool ended = !same_program || ::WaitForSingleObject(process, gone_guard_ms) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

class JobContainment : public ::testing::Test {
protected:
    platform::process::ChildOutput run(const std::string& mode) {
        const auto run = platform::process::run(selftest::stand_in_program(
            mode, {case_name, "--exact"}, tmpdir_.path(),
            {{"FAKE_ROOK_SLEEP_MS", std::to_string(left_behind_sleep_ms)}, {"FAKE_ROOK_PIDS", pid_log().string()}}));
        if (!run) throw std::runtime_error("cannot run the program: " + run.error().os.render());
        return run.value();
    }

    std::filesystem::path pid_log() const { return logs_ / "pids"; }

    std::vector<DWORD> left_behind() const {
        std::vector<DWORD> pids;
        std::ifstream in(pid_log());
        for (DWORD pid = 0; in >> pid;) pids.push_back(pid);
        return pids;
    }

    void TearDown() override {
        for (const DWORD pid : left_behind()) {
            const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
            if (process != nullptr) {
                ::TerminateProcess(process, 1);
                ::CloseHandle(process);
            }
        }
        EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
    }

    selftest::ScratchDir tmpdir_;
    selftest::ScratchDir logs_;
};

TEST_F(JobContainment, AChildThatOutlivesTheToolIsStoppedWithTheRun) {
    const auto output = run("leaves_a_child");
    EXPECT_NE(output.out.find("test " + case_name + " ... ok\n"), std::string::npos) << output.out;
    EXPECT_EQ(output.status.exit_code(), 0) << output.out;
    const auto pids = left_behind();
    ASSERT_EQ(pids.size(), 1u) << "the stand-in did not leave its child";
    EXPECT_TRUE(gone(pids.front())) << "left running: " << pids.front();
}

TEST_F(JobContainment, AChildHoldingTheOutputFailsTheCaseAndIsStopped) {
    const auto output = run("leaves_output_open");
    EXPECT_NE(output.out.find("test " + case_name + " ... FAILED\n"), std::string::npos) << output.out;
    EXPECT_NE(output.out.find("\na process started by `rook hook-check` kept its output open after the tool exited "
                              "with ExitStatus(ExitStatus(0)); 500 ms later no process holding it could be found; "
                              "it was cut there; stdout=tool output\n stderr=stray output\n"),
              std::string::npos)
        << output.out;
    EXPECT_EQ(output.status.exit_code(), 101) << output.out;
    const auto pids = left_behind();
    ASSERT_EQ(pids.size(), 1u) << "the stand-in did not leave its holder";
    EXPECT_TRUE(gone(pids.front())) << "left running: " << pids.front();
}

}  // namespace
