#pragma once
// Entries reached through a directory held open, never through a path: the
// native calls of ntdll (NtCreateFile with a root directory), which the
// Win32 layer has no counterpart for. Every entry is opened as itself, never
// as a reparse point's target, and shared for reading, writing and deleting,
// so that the tool can still rename or delete what this program holds.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "handle.hpp"
#include "platform/os_error.hpp"

namespace platform::windows::nt {

// What an open entry is: the volume and the file id tell it from any other.
struct FileId {
    DWORD volume = 0;
    ULONGLONG file = 0;
    DWORD attributes = 0;

    bool same_as(const FileId& other) const { return volume == other.volume && file == other.file; }
    bool is_directory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool is_reparse_point() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// What an open entry is, or the error.
Result<FileId> id_of(HANDLE entry);

enum class Open { existing, new_directory };

// The entry `name` of the directory open as `dir`, with `access` and the
// NtCreateFile `options` (FILE_DIRECTORY_FILE and the like); a new directory
// made there with `how` new_directory, which fails when the name is taken.
Result<Handle> open_at(HANDLE dir, std::wstring_view name, ACCESS_MASK access, ULONG options,
                       Open how = Open::existing);

struct Entry {
    std::wstring name;
    DWORD attributes = 0;
};

// Every entry of the directory open as `dir` (which needs FILE_LIST_DIRECTORY)
// but "." and "..".
Result<std::vector<Entry>> list(HANDLE dir);

// Takes the read-only attribute off the open entry (opened with
// FILE_WRITE_ATTRIBUTES), if it has it.
Status clear_read_only(HANDLE entry);

// Marks the open entry (opened with DELETE) for deletion: it goes when the
// last handle to it is closed, from wherever it is then. A read-only entry
// loses that attribute first (the handle needs FILE_WRITE_ATTRIBUTES).
Status mark_for_deletion(HANDLE entry);

// Whether the handle's own name is the name it was opened by, `name` in
// `dir`. Wine shows a Unix symbolic link as what it points to, with no
// reparse point, and deletes that target when the link's handle is deleted:
// there, an entry whose handle is named elsewhere is such a link. On
// Windows, where a link opens as itself, this is always true.
bool named_as_opened(HANDLE dir, HANDLE entry, std::wstring_view name);

// named_as_opened's weaker form, for a directory that may have been moved
// since it was opened: whether the entry's own name ends in `name`, where
// it has a name.
bool ends_in_name(HANDLE entry, std::wstring_view name);

// Whether a handle whose entry was moved since it was opened cannot delete
// it. Wine deletes an entry at its last close by the name its handle was
// opened by, and only if that name still leads to it: a handle to an entry
// moved since deletes nothing, and says nothing. Windows deletes the entry
// itself, wherever it is.
bool deletion_follows_moves();

// The Win32 error for a native status.
OsError from_status(LONG status);

}  // namespace platform::windows::nt
