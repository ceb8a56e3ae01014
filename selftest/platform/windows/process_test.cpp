#include <gtest/gtest.h>

#include <string>

#include "platform/process.hpp"

namespace {

using platform::process::SpawnRequest;

platform::process::ChildOutput run_child(std::vector<std::string> args,
                                         std::vector<platform::process::EnvChange> env = {}) {
    SpawnRequest request{CHILD_PATH, std::move(args), std::move(env), ""};
    auto output = platform::process::run(request);
    if (!output) throw std::runtime_error("cannot run the child: " + output.error().os.render());
    return std::move(output.value());
}

TEST(WindowsProcess, AnAccessViolationRendersAsItsUnsignedCode) {
    const auto output = run_child({"crash"});
    EXPECT_EQ(output.status.render(), "ExitStatus(ExitStatus(3221225477))");
    EXPECT_FALSE(output.status.success());
}

// The holder is in the tool's job: it is stopped after the grace, and what it
// said before is kept.
TEST(WindowsProcess, OutputHeldByWhatTheToolStartedIsCutAfterTheGrace) {
    const auto output = run_child({"leave_held"});
    EXPECT_TRUE(output.output_left_open);
    EXPECT_EQ(output.status.render(), "ExitStatus(ExitStatus(0))");
    EXPECT_EQ(output.out, "tool\n");
    EXPECT_EQ(output.err, "held\n");
}

// Windows compares names without regard to case, so a change spelt in other
// letters replaces the inherited variable instead of adding a second one.
TEST(WindowsProcess, EnvironmentChangesMatchNamesWithoutCase) {
    EXPECT_EQ(run_child({"env", "PRIMER_CASE_PROBE"}, {{"primer_case_probe", "lower"}}).out, "lower");
    EXPECT_EQ(run_child({"env", "PATH"}, {{"Path", std::nullopt}}).out, "(unset)");
    EXPECT_EQ(run_child({"env", "PRIMER_CASE_PROBE"}, {{"PRIMER_CASE_PROBE", "a"}, {"primer_case_probe", "b"}}).out,
              "b");
}

TEST(WindowsProcess, ArgumentsReachTheChildAsGiven) {
    // The child's own argument parsing decides: quotes and backslashes must
    // come back whole, or the mode is not recognised.
    EXPECT_EQ(run_child({"env", "PRIMER \"QUOTED\\\" NAME\\"}, {{"PRIMER \"QUOTED\\\" NAME\\", "x"}}).out, "x");
}

}  // namespace
