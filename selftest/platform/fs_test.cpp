/*
 * Runs the file system helpers on real files, directories, links and a fifo, and compares
 * contents, entry types and errno values. Tests that create entries do so in a ScratchDir of their
 * own, so none depends on what another left. Helpers that return only a status are true when they
 * hold an error, so ASSERT_FALSE on them means success, whereas read results are true on success.
 * Links, modes and the fifo are set up with direct POSIX calls.
 */
#include "platform/fs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "scoped_env.hpp"
#include "scratch_dir.hpp"

namespace {

using selftest::ScopedEnv;
namespace fs = platform::fs;

// i * 7 alone repeats every 256 bytes, so blocks of 4096 bytes, say, could change places
// unnoticed. The i / 251 term shifts the pattern slowly and makes such a swap show.
std::string binary_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Flattens both kinds of result to an errno number, with 0 for success, so that tests can compare
// codes directly.
int error_code(const platform::Status& status) { return status ? status->code : 0; }
int error_code(const std::optional<fs::RemovalError>& removal) { return removal ? removal->error.code : 0; }

TEST(Fs, WriteThenReadKeepsEveryByteAndTruncates) {
    const selftest::ScratchDir tree;
    const auto file = tree / "data";
    const std::string large = binary_bytes(300 * 1024);  // more than one read chunk, with NULs
    ASSERT_FALSE(fs::write_file(file, large));
    auto read = fs::read_file(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), large);

    // Five bytes over 300 KiB: without truncation the old tail would still follow them.
    ASSERT_FALSE(fs::write_file(file, "short"));
    EXPECT_EQ(fs::read_file(file).value(), "short");

    ASSERT_FALSE(fs::write_file(file, ""));
    EXPECT_EQ(fs::read_file(file).value(), "");
}

TEST(Fs, ReadAndWriteReportOsErrors) {
    const selftest::ScratchDir tree;
    EXPECT_EQ(fs::read_file(tree / "missing").error().code, ENOENT);
    EXPECT_EQ(fs::read_file(tree.path()).error().code, EISDIR);
    EXPECT_EQ(error_code(fs::write_file(tree / "no-dir" / "file", "x")), ENOENT);
    EXPECT_FALSE(fs::exists(tree / "no-dir"));  // parents are never created
}

