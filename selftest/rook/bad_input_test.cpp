// Whatever goes wrong, the hook must not get in the host's way: exit 0, no
// primer, nothing written or half-written, and one line saying why.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "hook_run.hpp"
#include "scratch_dir.hpp"

using selftest::ScratchDir;

namespace rook_test {
namespace {

namespace fs = std::filesystem;

struct BadInput {
    const char* name;
    std::string payload;
    // Shapes the scratch area (home = scratch/home, already created) and
    // returns the environment changes for the run.
    std::function<EnvChanges(const fs::path& scratch)> prepare;
};

fs::path home_in(const fs::path& scratch) { return scratch / "home"; }

EnvChanges nothing(const fs::path&) { return {}; }

EnvChanges sentinel_holding(const fs::path& scratch, std::string_view bytes) {
    write_file(home_in(scratch) / sentinel_name, bytes);
    return {};
}

const std::string session{session_payload};

const BadInput bad_inputs[] = {
    {"payload_not_json", "hello", nothing},
    {"payload_json_array", R"([{"session_id":"s"}])", nothing},
    {"payload_empty", "", nothing},
    {"payload_truncated", R"({"session_id":"s")", nothing},
    {"payload_without_session_id", "{}", nothing},
    {"payload_session_id_not_a_string", R"({"session_id":7})", nothing},
    {"payload_invalid_utf8", "{\"session_id\":\"\xFF\"}", nothing},
    {"payload_nested_too_deep_for_a_recursive_parser", std::string(200000, '['), nothing},
    {"home_unset", session,
     [](const fs::path&) {
         return EnvChanges{{"MAV_HOME", std::nullopt}};
     }},
    {"home_missing", session,
     [](const fs::path& s) {
         return EnvChanges{{"MAV_HOME", (s / "missing").string()}};
     }},
    // Tests may run as root, where permission bits do not stop writes; a
    // regular file in the way does.
    {"home_is_a_file", session,
     [](const fs::path& s) {
         write_file(s / "file", "x");
         return EnvChanges{{"MAV_HOME", (s / "file").string()}};
     }},
    {"home_under_a_file", session,
     [](const fs::path& s) {
         write_file(s / "file", "x");
         return EnvChanges{{"MAV_HOME", (s / "file" / "home").string()}};
     }},
    {"home_refuses_the_temporary_record", session,
     [](const fs::path& s) {
         fs::create_directory(home_in(s) / ".last-seen-version.json.tmp");
         return EnvChanges{};
     }},
    {"record_is_a_directory", session,
     [](const fs::path& s) {
         fs::create_directory(home_in(s) / sentinel_name);
         return EnvChanges{};
     }},
#ifndef _WIN32  // Windows has no FIFO in the file system
    {"record_is_a_fifo", session,
     [](const fs::path& s) {
         if (::mkfifo((home_in(s) / sentinel_name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
         return EnvChanges{};
     }},
#endif
    {"record_invalid_utf8", session,
     [](const fs::path& s) { return sentinel_holding(s, "{\"version\":\"9.9.\xFF\"}"); }},
    {"record_garbage", session, [](const fs::path& s) { return sentinel_holding(s, "garbage\n"); }},
    {"record_truncated", session, [](const fs::path& s) { return sentinel_holding(s, R"({"version":"9.9)"); }},
    {"record_version_not_a_string", session, [](const fs::path& s) { return sentinel_holding(s, R"({"version":9})"); }},
#ifndef _WIN32  // a UTF-16 environment cannot pass such bytes to the tool
    {"version_invalid_utf8", session,
     [](const fs::path&) {
         return EnvChanges{{"MAV_OVERRIDE_PKG_VERSION", "9.\xFF"}};
     }},
#endif
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class BadInputRun : public testing::TestWithParam<BadInput> {
protected:
    ScratchDir scratch;
};

TEST_P(BadInputRun, ExitsZeroSilentlyAndChangesNothing) {
    fs::create_directory(home_in(scratch.path()));
    const EnvChanges extra = GetParam().prepare(scratch.path());
    const auto before = snapshot(scratch.path());

    const auto run = run_rook_hook_check(home_in(scratch.path()), GetParam().payload, extra);
    EXPECT_EQ(run.status.exit_code(), 0) << run.status.render() << ", stderr: " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("rook hook-check: ") && run.err.find('\n') == run.err.size() - 1)
        << "expected one line on stderr; got: " << run.err;
    EXPECT_EQ(snapshot(scratch.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputRun, testing::ValuesIn(bad_inputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rook_test
