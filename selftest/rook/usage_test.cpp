/*
 * Runs the program with command lines it must refuse, then checks its exit status, both output
 * streams and the home directory. GoogleTest builds a new fixture for each case, so each one
 * starts with its own fresh ScratchDir.
 */
#include <gtest/gtest.h>

#include "hook_run.hpp"
#include "scratch_dir.hpp"

using selftest::ScratchDir;

namespace rook_test {
namespace {

struct CommandLine {
    const char* name;
    std::vector<std::string> args;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the name when a case
// fails.
void PrintTo(const CommandLine& line, std::ostream* out) { *out << line.name; }

class Usage : public testing::TestWithParam<CommandLine> {
protected:
    ScratchDir home;
};

// Even a command line that starts like a hook must not touch the home.
TEST_P(Usage, IsRefusedWithStatusTwoAndAUsageLine) {
    // The case supplies only what follows the program, so no_arguments runs ROOK_PATH alone.
    std::vector<std::string> argv{ROOK_PATH};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const auto run = selftest::run_program(argv, hook_env(home.path()), std::string(session_payload));
    EXPECT_EQ(run.status.exit_code(), 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: rook hook-check"), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(home.path()), (std::map<std::string, std::string>{}));
}

// GoogleTest builds test names from these, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLines, Usage,
                         testing::Values(CommandLine{"no_arguments", {}}, CommandLine{"unknown_command", {"bogus"}},
                                         CommandLine{"wrong_case", {"HOOK-CHECK"}},
                                         CommandLine{"extra_argument", {"hook-check", "extra"}},
                                         CommandLine{"help_option", {"--help"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rook_test
