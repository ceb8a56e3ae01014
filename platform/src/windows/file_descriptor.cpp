#include "platform/file_descriptor.hpp"

#include <io.h>
#include <windows.h>

#include <algorithm>

// Descriptors are the C runtime's; writes go to the Windows handle beneath,
// so the runtime's text mode never turns a "\n" into "\r\n".
namespace platform {

void FileDescriptor::reset() {
    if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
}

Status FileDescriptor::close() {
    if (fd_ < 0) return std::nullopt;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    // _close reports errno values only; the handle's own flush says what the
    // system thinks of the writes.
    Status status;
    if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK && !::FlushFileBuffers(handle))
        status = OsError::last();
    ::_close(std::exchange(fd_, -1));
    return status;
}

Status write_all(int fd, std::string_view bytes) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return OsError{ERROR_INVALID_HANDLE};
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return OsError::last();
        bytes.remove_prefix(written);
    }
    return std::nullopt;
}

}  // namespace platform
