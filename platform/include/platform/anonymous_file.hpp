#pragma once
// A file without a name, for bytes the program must hold for a while but need
// not hold in memory. Nothing else can open it, and the system removes it
// when it is closed, however the program ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_descriptor.hpp"
#include "platform/os_error.hpp"

namespace platform {

class AnonymousFile {
public:
    // A new empty file on the file system of the directory `dir`, readable
    // and writable by this process alone, kept from every child process.
    static Result<AnonymousFile> create(const std::string& dir);

    // Adds `bytes` at the end. After a failure the end is where it was: what
    // was written of them is written over by the next append.
    Status append(std::string_view bytes);

    // Reads up to `size` bytes from `offset` into `into`: fewer only at the
    // end of the file.
    Result<std::size_t> read_at(std::uint64_t offset, char* into, std::size_t size) const;

    std::uint64_t size() const { return size_; }

private:
    explicit AnonymousFile(FileDescriptor file) : file_(std::move(file)) {}

    FileDescriptor file_;
    std::uint64_t size_ = 0;
};

}  // namespace platform
