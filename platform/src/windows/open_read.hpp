#pragma once
// Reading a file already open, however it was reached: by its path, or
// relative to a directory held open.

#include <windows.h>

#include <cstddef>

#include "platform/fs.hpp"

namespace platform::fs {

// read_regular_file of the entry open as `file` (with GENERIC_READ).
Result<RegularFileRead> read_regular_open(HANDLE file, std::size_t max_bytes);

}  // namespace platform::fs
