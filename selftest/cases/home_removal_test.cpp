// The built test program against a stand-in tool that makes its home hard to
// remove. Every home goes, whatever its depth and the program's limits; a
// home that cannot go (another file system mounted in it, a file nobody may
// delete) stays, is named in its case's failure, and nothing outside it is
// touched.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "immutable_flag.hpp"
#include "platform/fs.hpp"
#include "platform/linux_calls.hpp"
#include "report_placeholders.hpp"
#include "run_program.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = platform::fs;

const std::vector<std::string>& all_cases = selftest::case_names;

// A generous bound on one run, which takes seconds here at most: a program
// that hangs is killed and fails its test instead of stalling the suite.
constexpr const char* hang_bound_seconds = "300";
constexpr uid_t nobody = 65534;
const std::vector<std::string> one_case = {selftest::F};

// Why the stand-in could not do here what a row asks of it, if it could not:
// each probe does the same in `dir` and undoes it.
using Probe = std::function<std::optional<std::string>(const std::string& dir)>;

std::optional<std::string> refused_mount(const std::string& dir) {
    if (!PLATFORM_LINUX_CALLS)
        return "on the portable path only the device tells a mount, and a bind mount of the same file system "
               "has the same one";
    const std::string from = dir + "/probe-from", onto = dir + "/probe-onto";
    if (fs::make_private_dir(from) || fs::make_private_dir(onto)) return "cannot make the probe";
    std::optional<std::string> refusal;
    if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
        refusal = std::string("cannot bind-mount here: ") + std::strerror(errno);
    else ::umount2(onto.c_str(), MNT_DETACH);
    ::rmdir(from.c_str());
    ::rmdir(onto.c_str());
    return refusal;
}

std::optional<std::string> refused_immutable(const std::string& dir) {
    const std::string probe = dir + "/probe";
    if (fs::write_file(probe, "")) return "cannot make the probe";
    std::optional<std::string> refusal;
    if (!selftest::set_immutable(probe, true))
        refusal = std::string("no immutable files here: ") + std::strerror(errno);
    selftest::set_immutable(probe, false);
    ::unlink(probe.c_str());
    return refusal;
}

// The rows that mount run the program in a user and mount namespace of its
// own, which any user may make where the system allows it; the mounts end
// with it.
const std::vector<std::string> in_own_namespace = {"unshare", "--user", "--map-root-user", "--mount", "--"};

std::optional<std::string> refused_namespace(const std::string&) {
    if (!PLATFORM_LINUX_CALLS)
        return "on the portable path only the device tells a mount, and a bind mount of the same file system "
               "has the same one";
    std::vector<std::string> argv = in_own_namespace;
    argv.emplace_back("true");
    const auto run = selftest::run_program(argv);
    if (run.status.render() == "ExitStatus(ExitStatus(0))") return std::nullopt;
    return "cannot make a user and mount namespace here: " + run.err;
}

