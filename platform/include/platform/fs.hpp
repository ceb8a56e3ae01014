#pragma once
// The file system, errors as values. Queries (exists, is_regular_file) never
// fail: a path that cannot be inspected counts as absent.
//
// Paths are byte strings. std::filesystem::path would drag the C++ locale
// machinery into every program that links this, and its start-up with it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform::fs {

// The whole file, byte for byte.
Result<std::string> read_file(const std::string& path);

// What a path names, a final link not followed.
enum class EntryType { regular, directory, symlink, fifo, socket, char_device, block_device, unknown };

// What read_regular_file found: the bytes of a regular file within the limit,
// or, unread, a regular file over it or an entry of another type.
struct RegularFileRead {
    EntryType type = EntryType::regular;
    bool too_large = false;  // a regular file of more than the limit
    std::string bytes;       // the whole file: a regular file within the limit only
};

// Reads a regular file whole and never blocks, whatever is at the path: a
// final link is reported, not followed (so neither a FIFO nor a device behind
// one is reached), only a regular file is opened (without waiting, and
// checked again once open), and at most `max_bytes` of it are kept. Errors:
// nothing there (ENOENT, ENOTDIR), or the file could not be opened or read.
Result<RegularFileRead> read_regular_file(const std::string& path, std::size_t max_bytes);

// Creates or truncates the file and writes `bytes`; missing parent
// directories are an error, never created.
Status write_file(const std::string& path, std::string_view bytes);

// Whether anything is there, without following a final link: a dangling link
// counts as something.
bool exists(const std::string& path);

// Whether anything is there once links are followed: a dangling link, or
// one that loops, counts as nothing.
bool exists_following_links(const std::string& path);

// Whether the path names a regular file, following links.
bool is_regular_file(const std::string& path);

// A new directory readable only by its owner. An existing entry of that name
// is an error (EEXIST), so the caller knows the name was taken.
Status make_private_dir(const std::string& path);

// Where the removal of a tree fell short: the first entry that stayed, and why.
struct RemovalError {
    OsError error;
    std::string path;  // the entry that could not be removed or emptied
};

// Removes the path and, for a directory, everything beneath it, at any depth,
// with a few descriptors and a small stack whatever the depth. Links are
// removed, never followed. Nothing on another file system is entered or
// removed: a directory that is the root of another mount (a bind mount of
// the same file system included) stays with what is in it, and with it every
// directory above (EXDEV). A directory whose owner lacks the permissions to
// empty it is given them first (only when it is one: links stay untouched),
// so that a tree someone locked still goes. An entry that cannot be removed
// does not stop the rest from going; the first one is reported. A path with
// nothing there is an error (ENOENT).
std::optional<RemovalError> remove_tree(const std::string& path);

// TMPDIR when set and non-empty, else /tmp; made absolute against the
// working directory (left relative only when that cannot be determined).
std::string temp_dir();

// What the file name of an executable ends with.
#ifdef _WIN32
inline constexpr std::string_view executable_suffix = ".exe";
#else
inline constexpr std::string_view executable_suffix{};
#endif

// The file of the running executable.
Result<std::string> executable_path();

// `name` inside `dir`: "dir/name", with no slash doubled; `name` alone when
// `dir` is empty.
std::string join(std::string_view dir, std::string_view name);

// Everything before the last slash ("/" when that is the first byte, empty
// when there is none): "/a/b/c" gives "/a/b".
std::string_view parent_of(std::string_view path);

// Everything after the last slash: "/a/b/c" gives "c".
std::string_view file_name_of(std::string_view path);

}  // namespace platform::fs
