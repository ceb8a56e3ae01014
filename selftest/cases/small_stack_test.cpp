// The built test program against our reference rook with the smallest case
// thread stacks it accepts: every case still passes and removes its home.

#include <gtest/gtest.h>

#include <string>

#include "run_program.hpp"
#include "scratch_dir.hpp"

namespace {

class SmallStack : public ::testing::TestWithParam<std::string> {};

TEST_P(SmallStack, AllCasesPassAgainstTheReferenceRook) {
    const selftest::ScratchDir tmpdir;
    const auto run = selftest::run_program({"timeout", "--signal=KILL", "120", PRIMER_FIRST_RUN_PATH},
                                           {{"BUILD_EXE_rook", ROOK_PATH},
                                            {"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", std::nullopt},
                                            {"TMPDIR", tmpdir.path().native()},
                                            {"HARNESS_MIN_STACK", GetParam()},
                                            {"HARNESS_TEST_THREADS", "2"},
                                            {"HARNESS_NOCAPTURE", std::nullopt},
                                            {"HARNESS_TEST_SHUFFLE", std::nullopt},
                                            {"HARNESS_TEST_SHUFFLE_SEED", std::nullopt}});
    EXPECT_EQ(run.status.render(), "ExitStatus(ExitStatus(0))") << run.out << run.err;
    EXPECT_NE(run.out.find("\ntest result: ok. 7 passed; 0 failed;"), std::string::npos) << run.out;
    EXPECT_TRUE(tmpdir.empty());
}

// 0 asks for less than any thread can have: the system's least.
INSTANTIATE_TEST_SUITE_P(Bytes, SmallStack, ::testing::Values("0", "16384", "65536"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return "Of" + info.param; });

}  // namespace
