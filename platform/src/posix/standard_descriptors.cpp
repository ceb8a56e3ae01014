#include "platform/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Status fill_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor, so `fd` itself; inherited by children
        // that share our streams, as a closed one would have been missed.
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened < 0) return OsError::last();
        if (opened != fd) {
            const bool moved = ::dup2(opened, fd) == fd;
            const OsError error = OsError::last();
            ::close(opened);
            if (!moved) return error;
        }
    }
    return std::nullopt;
}

}  // namespace platform
