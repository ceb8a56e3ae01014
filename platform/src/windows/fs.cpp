#include "platform/fs.hpp"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handle.hpp"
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
Status read_up_to(const Handle& file, std::size_t limit, std::string& bytes) {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
        bytes.reserve(std::min(static_cast<std::size_t>(size.QuadPart) + 1, limit));
    char chunk[64 * 1024];
    while (bytes.size() < limit) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min(sizeof chunk, limit - bytes.size()));
        if (!::ReadFile(file.get(), chunk, want, &n, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            return OsError::last();
        }
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    return std::nullopt;
}

// Opens a directory for listing or a file for its attributes: never through
// a final reparse point.
Handle open_entry(const std::wstring& path, DWORD access) {
    return Handle(::CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Lets a read-only entry go: deletion refuses one.
void clear_read_only(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY)
        (void)::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// Removes one entry that is not a directory to descend into: a file, or a
// reparse point itself (a directory link goes as a directory, unfollowed).
Status remove_leaf(const std::wstring& path, DWORD attributes) {
    clear_read_only(path, attributes);
    const bool as_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!(as_directory ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str()))) return OsError::last();
    return std::nullopt;
}

bool descends(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Lists a directory: every entry, its name and attributes.
Status for_each_entry(const std::wstring& dir, std::vector<std::pair<std::wstring, DWORD>>& entries) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return OsError::last();
    Status status;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.emplace_back(dir + L"\\" + found.cFileName, found.dwFileAttributes);
    } while (::FindNextFileW(search, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) status = OsError::last();
    ::FindClose(search);
    return status;
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
    const auto wide = native(path);
    if (!wide) return wide.error();
    const Handle file(::CreateFileW(wide.value().c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.is_open()) return OsError::last();
    std::string bytes;
    if (auto error = read_up_to(file, std::string::npos, bytes)) return *error;
    return bytes;
}

Result<RegularFileRead> read_regular_file(const std::string& path, std::size_t max_bytes) {
    const auto wide = native(path);
    if (!wide) return wide.error();
    // Opening the entry itself, never a reparse point's target, and only for
    // reading: a named pipe or device would not be opened for its data.
    const Handle file = open_entry(wide.value(), GENERIC_READ);
    if (!file.is_open()) return OsError::last();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        const DWORD type = ::GetFileType(file.get());
        if (type != FILE_TYPE_DISK)
            return RegularFileRead{.type = entry_type(0, type), .too_large = false, .bytes = {}};
        return OsError::last();
    }
    const EntryType type = entry_type(info.dwFileAttributes, ::GetFileType(file.get()));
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

// Iterative, so depth costs memory rather than stack: directories are listed
// parents first and removed in the reverse order, children first. An entry
// that cannot go does not stop the rest; the first one is reported, named as
// the caller named the tree. Windows has no mounts inside a tree to stay out
// of: a mounted folder is a reparse point, removed as a link.
std::optional<RemovalError> remove_tree(const std::string& path) {
    const auto wide = native(path);
    if (!wide) return RemovalError{wide.error(), path};
    const DWORD root_attributes = ::GetFileAttributesW(wide.value().c_str());
    if (root_attributes == INVALID_FILE_ATTRIBUTES) return RemovalError{OsError::last(), path};
    if (!descends(root_attributes)) {
        if (auto error = remove_leaf(wide.value(), root_attributes)) return RemovalError{*error, path};
        return std::nullopt;
    }

    struct Directory {
        std::wstring wide;
        std::string path;
        DWORD attributes;
    };
    std::optional<RemovalError> first;
    const auto keep_first = [&first](OsError error, const std::string& where) {
        if (!first) first = RemovalError{error, where};
    };
    std::vector<Directory> directories{{wide.value(), path, root_attributes}};
    std::vector<std::pair<std::wstring, DWORD>> entries;
    for (std::size_t next = 0; next < directories.size(); ++next) {
        clear_read_only(directories[next].wide, directories[next].attributes);
        entries.clear();
        if (auto error = for_each_entry(directories[next].wide, entries)) {
            keep_first(*error, directories[next].path);
            continue;
        }
        for (auto& [entry, attributes] : entries) {
            // The entry's name follows its directory's path and a separator.
            const std::wstring_view name = std::wstring_view(entry).substr(directories[next].wide.size() + 1);
            std::string entry_path = join(directories[next].path, windows::from_wide(name));
            if (descends(attributes)) {
                directories.push_back({std::move(entry), std::move(entry_path), attributes});
            } else if (auto error = remove_leaf(entry, attributes)) {
                keep_first(*error, entry_path);
            }
        }
    }
    // Children first. A directory that cannot go leaves every one above it
    // non-empty; the entry that stayed is what is reported, not those.
    for (auto dir = directories.rbegin(); dir != directories.rend(); ++dir)
        if (!::RemoveDirectoryW(dir->wide.c_str())) keep_first(OsError::last(), dir->path);
    return first;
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
