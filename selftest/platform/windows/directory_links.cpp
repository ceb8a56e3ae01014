/*
 * Makes junctions and directory symbolic links on Windows, returning nothing on success and
 * otherwise a sentence that says why there is no link. Both makers end in one shared check, which
 * looks at the disk even when the system call reported success. On failure that check reads the
 * thread's last error, so the failing call's code must still be set when it runs.
 */
#include "directory_links.hpp"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace selftest::windows {
namespace {

// Whether a reparse point stands at `link` now.
std::optional<std::string> seen(const std::string& link, const char* kind, bool claimed) {
    if (!claimed)
        return "this system would not make a " + std::string(kind) + " (error " + std::to_string(::GetLastError()) +
               ")";
    // These are the attributes of the link itself, not of its target, so a link to a missing
    // folder still counts as made.
    const DWORD attributes = ::GetFileAttributesW(std::filesystem::path(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return "this system said it made a " + std::string(kind) + ", but made none";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> make_junction(const std::string& link, const std::string& target) {
    if (!::CreateDirectoryW(std::filesystem::path(link).c_str(), nullptr)) return seen(link, "junction", false);
    // The substitute name is the one the system resolves, and it needs the NT prefix before a full
    // path; the print name is only for display.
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
    // Lengths leave out the nulls, which the zeroed buffer supplies. For the target C:\t, the
    // substitute takes 16 bytes, print_offset is 18, print_length 8 and data_length 8 + 18 + 8 + 2
    // = 36.
    buffer.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    buffer.print_offset = static_cast<WORD>(buffer.substitute_length + sizeof(wchar_t));
    buffer.print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
    substitute.copy(buffer.names, substitute.size());
    print.copy(buffer.names + substitute.size() + 1, print.size());
    buffer.data_length =
        static_cast<WORD>(4 * sizeof(WORD) + buffer.print_offset + buffer.print_length + sizeof(wchar_t));
    // Backup semantics are what let a directory be opened at all.
    const HANDLE dir = ::CreateFileW(std::filesystem::path(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return seen(link, "junction", false);
    DWORD returned = 0;
    // The header before the offsets does not count in data_length.
    const auto size = static_cast<DWORD>(offsetof(MountPoint, substitute_offset) + buffer.data_length);
    const bool made = ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, &buffer, size, nullptr, 0, &returned, nullptr);
    // Kept because the cleanup calls below may overwrite it before the message is built.
    const DWORD error = ::GetLastError();
    ::CloseHandle(dir);
    if (!made) {
        ::RemoveDirectoryW(std::filesystem::path(link).c_str());
        ::SetLastError(error);
    }
    return seen(link, "junction", made);
}

std::optional<std::string> make_directory_symlink(const std::string& link, const std::string& target) {
    return seen(link, "directory link",
                ::CreateSymbolicLinkW(std::filesystem::path(link).c_str(), std::filesystem::path(target).c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
}

}  // namespace selftest::windows
