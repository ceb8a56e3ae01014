#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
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

// A junction to `target` at `link`, made as the system's own tools make one:
// a directory with a mount-point reparse point. False where the file system
// takes none.
bool make_junction(const std::string& link, const std::string& target) {
    if (!::CreateDirectoryW(std::filesystem::path(link).c_str(), nullptr)) return false;
    const std::wstring substitute = L"\\??\\" + std::filesystem::path(target).wstring();
    const std::wstring print = std::filesystem::path(target).wstring();
    // The mount-point form of REPARSE_DATA_BUFFER, which the SDK keeps in a
    // driver header: the tag and sizes, four offsets and lengths in bytes,
    // then both names, each ending in a null.
    struct MountPoint {
        DWORD tag;
        WORD data_length;
        WORD reserved;
        WORD substitute_offset, substitute_length, print_offset, print_length;
        wchar_t names[MAX_PATH * 2 + 2];
    } buffer{};
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    buffer.print_offset = static_cast<WORD>(buffer.substitute_length + sizeof(wchar_t));
    buffer.print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
    substitute.copy(buffer.names, substitute.size());
    print.copy(buffer.names + substitute.size() + 1, print.size());
    buffer.data_length =
        static_cast<WORD>(4 * sizeof(WORD) + buffer.print_offset + buffer.print_length + sizeof(wchar_t));
    const HANDLE dir = ::CreateFileW(std::filesystem::path(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    // The header before the offsets does not count in data_length.
    const auto size = static_cast<DWORD>(offsetof(MountPoint, substitute_offset) + buffer.data_length);
    const bool made = ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, &buffer, size, nullptr, 0, &returned, nullptr);
    ::CloseHandle(dir);
    return made;
}

bool make_symbolic_link(const std::string& link, const std::string& target) {
    return ::CreateSymbolicLinkW(std::filesystem::path(link).c_str(), std::filesystem::path(target).c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

// A directory link inside the tree made by `make`, a symbolic link or a
// junction, goes as a link: what it points at stays, read-only file included.
void expect_link_removed_alone(bool (*make)(const std::string&, const std::string&), const char* kind) {
    const selftest::ScratchDir scratch;
    const std::string outside = platform::fs::join(scratch.path().string(), "outside");
    const std::string tree = platform::fs::join(scratch.path().string(), "tree");
    ASSERT_EQ(platform::fs::make_private_dir(outside), std::nullopt);
    const std::string kept = platform::fs::join(outside, "keep");
    ASSERT_EQ(platform::fs::write_file(kept, "kept"), std::nullopt);
    ::SetFileAttributesW(std::filesystem::path(kept).c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(platform::fs::make_private_dir(tree), std::nullopt);
    if (!make(platform::fs::join(tree, "link"), outside))
        GTEST_SKIP() << "this system would not make a " << kind << " (error " << ::GetLastError() << ")";
    EXPECT_EQ(platform::fs::remove_tree(tree), std::nullopt);
    EXPECT_FALSE(platform::fs::exists(tree));
    EXPECT_EQ(platform::fs::read_file(kept).value(), "kept");
    ::SetFileAttributesW(std::filesystem::path(kept).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFs, RemovalNeverFollowsADirectoryLink) { expect_link_removed_alone(make_symbolic_link, "directory link"); }

// Wine 8 makes no junction (ERROR_NOT_SUPPORTED): skipped there.
TEST(WindowsFs, RemovalNeverFollowsAJunction) { expect_link_removed_alone(make_junction, "junction"); }

}  // namespace