struct Row {
    std::string name;
    std::string home_mode;                        // FAKE_ROOK_HOME_MODE
    std::vector<selftest::EnvChange> env;         // more settings, of the tool or the program
    std::optional<std::string> descriptor_limit;  // ulimit -n for the program
    // Run as `nobody` when run as root, who may empty any directory.
    bool unprivileged = false;
    Probe refused;  // none: the stand-in can always do it
    // The one entry that each home keeps, and the error each case reports
    // for it; none when every home goes.
    std::optional<std::string> stays;
    std::string reason;
    bool tool_fails = false;                     // the tool exits 1: every case already fails for that
    std::vector<std::string> cases = all_cases;  // the cases run, each selected by its exact name
    // What the tool did to its home, as the case's failure says it after
    // "`rook hook-check` changed its temporary home "HOME": "; none when it
    // left the home in place. `stays`, "" for the home itself, then follows
    // the case's failure.
    std::optional<std::string> changed;
    bool in_namespace = false;  // run in a user and mount namespace of its own
    // TMPDIR is a folder of the scratch directory, which the tool may move.
    bool own_tmpdir = false;
    bool leaves_at_name = false;  // something the tool put at the home's name stays
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A row whose every home must go, running `cases`.
Row removed(std::string name, std::string home_mode, std::vector<selftest::EnvChange> env,
            std::optional<std::string> descriptor_limit, bool unprivileged, std::vector<std::string> cases) {
    Row row;
    row.name = std::move(name);
    row.home_mode = std::move(home_mode);
    row.env = std::move(env);
    row.descriptor_limit = std::move(descriptor_limit);
    row.unprivileged = unprivileged;
    row.cases = std::move(cases);
    return row;
}

// A row whose every home keeps `entry`, for `reason`.
Row kept(std::string name, std::string home_mode, Probe refused, std::string entry, std::string reason,
         bool tool_fails = false) {
    Row row;
    row.name = std::move(name);
    row.home_mode = std::move(home_mode);
    row.refused = std::move(refused);
    row.stays = std::move(entry);
    row.reason = std::move(reason);
    row.tool_fails = tool_fails;
    if (tool_fails) row.env = {{"FAKE_ROOK_MODE", "exit_1"}};
    return row;
}

// A row whose tool takes its home away from the program in its one case.
Row changed(std::string name, std::string home_mode, std::string what, bool in_namespace = false,
            std::optional<std::string> stays = std::nullopt, std::string reason = {}) {
    Row row;
    row.name = std::move(name);
    row.home_mode = std::move(home_mode);
    row.changed = std::move(what);
    row.in_namespace = in_namespace;
    if (in_namespace) row.refused = refused_namespace;
    row.stays = std::move(stays);
    row.reason = std::move(reason);
    row.own_tmpdir = true;
    row.cases = one_case;
    return row;
}

std::vector<Row> rows() {
    const std::string eperm = R"(OsError { code: 1, kind: PermissionDenied, message: "Operation not permitted" })";
    const std::string exdev = R"(OsError { code: 18, kind: CrossesDevices, message: "Invalid cross-device link" })";
    return {
        // Each directory costs its removal a few milliseconds on some disks:
        // the deep chains are made in one case's home only.
        removed("ChainDeeperThanTheDescriptorLimit", "deep_chain", {{"FAKE_ROOK_DEPTH", "1100"}}, "1024", false,
                one_case),
        removed("ChainDeeperThanASmallStackHolds", "deep_chain",
                {{"FAKE_ROOK_DEPTH", "1100"}, {"HARNESS_MIN_STACK", "65536"}}, std::nullopt, false, one_case),
        removed("ReadOnlyAndLockedDirectories", "read_only_dirs", {}, std::nullopt, true, all_cases),
        kept("BindMountOfADirectoryOutside", "bind_mount", refused_mount, "mounted", exdev),
        kept("ImmutableFile", "immutable_file", refused_immutable, "immutable", eperm),
        kept("ImmutableFileInTheHomeOfAFailingTool", "immutable_file", refused_immutable, "immutable", eperm, true),
        // The home stays, empty, beneath the mount, and is named.
        changed("MountOverTheHome", "mount_over_home", "mounted another file system over it", true, "",
                R"(OsError { code: 16, kind: ResourceBusy, message: "Device or resource busy" })"),
        changed("TemporaryDirectorySwappedForALink", "swap_temp_dir",
                "moved or replaced a folder above it, so that its path leads elsewhere"),
        changed("TemporaryDirectorySwappedForALinkToAMount", "swap_temp_dir_mounted",
                "moved or replaced a folder above it, so that its path leads elsewhere", true),
        changed("HomeMovedAndLinked", "move_home_and_link", "moved it away and left a symbolic link in its place"),
        changed("HomeDeleted", "delete_home", "deleted it"),
        [] {
            Row row =
                changed("HomeReplacedByAFile", "replace_home_with_file", "deleted it and left a file in its place");
            row.leaves_at_name = true;
            return row;
        }(),
    };
}

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++found;
    return found;
}

class HomeRemoval : public ::testing::TestWithParam<Row> {
protected:
    // What a run left must not outlive the test: mounts are taken away and
    // flags cleared, so that the scratch directories can go.
    void TearDown() override {
        if (!std::filesystem::exists(tmpdir_.path())) return;
        for (const auto& home : std::filesystem::directory_iterator(tmpdir_.path())) {
            ::umount2((home.path() / "mounted").c_str(), MNT_DETACH);
            selftest::set_immutable(home.path() / "immutable", false);
        }
    }

