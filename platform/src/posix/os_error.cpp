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

std::string OsError::message() const {
    char buf[256];
    // GNU strerror_r returns the message, which may not live in buf.
    return ::strerror_r(code, buf, sizeof buf);
}

std::string OsError::render() const {
    return "OsError { code: " + std::to_string(code) + ", kind: " + std::string(kind()) +
           ", message: " + text::debug_quote(message()) + " }";
}

OsError OsError::last() { return OsError{errno}; }

}  // namespace platform
