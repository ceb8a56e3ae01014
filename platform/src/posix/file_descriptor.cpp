#include "platform/file_descriptor.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/io_seam.hpp"

namespace platform {

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

Status FileDescriptor::close() {
    // The descriptor is gone after an interrupted close too: it is never
    // closed twice, and the interruption is no write error.
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return OsError::last();
    return std::nullopt;
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = io_seam::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

}  // namespace platform
