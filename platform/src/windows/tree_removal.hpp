#pragma once
// What the removal of a tree and the directories held open share: the
// emptying of a directory already open, through handles alone.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "handle.hpp"
#include "platform/fs.hpp"

namespace platform::fs::detail {

// Empties the directory open as `dir` (with FILE_LIST_DIRECTORY) at any
// depth: every entry is opened relative to the directory it was listed in,
// and a reparse point is deleted as itself, never entered. Errors name
// entries under `shown`.
std::optional<RemovalError> empty_open_dir(HANDLE dir, const std::string& shown);

// Deletes `entry`, opened as `name` in `dir` with DELETE and
// FILE_WRITE_ATTRIBUTES, closes it and checks that it went; errors name it
// `shown`.
std::optional<RemovalError> delete_open_entry(HANDLE dir, std::wstring_view name, windows::Handle entry,
                                              const std::string& shown);

}  // namespace platform::fs::detail
