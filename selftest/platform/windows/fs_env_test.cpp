/*
 * Checks two things Windows does in its own way: environment variables, whose names match without
 * case and whose values need not be valid Unicode, and the removal of a tree that holds read-only
 * entries or directory links. Calls that change something give back an error or nothing, so
 * comparing with std::nullopt asks for success. The link cases share one helper, which takes the
 * function that makes the link as a parameter.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "directory_links.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "scoped_env.hpp"
#include "scratch_dir.hpp"

namespace {

TEST(WindowsEnv, NamesCompareWithoutCaseAndValuesComeBackUnitForUnit) {
    selftest::ScopedEnv env;
    env.assign("PRIMER_WTF8_PROBE", std::nullopt);
    // An unpaired surrogate: not UTF-8, but a Windows value all the same.
    const std::string lone_surrogate = "a\xED\xA0\x80z";
    ASSERT_EQ(platform::env::set("primer_wtf8_probe", lone_surrogate), std::nullopt);
    EXPECT_EQ(platform::env::get_bytes("PRIMER_WTF8_PROBE"), lone_surrogate);
    // ED A0 80 spells U+D800, half of a surrogate pair, which strict UTF-8 excludes. The text
    // getter therefore gives nothing, although the variable is set and its bytes were just read.
    EXPECT_EQ(platform::env::get_text("PRIMER_WTF8_PROBE"), std::nullopt);
    // A surrogate pair spelt as two code points would come back as one: refused.
    EXPECT_NE(platform::env::set("PRIMER_WTF8_PROBE", "\xED\xA0\xBD\xED\xB8\x80"), std::nullopt);
    ASSERT_EQ(platform::env::remove("Primer_Wtf8_Probe"), std::nullopt);
    // Only the byte getter can show the removal: the text getter gave nothing even while the
    // variable was set.
    EXPECT_EQ(platform::env::get_bytes("PRIMER_WTF8_PROBE"), std::nullopt);
}

TEST(WindowsFs, RemovalClearsReadOnlyEntriesAtEveryLevel) {
    const selftest::ScratchDir scratch;
    std::string dir = platform::fs::join(scratch.path().string(), "tree");
    const std::string root = dir;
    ASSERT_EQ(platform::fs::make_private_dir(root), std::nullopt);
    // A separator and "level" add 6 characters, so 40 levels add 240 to the path of the root.
    // After the loop dir names the deepest folder, the only folder made read-only itself.
    for (int level = 0; level < 40; ++level) {
        dir = platform::fs::join(dir, "level");
        ASSERT_EQ(platform::fs::make_private_dir(dir), std::nullopt);
        const std::string file = platform::fs::join(dir, "locked");
        ASSERT_EQ(platform::fs::write_file(file, "x"), std::nullopt);
        ::SetFileAttributesW(std::filesystem::path(file).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    ::SetFileAttributesW(std::filesystem::path(dir).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(platform::fs::remove_tree(root), std::nullopt);
    EXPECT_FALSE(platform::fs::exists(root));
}

// A directory link inside the tree made by `make`, a symbolic link or a
// junction, goes as a link: what it points at stays, read-only file included.
void expect_link_removed_alone(std::optional<std::string> (*make)(const std::string&, const std::string&)) {
    const selftest::ScratchDir scratch;
    const std::string outside = platform::fs::join(scratch.path().string(), "outside");
    const std::string tree = platform::fs::join(scratch.path().string(), "tree");
    ASSERT_EQ(platform::fs::make_private_dir(outside), std::nullopt);
    const std::string kept = platform::fs::join(outside, "keep");
    ASSERT_EQ(platform::fs::write_file(kept, "kept"), std::nullopt);
    ::SetFileAttributesW(std::filesystem::path(kept).c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(platform::fs::make_private_dir(tree), std::nullopt);
    // GTEST_SKIP returns from this helper alone. The tests that call it do nothing afterwards, so
    // the skip ends them too; a step added after such a call would still run.
    if (const auto refused = make(platform::fs::join(tree, "link"), outside)) GTEST_SKIP() << *refused;
    EXPECT_EQ(platform::fs::remove_tree(tree), std::nullopt);
    EXPECT_FALSE(platform::fs::exists(tree));
    EXPECT_EQ(platform::fs::read_file(kept).value(), "kept");
    ::SetFileAttributesW(std::filesystem::path(kept).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Skipped under Wine 8, which makes neither.
TEST(WindowsFs, RemovalNeverFollowsADirectoryLink) {
    expect_link_removed_alone(selftest::windows::make_directory_symlink);
}

TEST(WindowsFs, RemovalNeverFollowsAJunction) { expect_link_removed_alone(selftest::windows::make_junction); }

}  // namespace
