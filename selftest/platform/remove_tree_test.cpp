// Removing trees that a tool shaped against their removal: deeper than the
// descriptor limit, on a small stack, with another file system mounted inside,
// with an entry that cannot be deleted.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "immutable_flag.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/fs.hpp"
#include "platform/linux_calls.hpp"
#include "platform/removal_seam.hpp"
#include "platform/thread.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = platform::fs;

std::string describe(const std::optional<fs::RemovalError>& removal) {
    return removal ? removal->error.render() + " at " + removal->path : "removed";
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// A chain of `depth` directories named "d" in `top`, made a level at a time:
// its path is longer than any one call takes.
void make_chain(const std::string& top, int depth) {
    platform::FileDescriptor dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < depth && dir.is_open(); ++level) {
        ASSERT_EQ(::mkdirat(dir.get(), "d", 0700), 0) << std::strerror(errno);
        dir = platform::FileDescriptor(::openat(dir.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_TRUE(dir.is_open()) << std::strerror(errno);
}

// The soft limit on open descriptors, lowered for the object's lifetime.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

TEST(RemoveTree, RemovesAChainFarDeeperThanTheDescriptorLimitOnASmallStack) {
    const selftest::ScratchDir tree;
    const std::string top = tree / "deep";
    ASSERT_FALSE(fs::make_private_dir(top));
    make_chain(top, 1000);
    std::optional<fs::RemovalError> removal;
    {
        const DescriptorLimit limit(64);
        auto thread = platform::spawn_thread(64 * 1024, [&] { removal = fs::remove_tree(top); });
        ASSERT_TRUE(thread) << thread.error().render();
        thread.value().join();
    }
    EXPECT_FALSE(removal) << describe(removal);
    EXPECT_TRUE(tree.empty());
}

// Only root may mount; where the system refuses, the test is skipped.
TEST(RemoveTree, LeavesAnotherMountAndWhatHoldsItAloneAndRemovesTheRest) {
    const selftest::ScratchDir tree;
    const std::string outside = tree / "outside";
    ASSERT_FALSE(fs::make_private_dir(outside));
    ASSERT_FALSE(fs::write_file(outside + "/keep", "kept"));
    ASSERT_EQ(::chmod(outside.c_str(), 0500), 0);  // its mode is not the removal's to change

    const std::string doomed = tree / "doomed";
    const std::string mounted = doomed + "/mounted";
    ASSERT_FALSE(fs::make_private_dir(doomed));
    ASSERT_FALSE(fs::make_private_dir(doomed + "/sub"));
    ASSERT_FALSE(fs::write_file(doomed + "/sub/file", "x"));
    ASSERT_FALSE(fs::write_file(doomed + "/file", "x"));
    ASSERT_FALSE(fs::make_private_dir(mounted));
    // A bind mount of the same file system: the device alone does not tell.
    if (!PLATFORM_LINUX_CALLS)
        GTEST_SKIP() << "on the portable path only the device tells a mount, and this one has the same";
    if (::mount(outside.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);

    const auto removal = fs::remove_tree(doomed);
    const bool unmounted = ::umount2(mounted.c_str(), MNT_DETACH) == 0;
    EXPECT_TRUE(unmounted) << std::strerror(errno);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->error.code, EXDEV) << describe(removal);
    EXPECT_EQ(removal->path, mounted);
    EXPECT_EQ(names_in(doomed), std::set<std::string>{"mounted"});
    struct stat info {};
    ASSERT_EQ(::stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0500u);
    EXPECT_EQ(fs::read_file(outside + "/keep").value(), "kept");
    ASSERT_EQ(::chmod(outside.c_str(), 0700), 0);
}

// Only root may set the flag, and only some file systems keep it.
TEST(RemoveTree, RemovesAllButAnEntryThatCannotBeDeleted) {
    const selftest::ScratchDir tree;
    const std::string doomed = tree / "doomed";
    const std::string immutable = doomed + "/immutable";
    ASSERT_FALSE(fs::make_private_dir(doomed));
    ASSERT_FALSE(fs::write_file(doomed + "/a-file", "x"));
    ASSERT_FALSE(fs::write_file(immutable, "x"));
    ASSERT_FALSE(fs::make_private_dir(doomed + "/z-dir"));
    ASSERT_FALSE(fs::write_file(doomed + "/z-dir/file", "x"));
    if (!selftest::set_immutable(immutable, true)) GTEST_SKIP() << "no immutable files here: " << std::strerror(errno);

    const auto removal = fs::remove_tree(doomed);
    EXPECT_EQ(names_in(doomed), std::set<std::string>{"immutable"});
    ASSERT_TRUE(selftest::set_immutable(immutable, false));
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->error.code, EPERM) << describe(removal);
    EXPECT_EQ(removal->path, immutable);
}

// Only root may mount; where the system refuses, the test is skipped.
TEST(RemoveTree, LeavesATopThatIsAMountAloneWithWhatIsInIt) {
    const selftest::ScratchDir tree;
    const std::string outside = tree / "outside";
    const std::string doomed = tree / "doomed";
    ASSERT_FALSE(fs::make_private_dir(outside));
    ASSERT_FALSE(fs::write_file(outside + "/keep", "kept"));
    ASSERT_FALSE(fs::make_private_dir(doomed));
    if (!PLATFORM_LINUX_CALLS)
        GTEST_SKIP() << "on the portable path only the device tells a mount, and this one has the same";
    if (::mount(outside.c_str(), doomed.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);

    const auto removal = fs::remove_tree(doomed);
    const auto kept = fs::read_file(outside + "/keep");
    EXPECT_EQ(::umount2(doomed.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->error.code, EXDEV) << describe(removal);
    EXPECT_EQ(removal->path, doomed);
    EXPECT_TRUE(kept && kept.value() == "kept");
}

// ---- Through the removal's seam: what another system answers, and what a
// tool still running beside the removal could do at a chosen step of it.

// The names that the seam answers EPERM for, as macOS and the BSDs answer for
// a directory, and as every system answers for an immutable file or an entry
// of a sticky folder.
std::vector<std::string> refused_names;

int unlink_as_elsewhere(int dir, const char* name, int flags) {
    for (const auto& refused : refused_names)
        if (refused == name) {
            errno = EPERM;
            return -1;
        }
    const int result = platform::removal_seam::system_unlinkat(dir, name, flags);
    if (result != 0 && errno == EISDIR) errno = EPERM;
    return result;
}

TEST(RemoveTree, EntersOnlyADirectoryThatUnlinkRefusesWithEperm) {
    struct Case {
        std::string what;
        std::vector<std::string> refused;
        std::optional<std::string> stays;  // the entry reported, under the top
    };
    const std::vector<Case> cases = {
        {"every directory refused as on macOS", {}, std::nullopt},
        {"a file that may not go", {"stuck"}, "stuck"},
        {"a link to a folder outside that may not go", {"link"}, "link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const selftest::ScratchDir tree;
        const std::string outside = tree / "outside";
        const std::string doomed = tree / "doomed";
        ASSERT_FALSE(fs::make_private_dir(outside));
        ASSERT_FALSE(fs::write_file(outside + "/keep", "kept"));
        ASSERT_FALSE(fs::make_private_dir(doomed));
        ASSERT_FALSE(fs::make_private_dir(doomed + "/rookery"));
        ASSERT_FALSE(fs::make_private_dir(doomed + "/rookery/inner"));
        ASSERT_FALSE(fs::write_file(doomed + "/rookery/inner/state", "x"));
        ASSERT_FALSE(fs::write_file(doomed + "/stuck", "x"));
        ASSERT_EQ(::symlink(outside.c_str(), (doomed + "/link").c_str()), 0);

        refused_names = c.refused;
        std::optional<fs::RemovalError> removal;
        {
            const platform::removal_seam::Replacement seam(unlink_as_elsewhere);
            removal = fs::remove_tree(doomed);
        }
        EXPECT_EQ(fs::read_file(outside + "/keep").value(), "kept");
        if (!c.stays) {
            EXPECT_FALSE(removal) << describe(removal);
            EXPECT_FALSE(fs::exists(doomed));
            continue;
        }
        ASSERT_TRUE(removal);
        EXPECT_EQ(removal->error.code, EPERM) << describe(removal);
        EXPECT_EQ(removal->path, doomed + "/" + *c.stays);
        EXPECT_EQ(names_in(doomed), std::set<std::string>{*c.stays});
    }
}

// The folder being emptied is moved out of the tree after the first entry
// in it went; the removal climbs back through "..", which now leads outside.
struct MoveOut {
    ino_t top = 0;
    std::string from_dir;  // the tree's top, whose subfolders are moved
    std::string to_dir;    // outside
    bool moved = false;
};
MoveOut move_out;

int unlink_then_move_out(int dir, const char* name, int flags) {
    const int result = platform::removal_seam::system_unlinkat(dir, name, flags);
    struct stat emptied {};
    if (move_out.moved || ::fstat(dir, &emptied) != 0 || emptied.st_ino == move_out.top) return result;
    for (const char* sub : {"sub1", "sub2"}) {
        struct stat info {};
        const std::string from = move_out.from_dir + "/" + sub;
        if (::lstat(from.c_str(), &info) == 0 && info.st_ino == emptied.st_ino) {
            move_out.moved = ::rename(from.c_str(), (move_out.to_dir + "/moved").c_str()) == 0;
        }
    }
    return result;
}

TEST(RemoveTree, StopsWhereAFolderBeingEmptiedWasMovedOutOfTheTree) {
    const selftest::ScratchDir tree;
    const std::string outside = tree / "outside";
    const std::string doomed = tree / "doomed";
    // Outside holds every name the tree holds: a removal that followed the
    // moved folder out would find them all there.
    for (const std::string& top : {doomed, outside}) {
        ASSERT_FALSE(fs::make_private_dir(top));
        for (const char* name : {"a", "b"}) ASSERT_FALSE(fs::write_file(top + "/" + name, "kept"));
        for (const char* sub : {"/sub1", "/sub2"}) {
            ASSERT_FALSE(fs::make_private_dir(top + sub));
            for (const char* name : {"/x", "/y", "/z"}) ASSERT_FALSE(fs::write_file(top + sub + name, "kept"));
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(doomed.c_str(), &info), 0);
    move_out = {.top = info.st_ino, .from_dir = doomed, .to_dir = outside, .moved = false};

    std::optional<fs::RemovalError> removal;
    {
        const platform::removal_seam::Replacement seam(unlink_then_move_out);
        removal = fs::remove_tree(doomed);
    }
    ASSERT_TRUE(move_out.moved);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->error.code, ENOENT) << describe(removal);
    for (const std::string name : {"a", "b", "sub1/x", "sub1/y", "sub1/z", "sub2/x", "sub2/y", "sub2/z"}) {
        const auto kept = fs::read_file(outside + "/" + name);
        EXPECT_TRUE(kept && kept.value() == "kept") << name;
    }
}

}  // namespace
