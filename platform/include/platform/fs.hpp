#pragma once
// The file system, errors as values. Queries (exists, is_regular_file) never
// fail: a path that cannot be inspected counts as absent.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform::fs {

// The whole file, byte for byte.
Result<std::string> read_file(const std::filesystem::path& path);

// Creates or truncates the file and writes `bytes`; missing parent
// directories are an error, never created.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

// Whether anything is there, without following a final link: a dangling link
// counts as something.
bool exists(const std::filesystem::path& path);

// Whether the path names a regular file, following links.
bool is_regular_file(const std::filesystem::path& path);

// A new directory readable only by its owner. An existing entry of that name
// is an error (EEXIST), so the caller knows the name was taken.
Status make_private_dir(const std::filesystem::path& path);

// Removes the path and, for a directory, everything beneath it. Links are
// removed, never followed. A path with nothing there is an error (ENOENT).
Status remove_tree(const std::filesystem::path& path);

// TMPDIR when set and non-empty, else /tmp; made absolute against the
// working directory (left relative only when that cannot be determined).
std::filesystem::path temp_dir();

// The file of the running executable.
Result<std::filesystem::path> executable_path();

}  // namespace platform::fs
