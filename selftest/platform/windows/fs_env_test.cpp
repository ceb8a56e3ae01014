#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(platform::env::get_text("PRIMER_WTF8_PROBE"), std::nullopt);
    // A surrogate pair spelt as two code points would come back as one: refused.
    EXPECT_NE(platform::env::set("PRIMER_WTF8_PROBE", "\xED\xA0\xBD\xED\xB8\x80"), std::nullopt);
    ASSERT_EQ(platform::env::remove("Primer_Wtf8_Probe"), std::nullopt);
    EXPECT_EQ(platform::env::get_bytes("PRIMER_WTF8_PROBE"), std::nullopt);
}

TEST(WindowsFs, RemovalClearsReadOnlyEntriesAtEveryLevel) {
    const selftest::ScratchDir scratch;
    std::string dir = platform::fs::join(scratch.path().string(), "tree");
    const std::string root = dir;
    ASSERT_EQ(platform::fs::make_private_dir(root), std::nullopt);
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

// A directory link inside the tree goes as a link: what it points at stays.
TEST(WindowsFs, RemovalNeverFollowsADirectoryLink) {
    const selftest::ScratchDir scratch;
    const std::string outside = platform::fs::join(scratch.path().string(), "outside");
    const std::string tree = platform::fs::join(scratch.path().string(), "tree");
    ASSERT_EQ(platform::fs::make_private_dir(outside), std::nullopt);
    ASSERT_EQ(platform::fs::write_file(platform::fs::join(outside, "keep"), "kept"), std::nullopt);
    ASSERT_EQ(platform::fs::make_private_dir(tree), std::nullopt);
    const std::string link = platform::fs::join(tree, "link");
    if (!::CreateSymbolicLinkW(std::filesystem::path(link).c_str(), std::filesystem::path(outside).c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this system would not create a directory link";
    EXPECT_EQ(platform::fs::remove_tree(tree), std::nullopt);
    EXPECT_FALSE(platform::fs::exists(tree));
    EXPECT_EQ(platform::fs::read_file(platform::fs::join(outside, "keep")).value(), "kept");
}

}  // namespace
