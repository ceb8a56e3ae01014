// The built test program with the smallest case thread stacks it accepts:
// every case passes against our reference rook and removes its home, and
// every case fails as it should against a tool that exits 1, its report
// carrying a full backtrace.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.hpp"
#include "run_program.hpp"
#include "sanitizers.hpp"
#include "scratch_dir.hpp"

namespace {

struct StackRun {
    std::string stack;  // HARNESS_MIN_STACK
    bool tool_fails;    // the stand-in exiting 1, else the reference rook
};

class SmallStack : public ::testing::TestWithParam<StackRun> {};

TEST_P(SmallStack, EveryCaseGetsItsVerdictAndRemovesItsHome) {
    const StackRun& run = GetParam();
    if (selftest::under_sanitizer && std::stoul(run.stack) < 64 * 1024) GTEST_SKIP() << "under a sanitizer";
    const selftest::ScratchDir tmpdir;
    const auto output = selftest::run_program({"timeout", "--signal=KILL", "120", PRIMER_FIRST_RUN_PATH},
                                              {{"BUILD_EXE_rook", run.tool_fails ? FAKE_ROOK_PATH : ROOK_PATH},
                                               {"FAKE_ROOK_MODE", "exit_1"},
                                               {"FAKE_ROOK_HOME_MODE", std::nullopt},
                                               {"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", std::nullopt},
                                               {"TMPDIR", tmpdir.path().native()},
                                               {"HARNESS_MIN_STACK", run.stack},
                                               {"HARNESS_BACKTRACE", run.tool_fails ? "full" : "0"},
                                               {"HARNESS_TEST_THREADS", "2"},
                                               {"HARNESS_NOCAPTURE", std::nullopt},
                                               {"HARNESS_TEST_SHUFFLE", std::nullopt},
                                               {"HARNESS_TEST_SHUFFLE_SEED", std::nullopt}});
    const std::string cases = std::to_string(selftest::case_names.size());
    const std::string summary = run.tool_fails ? "\ntest result: FAILED. 0 passed; " + cases + " failed;"
                                               : "\ntest result: ok. " + cases + " passed; 0 failed;";
    EXPECT_EQ(output.status.render(), run.tool_fails ? "ExitStatus(ExitStatus(101))" : "ExitStatus(ExitStatus(0))")
        << output.out << output.err;
    EXPECT_NE(output.out.find(summary), std::string::npos) << output.out;
    EXPECT_TRUE(tmpdir.empty());
}

// 0 asks for less than any thread can have: the system's least.
INSTANTIATE_TEST_SUITE_P(Bytes, SmallStack,
                         ::testing::Values(StackRun{"0", false}, StackRun{"16384", false}, StackRun{"65536", false},
                                           StackRun{"0", true}),
                         [](const ::testing::TestParamInfo<StackRun>& info) {
                             return "Of" + info.param.stack + (info.param.tool_fails ? "AgainstAFailingTool" : "");
                         });

}  // namespace
