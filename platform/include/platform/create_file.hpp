#pragma once
// A new file to write to, for reports the program writes beside its output.

#include <string>

#include "platform/file_descriptor.hpp"
#include "platform/os_error.hpp"

namespace platform {

// Creates `path`, or truncates what is there, for writing only. The
// descriptor is kept from every child process.
Result<FileDescriptor> create_file(const std::string& path);

}  // namespace platform
