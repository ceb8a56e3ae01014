#include <unistd.h>

#include <cerrno>

#include "harness/sink.hpp"
#include "platform/os_error.hpp"

namespace harness {

void FdSink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OutputError(platform::OsError::last().render());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace harness
