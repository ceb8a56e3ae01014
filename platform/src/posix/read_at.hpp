#pragma once
// Reading an entry of a directory held open, as read_regular_file reads a path.

#include <cstddef>

#include "platform/fs.hpp"
#include "platform/os_error.hpp"

namespace platform::fs::detail {

// read_regular_file of the entry `name` in the open directory `dir`
// (AT_FDCWD: a path).
Result<RegularFileRead> read_regular_file_at(int dir, const char* name, std::size_t max_bytes);

// The type a file mode gives.
EntryType entry_type_of(unsigned mode);

}  // namespace platform::fs::detail
