#pragma once
// An open file descriptor with one owner, and the one way to write bytes out
// whole.

#include <string_view>
#include <utility>

#include "platform/os_error.hpp"

namespace platform {

// Closes on every path out, so an early return cannot leak the descriptor
// into a child started later. Negative means none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

    // Gives the descriptor up unclosed, for one meant to live as long as the
    // process.
    int release() { return std::exchange(fd_, -1); }

    // Closes now, for an end whose errors nobody can act on.
    void reset();
    // Closes now and says whether the system reported a deferred write error
    // (network file systems report some only here).
    Status close();

private:
    int fd_ = -1;
};

// Writes all of `bytes` to a blocking descriptor, however many writes it
// takes; a write interrupted by a signal is retried.
Status write_all(int fd, std::string_view bytes);

}  // namespace platform