    std::vector<std::string> command(const Row& row) const {
        std::vector<std::string> argv;
        if (row.in_namespace) argv = in_own_namespace;
        if (row.descriptor_limit) argv = {"sh", "-c", "ulimit -n " + *row.descriptor_limit + " && exec \"$@\"", "sh"};
        argv.insert(argv.end(), {"timeout", "--signal=KILL", hang_bound_seconds});
        if (row.unprivileged && ::geteuid() == 0)
            argv.insert(argv.end(), {"setpriv", "--reuid=" + std::to_string(nobody),
                                     "--regid=" + std::to_string(nobody), "--clear-groups", "--"});
        argv.emplace_back(PRIMER_FIRST_RUN_PATH);
        argv.emplace_back("--exact");
        argv.insert(argv.end(), row.cases.begin(), row.cases.end());
        return argv;
    }

    std::vector<selftest::EnvChange> env(const Row& row) const {
        std::vector<selftest::EnvChange> env = {
            {"BUILD_EXE_rook", FAKE_ROOK_PATH},
            {"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", std::nullopt},
            {"FAKE_ROOK_MODE", std::nullopt},
            {"FAKE_ROOK_HOME_MODE", row.home_mode},
            {"FAKE_ROOK_OUTSIDE", outside_.path().native()},
            {"TMPDIR", temp_dir(row)},
            {"HARNESS_TEST_THREADS", "1"},
            {"HARNESS_MIN_STACK", std::nullopt},
            {"HARNESS_UNSTABLE", std::nullopt},
            {"HARNESS_NOCAPTURE", std::nullopt},
            {"HARNESS_BACKTRACE", std::nullopt},
            {"HARNESS_TEST_SHUFFLE", std::nullopt},
            {"HARNESS_TEST_SHUFFLE_SEED", std::nullopt},
        };
        env.insert(env.end(), row.env.begin(), row.env.end());
        return env;
    }

    std::string temp_dir(const Row& row) const { return row.own_tmpdir ? tmpdir_ / "t" : tmpdir_.path(); }

    // Every home, or what stands at a home's name, anywhere in the scratch
    // directory, links not followed.
    std::vector<std::string> home_names_left() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmpdir_.path()))
            if (entry.path().filename().native().starts_with(".tmp")) found.push_back(entry.path());
        return found;
    }

    // Files outside that must survive, and what each holds.
    void make_outside() {
        ASSERT_FALSE(fs::write_file(outside_ / "keep", "kept"));
        ASSERT_FALSE(fs::make_private_dir(outside_ / "src"));
        for (const char* name : {"keep-a", "keep-b", "keep-c"})
            ASSERT_FALSE(fs::write_file(outside_ / "src" / name, "kept"));
    }

    // Those, and every file the tool added outside.
    std::vector<std::string> outside_files() const {
        std::vector<std::string> files = {outside_ / "keep", outside_ / "src/keep-a", outside_ / "src/keep-b",
                                          outside_ / "src/keep-c"};
        const auto log = fs::read_file(outside_ / "made.log");
        const std::string made = log ? log.value() : std::string();
        for (std::string_view text = made; !text.empty();) {
            const std::size_t end = text.find('\n');
            files.emplace_back(text.substr(0, end));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
        return files;
    }

    // The homes in TMPDIR, and what each holds.
    std::vector<std::set<std::string>> homes_left() const {
        std::vector<std::set<std::string>> homes;
        for (const auto& home : std::filesystem::directory_iterator(tmpdir_.path())) {
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(home.path()))
                names.insert(entry.path().filename());
            homes.push_back(names);
        }
        return homes;
    }

    // `text` with each home's path as HOME.
    std::string with_homes_named(const std::string& text) const {
        const std::regex home(std::regex_replace(tmpdir_.path().native(), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                 R"(\$&)") +
                              R"((/t)?/\.tmp[A-Za-z0-9]{6})");
        return selftest::with_placeholders(std::regex_replace(text, home, "HOME"));
    }

    selftest::ScratchDir tmpdir_;
    selftest::ScratchDir outside_;
};