TEST(Fs, ExistsLooksAtTheLinkAndTheOtherQueriesFollowIt) {
    const selftest::ScratchDir tree;
    ASSERT_FALSE(fs::write_file(tree / "file", "x"));
    ASSERT_FALSE(fs::make_private_dir(tree / "dir"));
    ASSERT_EQ(::symlink((tree / "file").c_str(), (tree / "link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink((tree / "dir").c_str(), (tree / "link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink((tree / "gone").c_str(), (tree / "dangling").c_str()), 0);
    // A relative target is resolved in the link's own directory, so this link leads to itself.
    ASSERT_EQ(::symlink("loop", (tree / "loop").c_str()), 0);

    struct Case {
        std::string name;
        bool exists;
        bool exists_followed;
        bool regular;
    };
    const Case cases[] = {
        {"file", true, true, true},         {"dir", true, true, false},
        {"link-to-file", true, true, true}, {"link-to-dir", true, true, false},
        {"dangling", true, false, false},   {"loop", true, false, false},         // ELOOP reads as absent
        {"nothing", false, false, false},   {"file/below", false, false, false},  // ENOTDIR reads as absent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(tree / c.name), c.exists);
        EXPECT_EQ(fs::exists_following_links(tree / c.name), c.exists_followed);
        EXPECT_EQ(fs::is_regular_file(tree / c.name), c.regular);
    }
}

TEST(Fs, PrivateDirIsOwnerOnlyAndRefusesATakenName) {
    const selftest::ScratchDir tree;
    const auto dir = tree / "home";
    ASSERT_FALSE(fs::make_private_dir(dir));
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // The mask picks out the group and other permission bits, of which none may be set.
    EXPECT_EQ(info.st_mode & 0077, 0u);
    EXPECT_EQ(error_code(fs::make_private_dir(dir)), EEXIST);
    ASSERT_FALSE(fs::write_file(tree / "file", ""));
    EXPECT_EQ(error_code(fs::make_private_dir(tree / "file")), EEXIST);
}

TEST(Fs, RemoveTreeRemovesLinksWithoutFollowingThem) {
    const selftest::ScratchDir tree;
    // Stands beside the doomed tree, not in it, so only the link named escape leads here; a
    // removal that followed the link would take the kept file.
    const auto outside = tree / "outside";
    ASSERT_FALSE(fs::make_private_dir(outside));
    ASSERT_FALSE(fs::write_file(outside / "keep", "kept"));

    const auto doomed = tree / "doomed";
    ASSERT_FALSE(fs::make_private_dir(doomed));
    ASSERT_FALSE(fs::make_private_dir(doomed / "nested"));
    ASSERT_FALSE(fs::write_file(doomed / "nested" / "file", "x"));
    ASSERT_EQ(::symlink(outside.c_str(), (doomed / "nested" / "escape").c_str()), 0);

    EXPECT_FALSE(fs::remove_tree(doomed));
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_EQ(fs::read_file(outside / "keep").value(), "kept");

    // A second removal finds nothing and says so: a missing path is an error, not a quiet success.
    EXPECT_EQ(error_code(fs::remove_tree(doomed)), ENOENT);
    ASSERT_FALSE(fs::write_file(tree / "plain", ""));
    EXPECT_FALSE(fs::remove_tree(tree / "plain"));
    EXPECT_FALSE(fs::exists(tree / "plain"));

    // A link to a directory, given itself, goes alone.
    ASSERT_EQ(::symlink(outside.c_str(), (tree / "link").c_str()), 0);
    EXPECT_FALSE(fs::remove_tree(tree / "link"));
    EXPECT_FALSE(fs::exists(tree / "link"));
    EXPECT_EQ(fs::read_file(outside / "keep").value(), "kept");
}

TEST(Fs, RemoveTreeUnlocksOnlyWhatItRemoves) {
    const selftest::ScratchDir tree;
    const auto outside = tree / "outside";
    ASSERT_FALSE(fs::make_private_dir(outside));
    ASSERT_FALSE(fs::write_file(outside / "keep", "kept"));
    // Without write permission for the owner, the directory shows by its mode whether a removal
    // unlocked it through the link.
    ASSERT_EQ(::chmod(outside.c_str(), 0500), 0);

    const auto doomed = tree / "doomed";
    ASSERT_FALSE(fs::make_private_dir(doomed));
    ASSERT_FALSE(fs::make_private_dir(doomed / "locked"));
    ASSERT_FALSE(fs::write_file(doomed / "locked" / "file", "x"));
    ASSERT_EQ(::symlink(outside.c_str(), (doomed / "locked" / "escape").c_str()), 0);
    // The inner directory is locked first: once doomed has mode 0, an ordinary user can no longer
    // reach a path below it. For the same reason the file and the link are made before either
    // chmod.
    ASSERT_EQ(::chmod((doomed / "locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(doomed.c_str(), 0), 0);

    EXPECT_FALSE(fs::remove_tree(doomed));
    EXPECT_FALSE(fs::exists(doomed));
    struct stat info {};
    ASSERT_EQ(::stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0500u);  // the link was removed, its target left as it was
    EXPECT_EQ(fs::read_file(outside / "keep").value(), "kept");
    // Unlinking the kept file needs write permission on its directory, so this is given back
    // before the scratch directory goes.
    ASSERT_EQ(::chmod(outside.c_str(), 0700), 0);
}

TEST(Fs, ReadRegularFileReadsOnlyARegularFileAndNoMoreThanTheLimit) {
    const selftest::ScratchDir tree;
    ASSERT_FALSE(fs::write_file(tree / "four", "1234"));
    // Nothing ever opens this fifo for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo((tree / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("four", (tree / "link").c_str()), 0);
    ASSERT_FALSE(fs::make_private_dir(tree / "dir"));

    struct Case {
        std::string name;
        std::size_t limit;
        fs::EntryType type;
        bool too_large;
        std::string bytes;
    };
    // The limit is inclusive: four bytes fit within 4, while a limit of 3 reports too_large with
    // no bytes at all, not the first three. A link is reported as a link, though its target is a
    // regular file.
    const Case cases[] = {
        {"four", 4, fs::EntryType::regular, false, "1234"}, {"four", 3, fs::EntryType::regular, true, ""},
        {"four", 0, fs::EntryType::regular, true, ""},      {"fifo", 4, fs::EntryType::fifo, false, ""},
        {"link", 4, fs::EntryType::symlink, false, ""},     {"dir", 4, fs::EntryType::directory, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " within " + std::to_string(c.limit));
        const auto read = fs::read_regular_file(tree / c.name, c.limit);
        ASSERT_TRUE(read) << read.error().render();
        EXPECT_EQ(read.value().type, c.type);
        EXPECT_EQ(read.value().too_large, c.too_large);
        EXPECT_EQ(read.value().bytes, c.bytes);
    }
    EXPECT_EQ(fs::read_regular_file(tree / "missing", 4).error().code, ENOENT);
    // ENOTDIR comes through as an error here, unlike in exists, which reads it as absent.
    EXPECT_EQ(fs::read_regular_file(tree / "four" / "below", 4).error().code, ENOTDIR);
}

TEST(Fs, PathTextsJoinAndSplitAtSlashes) {
    // The name is what follows the last slash, so "/a/b/" has an empty one. The parent loses that
    // slash unless it is the root: "/c" gives "/", not "".
    const struct {
        std::string_view path, parent, name;
    } splits[] = {
        {"/a/b/c", "/a/b", "c"}, {"/c", "/", "c"}, {"c", "", "c"}, {"a/b", "a", "b"}, {"/a/b/", "/a/b", ""},
    };
    for (const auto& s : splits) {
        EXPECT_EQ(fs::parent_of(s.path), s.parent) << s.path;
        EXPECT_EQ(fs::file_name_of(s.path), s.name) << s.path;
    }
    // A slash is added only after a directory that is not empty and does not already end in one.
    const struct {
        std::string_view dir, name, joined;
    } joins[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/", "b", "/b"}, {"", "b", "b"}, {"a", "b/c", "a/b/c"}};
    for (const auto& j : joins) EXPECT_EQ(fs::join(j.dir, j.name), j.joined) << j.dir << " + " << j.name;
}

TEST(Fs, TempDirComesFromTmpdirAndIsAbsolute) {
    // A relative TMPDIR is expected to be resolved against this directory.
    const auto cwd = std::filesystem::current_path();
    struct Case {
        std::optional<std::string> tmpdir;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "/tmp"},
        {"", "/tmp"},
        {"/var/scratch", "/var/scratch"},
        {"relative/scratch", (cwd / "relative/scratch").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir.value_or("<unset>"));
        ScopedEnv env;
        // The unset case has to remove the variable, since the environment the tests run in may
        // already have one.
        if (c.tmpdir) env.set("TMPDIR", *c.tmpdir);
        else env.remove("TMPDIR");
        EXPECT_EQ(fs::temp_dir(), c.expected);
    }
}

TEST(Fs, ExecutablePathNamesThisProgram) {
    const auto path = fs::executable_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(path.value().front(), '/');
    // The name of the test binary is written out here, so renaming that target means changing this
    // line too.
    EXPECT_EQ(fs::file_name_of(path.value()), "platform_test");
    EXPECT_TRUE(fs::is_regular_file(path.value()));
}

}  // namespace
