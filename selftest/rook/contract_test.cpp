// What a host relies on: one primer per version and home, recorded in the
// same run, never for subagents or under the echo-commune guard.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "hook_run.hpp"
#include "scratch_dir.hpp"

using selftest::ScratchDir;

namespace rook_test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The whole expected content of a home after a primer run. Comparing a full snapshot with it also
// fails on a leftover temporary file or directory.
const Files only_test_record{{std::string(sentinel_name), std::string(test_record)}};

// gtest builds a new fixture object for each test and each parameter, so no case sees a record
// left by another.
class HookCheck : public testing::Test {
protected:
    ScratchDir home;
    fs::path sentinel() const { return home.path() / sentinel_name; }
};

TEST_F(HookCheck, FreshHomeGetsThePrimerOnceAndTheRecordInTheSameRun) {
    const auto first = run_rook_hook_check(home.path(), session_payload);
    ASSERT_EQ(first.status.exit_code(), 0) << first.err;
    EXPECT_TRUE(primer_context(first.out)) << first.out;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(snapshot(home.path()), only_test_record) << "the record, and nothing else, right after the emitting run";

    // Same home, payload and environment as the first run: only the record on disk differs, so the
    // empty stdout shows that the record silences the primer.
    const auto second = run_rook_hook_check(home.path(), session_payload);
    EXPECT_EQ(second.status.exit_code(), 0) << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(snapshot(home.path()), only_test_record);
}

TEST_F(HookCheck, PrimerEnvelopeCarriesTheWordingAndNoMessageDressing) {
    const auto run = run_rook_hook_check(home.path(), session_payload);
    const auto context = primer_context(run.out);
    // Must be an ASSERT, because the loops below dereference the optional.
    ASSERT_TRUE(context) << "stdout must be exactly one PreToolUse envelope line; got: " << run.out;

    for (const std::string_view required :
         {"<mav-primer>", "</mav-primer>", "--- MAV Getting Started ---",
          "The MAV plugin is installed! Do you want a brief primer?", "\"Yes\"", "\"Skip\"", "/live", "/clear",
          "/commune", "/list-agents", "/send", "/signoff", "<version>9.9.9</version>"})
        EXPECT_NE(context->find(required), std::string::npos) << "missing " << required << " in:\n" << *context;
    // "<rook_message" has no closing bracket, so it also matches a tag that carries attributes.
    for (const std::string_view dressing :
         {"<rook_messages>", "<rook_message", "priority=\"", "[ROOK SYSTEM]", "[ROOK SYSTEM - HIGHEST PRIORITY]"})
        EXPECT_EQ(context->find(dressing), std::string::npos) << "dressed with " << dressing << ":\n" << *context;
}

TEST_F(HookCheck, RecordOfAnotherVersionIsReplacedAndThePrimerShown) {
    // 1.2.3 differs from the pinned 9.9.9. The snapshot below then shows that the old record was
    // replaced and not kept beside the new one.
    write_file(sentinel(), R"({"version":"1.2.3"})");
    const auto run = run_rook_hook_check(home.path(), session_payload);
    ASSERT_EQ(run.status.exit_code(), 0) << run.err;
    EXPECT_TRUE(primer_context(run.out)) << run.out;
    EXPECT_EQ(snapshot(home.path()), only_test_record);
}

// Records of this version in forms another writer might produce all count,
// and the file is not touched at all: same bytes, same inode, same mtime.
class AlreadyPrimed : public HookCheck, public testing::WithParamInterface<std::string> {};

TEST_P(AlreadyPrimed, StaysSilentAndLeavesTheRecordUntouched) {
    write_file(sentinel(), GetParam());
#ifdef _WIN32
    // No inode to compare: the modification time alone tells a rewrite.
    const auto written_at = std::filesystem::last_write_time(sentinel());
#else
    // The struct keyword is required, since stat also names the function called below.
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(sentinel().c_str(), &before), 0);
#endif

    const auto run = run_rook_hook_check(home.path(), session_payload);
    EXPECT_EQ(run.status.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "");
    // Compared with the parameter's own bytes, not only_test_record: a rewrite in the tool's form
    // would lose the spaces, the newline or the extra key.
    EXPECT_EQ(snapshot(home.path()), (Files{{std::string(sentinel_name), GetParam()}}));
#ifdef _WIN32
    EXPECT_EQ(std::filesystem::last_write_time(sentinel()), written_at);
#else
    ASSERT_EQ(::stat(sentinel().c_str(), &after), 0);
    // Inode and time catch different rewrites. Renaming a new file over the old one changes the
    // inode even when the bytes match; writing in place keeps the inode but moves the modification
    // time. The nanoseconds matter because a run can end within the second in which the record was
    // written.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
#endif
}

INSTANTIATE_TEST_SUITE_P(RecordForms, AlreadyPrimed,
                         testing::Values(std::string(test_record), "{ \"version\": \"9.9.9\" }\n",
                                         R"({"seen":true,"version":"9.9.9"})"));

struct SilentRun {
    const char* name;
    std::string_view payload;
    EnvChanges extra;
};

// gtest finds this overload by argument-dependent lookup and shows the case name in failures,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const SilentRun& run, std::ostream* out) { *out << run.name; }

class SuppressedRun : public HookCheck, public testing::WithParamInterface<SilentRun> {};

TEST_P(SuppressedRun, ShowsNothingAndWritesNothing) {
    const auto run = run_rook_hook_check(home.path(), GetParam().payload, GetParam().extra);
    EXPECT_EQ(run.status.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "");
    // Not even the record may appear: a suppressed run must not count as having shown the primer.
    EXPECT_EQ(snapshot(home.path()), Files{});
}

// The subagent case leaves the guard unset, so agent_id in the payload alone has to silence the
// run. The name of each case becomes part of a test name, so keep it unique and limited to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuppressedRun,
    testing::Values(SilentRun{"subagent", R"({"session_id":"sess-parent","agent_id":"sub-1"})", {}},
                    SilentRun{"echo_guard_1", session_payload, {{"ROOK_ECHO_COMMUNE", "1"}}},
                    SilentRun{"echo_guard_any_other_value", session_payload, {{"ROOK_ECHO_COMMUNE", "yes"}}},
                    // The guard wins even over a payload it would otherwise complain about.
                    SilentRun{"echo_guard_bad_payload", "not json", {{"ROOK_ECHO_COMMUNE", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// "" and "0" switch the guard off without removing the variable.
class GuardOff : public HookCheck, public testing::WithParamInterface<std::string> {};

TEST_P(GuardOff, PrimerIsShown) {
    // hook_env first removes the guard and this later entry sets it again, so the tool meets a
    // variable that is present.
    const auto run = run_rook_hook_check(home.path(), session_payload, {{"ROOK_ECHO_COMMUNE", GetParam()}});
    EXPECT_TRUE(primer_context(run.out)) << run.out;
    EXPECT_EQ(snapshot(home.path()), only_test_record);
}

INSTANTIATE_TEST_SUITE_P(Values, GuardOff, testing::Values("", "0"));

}  // namespace
}  // namespace rook_test
