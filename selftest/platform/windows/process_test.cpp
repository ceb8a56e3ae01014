#include <gtest/gtest.h>

#include <chrono>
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
// said before is kept. Windows does not say who holds a pipe, so no holder
// is named; a runner's containment is the same job.
TEST(WindowsProcess, OutputHeldByWhatTheToolStartedIsCutAfterTheGrace) {
    for (const auto contain : {platform::process::Containment::descendants, platform::process::Containment::group}) {
        SpawnRequest request{CHILD_PATH, {"leave_held"}, {}, ""};
        request.contain = contain;
        const auto output = platform::process::run(request);
        ASSERT_TRUE(output) << output.error().os.render();
        EXPECT_TRUE(output.value().output_left_open);
        EXPECT_TRUE(output.value().holders.empty());
        EXPECT_EQ(output.value().status.render(), "ExitStatus(ExitStatus(0))");
        EXPECT_EQ(output.value().out, "tool\n");
        EXPECT_EQ(output.value().err, "held\n");
    }
}

// The limit stops the job of a child still running, with what it said by
// then; a child that ends in time is left alone.
TEST(WindowsProcess, TimeLimitStopsTheJobOfAChildStillRunning) {
    SpawnRequest request{CHILD_PATH, {"hold"}, {}, ""};
    request.time_limit = std::chrono::milliseconds(300);
    const auto stopped = platform::process::run(request);
    ASSERT_TRUE(stopped) << stopped.error().os.render();
    EXPECT_TRUE(stopped.value().time_limit_reached);
    EXPECT_FALSE(stopped.value().output_left_open);
    EXPECT_FALSE(stopped.value().status.success());

    request.args = {"env", "PRIMER_CASE_PROBE"};
    request.time_limit = std::chrono::seconds(60);
    const auto in_time = platform::process::run(request);
    ASSERT_TRUE(in_time) << in_time.error().os.render();
    EXPECT_FALSE(in_time.value().time_limit_reached);
    EXPECT_TRUE(in_time.value().status.success());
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
