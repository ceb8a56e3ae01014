/*
 * Opens a file for writing, emptied if it exists, and returns the descriptor that owns it.
 */
#include "platform/create_file.hpp"

#include <fcntl.h>

namespace platform {

Result<FileDescriptor> create_file(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644));
    if (!file.is_open()) return OsError::last();
    return file;
}

}  // namespace platform
