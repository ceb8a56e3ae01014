// Runs the built test program against the stand-in tool in each of its modes
// and checks the whole report: result lines, failure messages, locations,
// the name list, the summary and the exit status.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fixtures/temp_home.hpp"
#include "platform/process.hpp"
#include "report_placeholders.hpp"
#include "stand_in_modes.hpp"
#include "stand_in_program.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

using selftest::StandInMode;

// A generous bound on one run of every case, which takes well under a
// second here: a program that hangs is stopped and fails its test instead of
// stalling the suite.
constexpr std::chrono::seconds hang_bound{120};

// How the crash mode's exit renders where the stand-in runs natively.
std::string crash_status() {
    using platform::process::WaitStatus;
#ifdef _WIN32
    return WaitStatus{WaitStatus::Kind::exited, static_cast<int>(EXCEPTION_ACCESS_VIOLATION)}.render();
#else
    return WaitStatus{WaitStatus::Kind::signaled, SIGKILL}.render();
#endif
}

std::vector<StandInMode> native_modes() {
    std::vector<StandInMode> modes;
    for (auto& mode : selftest::stand_in_modes(crash_status())) {
#ifdef _WIN32
        if (mode.posix_only) continue;
#endif
        modes.push_back(std::move(mode));
    }
    return modes;
}

class PrimerFirstRun : public ::testing::TestWithParam<StandInMode> {};

TEST_P(PrimerFirstRun, ReportsEachCaseAsTheToolDeserves) {
    const StandInMode& mode = GetParam();
    const auto tmpdir = fixtures::TempHome::create();
    auto request = selftest::stand_in_program(mode.name, {}, tmpdir.path());
    request.time_limit = hang_bound;
    const auto run = platform::process::run(request);
    ASSERT_TRUE(run.ok()) << run.error().os.render();
    const auto& output = run.value();

    EXPECT_FALSE(output.time_limit_reached);
    EXPECT_EQ(selftest::with_placeholders(output.out), selftest::expected_report(mode));
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(output.status.render(),
              mode.failures.empty() ? "ExitStatus(ExitStatus(0))" : "ExitStatus(ExitStatus(101))");
    // Every case removes its home, also when it failed or the tool crashed.
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir.path()));
}

INSTANTIATE_TEST_SUITE_P(FakeRook, PrimerFirstRun, ::testing::ValuesIn(native_modes()),
                         [](const ::testing::TestParamInfo<StandInMode>& info) { return test_name(info.param); });

}  // namespace
