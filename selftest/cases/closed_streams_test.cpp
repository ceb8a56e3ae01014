// The built test program started with standard streams closed: nothing of
// its own lands on descriptors 0 to 2, so a report that cannot be written
// ends the program with the io-error line and status 101, never a signal.

#include <gtest/gtest.h>

#include <string>

#include "platform/process.hpp"
#include "scratch_dir.hpp"
#include "stand_in_program.hpp"

namespace {

TEST(ClosedStreams, ReportThatCannotBeWrittenEndsWithTheIoErrorLine) {
    struct Case {
        std::string redirections;
        bool stderr_open;
    };
    const Case cases[] = {{"<&- >&-", true}, {">&- 2>&-", false}, {">&-", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirections);
        const selftest::ScratchDir tmpdir;
        auto request = selftest::stand_in_program("correct", {}, tmpdir.path());
        // The shell closes them and becomes the program.
        request.args.insert(request.args.begin(), {"-c", "exec \"$0\" \"$@\" " + c.redirections, request.program});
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

}  // namespace
