#include "platform/fs.hpp"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handle.hpp"
#include "open_read.hpp"
#include "platform/windows/native_path.hpp"
#include "platform/windows/wide.hpp"

// Paths are WTF-8 byte strings with either slash; join writes backslashes.
// A reparse point (a symbolic link or a junction) counts as a link: never
// followed where a link would not be on Linux.
namespace platform::fs {
namespace {

using windows::Handle;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_separator(char c) { return c == '/' || c == '\\'; }

Result<std::wstring> native(std::string_view path) {
    auto converted = windows::native_path(path);
    if (!converted) return OsError{ERROR_INVALID_NAME};
    return std::move(*converted);
}

EntryType entry_type(DWORD attributes, DWORD file_type) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryType::symlink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::directory;
    switch (file_type) {
        case FILE_TYPE_DISK: return EntryType::regular;
        case FILE_TYPE_PIPE: return EntryType::fifo;
        case FILE_TYPE_CHAR: return EntryType::char_device;
        default: return EntryType::unknown;
    }
}

// Reads `file` to its end, but no more than `limit` bytes, into `bytes`.
Status read_up_to(HANDLE file, std::size_t limit, std::string& bytes) {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0)
        bytes.reserve(std::min(static_cast<std::size_t>(size.QuadPart) + 1, limit));
    char chunk[64 * 1024];
    while (bytes.size() < limit) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min(sizeof chunk, limit - bytes.size()));
        if (!::ReadFile(file, chunk, want, &n, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            return OsError::last();
        }
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    return std::nullopt;
}

// Opens a file for reading: never through a final reparse point.
Handle open_entry(const std::wstring& path, DWORD access) {
    return Handle(::CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
    const auto wide = native(path);
    if (!wide) return wide.error();
    const Handle file(::CreateFileW(wide.value().c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.is_open()) return OsError::last();
    std::string bytes;
    if (auto error = read_up_to(file.get(), std::string::npos, bytes)) return *error;
    return bytes;
}

// The attributes alone: Wine answers the whole record only with the file's
// name, which it does not have for a file reached through a folder moved
// since it was opened.
Result<RegularFileRead> read_regular_open(HANDLE file, std::size_t max_bytes) {
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) {
        const DWORD error = ::GetLastError();
        const DWORD type = ::GetFileType(file);
        if (type != FILE_TYPE_DISK)
            return RegularFileRead{.type = entry_type(0, type), .too_large = false, .bytes = {}};
        return OsError{static_cast<int>(error)};
    }
    const EntryType type = entry_type(info.FileAttributes, ::GetFileType(file));
    if (type != EntryType::regular) return RegularFileRead{.type = type, .too_large = false, .bytes = {}};

    RegularFileRead read;
    // One byte past the limit tells a file that is larger.
    if (auto error = read_up_to(file, max_bytes + 1, read.bytes)) return *error;
    if (read.bytes.size() > max_bytes) {
        read.too_large = true;
        read.bytes.clear();
    }
    return read;
}

Result<RegularFileRead> read_regular_file(const std::string& path, std::size_t max_bytes) {
    const auto wide = native(path);
    if (!wide) return wide.error();
    // Opening the entry itself, never a reparse point's target, and only for
    // reading: a named pipe or device would not be opened for its data.
    const Handle file = open_entry(wide.value(), GENERIC_READ);
    if (!file.is_open()) return OsError::last();
    return read_regular_open(file.get(), max_bytes);
}

Status write_file(const std::string& path, std::string_view bytes) {
    const auto wide = native(path);
    if (!wide) return wide.error();
    const Handle file(::CreateFileW(wide.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.is_open()) return OsError::last();
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return OsError::last();
        bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(file.get())) return OsError::last();
    return std::nullopt;
}

bool exists(const std::string& path) {
    const auto wide = windows::native_path(path);
    return wide && ::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool exists_following_links(const std::string& path) {
    const auto wide = windows::native_path(path);
    if (!wide) return false;
    // Opening the target: a dangling link, or one that loops, opens nothing.
    const Handle target(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return target.is_open() || ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool is_regular_file(const std::string& path) {
    const auto wide = windows::native_path(path);
    if (!wide) return false;
    // Following links: the target decides.
    const Handle file(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return file.is_open() && ::GetFileInformationByHandle(file.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && ::GetFileType(file.get()) == FILE_TYPE_DISK;
}

// The directory takes the permissions its parent hands down: under the
// user's temporary folder those are the user's alone.
Status make_private_dir(const std::string& path) {
    const auto wide = native(path);
    if (!wide) return wide.error();
    if (!::CreateDirectoryW(wide.value().c_str(), nullptr)) return OsError::last();
    return std::nullopt;
}

// GetTempPathW: TMP, then TEMP, then USERPROFILE, then the Windows folder.
std::string temp_dir() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1) return ".";
    std::wstring_view dir(buffer, n);
    while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.remove_suffix(1);
    return windows::from_wide(dir);
}

Result<std::string> executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return OsError::last();
        if (n < buffer.size()) {
            buffer.resize(n);
            return windows::from_wide(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string join(std::string_view dir, std::string_view name) {
    std::string joined(dir);
    if (!joined.empty() && !is_separator(joined.back())) joined += '\\';
    joined += name;
    return joined;
}

std::string_view parent_of(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos) return {};
    // A drive's root keeps its separator: "C:\x" gives "C:\".
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace platform::fs
