#pragma once
// The file system, errors as values. Queries (exists, is_regular_file) never
// fail: a path that cannot be inspected counts as absent.
//
// Paths are byte strings. std::filesystem::path would drag the C++ locale
// machinery into every program that links this, and its start-up with it.

#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform::fs {

// The whole file, byte for byte.
Result<std::string> read_file(const std::string& path);

// Creates or truncates the file and writes `bytes`; missing parent
// directories are an error, never created.
Status write_file(const std::string& path, std::string_view bytes);

// Whether anything is there, without following a final link: a dangling link
// counts as something.
bool exists(const std::string& path);

// Whether the path names a regular file, following links.
bool is_regular_file(const std::string& path);

// A new directory readable only by its owner. An existing entry of that name
// is an error (EEXIST), so the caller knows the name was taken.
Status make_private_dir(const std::string& path);

// Removes the path and, for a directory, everything beneath it. Links are
// removed, never followed. A path with nothing there is an error (ENOENT).
Status remove_tree(const std::string& path);

// TMPDIR when set and non-empty, else /tmp; made absolute against the
// working directory (left relative only when that cannot be determined).
std::string temp_dir();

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