TEST_P(HomeRemoval, EveryHomeGoesOrFailsItsCaseNamed) {
    const Row& row = GetParam();
    const auto refusal = row.refused ? row.refused(tmpdir_.path()) : std::nullopt;
    if (refusal) GTEST_SKIP() << *refusal;
    make_outside();
    if (row.own_tmpdir) {
        ASSERT_FALSE(fs::make_private_dir(temp_dir(row)));
    }
    if (row.unprivileged && ::geteuid() == 0) {
        ASSERT_EQ(::chown(tmpdir_.path().c_str(), nobody, nobody), 0);
        // A scratch directory under a folder that only its owner may enter
        // (a TMPDIR of mode 0700) is out of nobody's reach.
        const auto reach =
            selftest::run_program({"setpriv", "--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
                                   "--clear-groups", "--", "test", "-w", tmpdir_.path(), "-a", "-x", tmpdir_.path()});
        if (reach.status.render() != "ExitStatus(ExitStatus(0))")
            GTEST_SKIP() << "nobody cannot reach the temporary directory " << tmpdir_.path()
                         << ": a folder above it is closed to other users";
    }

    const auto run = selftest::run_program(command(row), env(row));
    const std::string out = with_homes_named(run.out);
    EXPECT_EQ(run.err, "");
    for (const auto& file : outside_files()) {
        const auto kept = fs::read_file(file);
        EXPECT_TRUE(kept && kept.value() == "kept") << file;
    }

    if (row.changed) {
        EXPECT_EQ(run.status.render(), "ExitStatus(ExitStatus(101))") << out;
        EXPECT_NE(out.find("\ntest result: FAILED. 0 passed; 1 failed;"), std::string::npos) << out;
        EXPECT_NE(out.find(":L:C:\n`rook hook-check` changed its temporary home \"HOME\": " + *row.changed + "\n"),
                  std::string::npos)
            << out;
        if (row.stays) {
            const std::string failure = "failed to remove temporary home \"HOME\": " + row.reason + " at \"HOME" +
                                        (row.stays->empty() ? "" : "/" + *row.stays) + "\"\n";
            EXPECT_EQ(count(out, "\n" + failure), 1U) << out;
        }
        // What stays is named in the report; nothing else stays.
        const auto left = home_names_left();
        EXPECT_EQ(left.size(), row.stays || row.leaves_at_name ? 1U : 0U) << out;
        for (const auto& path : left) EXPECT_NE(run.out.find("\"" + path + "\""), std::string::npos) << path;
        return;
    }
    if (!row.stays) {
        EXPECT_EQ(run.status.render(), "ExitStatus(ExitStatus(0))") << out;
        EXPECT_NE(out.find("\ntest result: ok. " + std::to_string(row.cases.size()) + " passed; 0 failed;"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(homes_left().empty());
        return;
    }
    EXPECT_EQ(run.status.render(), "ExitStatus(ExitStatus(101))") << out;
    EXPECT_NE(out.find("\ntest result: FAILED. 0 passed; " + std::to_string(all_cases.size()) + " failed;"),
              std::string::npos)
        << out;
    const std::string failure =
        "failed to remove temporary home \"HOME\": " + row.reason + " at \"HOME/" + *row.stays + "\"\n";
    for (const auto& name : all_cases) {
        SCOPED_TRACE(name);
        const std::string report = "\nthread '" + name + "' (ID) panicked at tests/primer_first_run.cpp:L:C:\n";
        const std::size_t at = out.find("---- " + name + " stdout ----\n");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string section = out.substr(at, out.find("\n----", at + 1) - at);
        if (row.tool_fails) {
            // The case keeps its own failure; the home follows on a line of its own.
            EXPECT_EQ(section.find(report + "failed to remove"), std::string::npos) << section;
            EXPECT_NE(section.find("\n" + failure), std::string::npos) << section;
        } else {
            EXPECT_NE(section.find(report + failure), std::string::npos) << section;
        }
    }
    EXPECT_EQ(count(out, failure), all_cases.size()) << out;
    const auto homes = homes_left();
    EXPECT_EQ(homes.size(), all_cases.size());
    for (const auto& home : homes) EXPECT_EQ(home, std::set<std::string>{*row.stays});
}

INSTANTIATE_TEST_SUITE_P(HostileHome, HomeRemoval, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
