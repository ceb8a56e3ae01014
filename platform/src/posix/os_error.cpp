#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

#include "text/utf8.hpp"

namespace platform {

std::string_view OsError::kind() const {
    switch (code) {
        case ENOENT: return "NotFound";
        case EACCES:
        case EPERM: return "PermissionDenied";
        case EEXIST: return "AlreadyExists";
        case EAGAIN: return "WouldBlock";
        case EINVAL: return "InvalidInput";
        case EPIPE: return "BrokenPipe";
        case EINTR: return "Interrupted";
        case ENOTDIR: return "NotADirectory";
        case EISDIR: return "IsADirectory";
        case ENOSPC: return "StorageFull";
        case EROFS: return "ReadOnlyFilesystem";
        case ENOMEM: return "OutOfMemory";
        case ENOEXEC: return "ExecFormatError";
        case ETXTBSY: return "ExecutableFileBusy";
        case E2BIG: return "ArgumentListTooLong";
        case ENAMETOOLONG: return "InvalidFilename";
        case ELOOP: return "FilesystemLoop";
        case EMFILE:
        case ENFILE: return "TooManyOpenFiles";
        case EXDEV: return "CrossesDevices";
        case EBUSY: return "ResourceBusy";
        case ENOTEMPTY: return "DirectoryNotEmpty";
        default: return "Other";
    }
}

namespace {

// glibc's strerror_r (GNU) returns the message, which may not live in the
// buffer; the POSIX one, as on macOS and the BSDs, fills the buffer and
// returns 0 or an error number, having written "Unknown error" and the like
// there all the same.
[[maybe_unused]] const char* message_of(const char* returned, const char*) { return returned; }
[[maybe_unused]] const char* message_of(int, const char* buffer) { return buffer; }

}  // namespace

std::string OsError::message() const {
    char buffer[256] = {};
    return message_of(::strerror_r(code, buffer, sizeof buffer), buffer);
}

std::string OsError::render() const {
    return "OsError { code: " + std::to_string(code) + ", kind: " + std::string(kind()) +
           ", message: " + text::debug_quote(message()) + " }";
}

OsError OsError::last() { return OsError{errno}; }

}  // namespace platform
