/*
 * Gives a system error code its portable name, its system text and a one-line rendering of both.
 * The code is held as an int and cast back to DWORD wherever the system's constants or calls need
 * it. last() captures the calling thread's error, and render() builds on kind() and message().
 */
#include "platform/os_error.hpp"

#include <windows.h>

#include "platform/windows/wide.hpp"
#include "text/utf8.hpp"

// On Windows the code is the system error code (GetLastError), which is what
// Windows programs and their users look up.
namespace platform {

std::string_view OsError::kind() const {
    // Several codes share a kind, so the code itself is still needed to tell them apart; whatever
    // is not listed falls to "Other".
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return "NotFound";
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD: return "PermissionDenied";
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return "AlreadyExists";
        case ERROR_NO_DATA:
        case ERROR_MAX_THRDS_REACHED: return "WouldBlock";
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_HANDLE:
        case ERROR_BAD_ARGUMENTS: return "InvalidInput";
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED: return "BrokenPipe";
        case ERROR_OPERATION_ABORTED: return "Interrupted";
        case ERROR_DIRECTORY: return "NotADirectory";
        case ERROR_DIR_NOT_EMPTY: return "DirectoryNotEmpty";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "StorageFull";
        case ERROR_WRITE_PROTECT: return "ReadOnlyFilesystem";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return "OutOfMemory";
        case ERROR_BAD_EXE_FORMAT: return "ExecFormatError";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "ResourceBusy";
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_NAME: return "InvalidFilename";
        case ERROR_CANT_RESOLVE_FILENAME: return "FilesystemLoop";
        case ERROR_TOO_MANY_OPEN_FILES: return "TooManyOpenFiles";
        case ERROR_NOT_SAME_DEVICE: return "CrossesDevices";
        case ERROR_BUSY: return "ResourceBusy";
        default: return "Other";
    }
}

std::string OsError::message() const {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast of `&buffer`. IGNORE_INSERTS leaves placeholders such as %1
    // as they are, since no arguments are passed to fill them.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Reached for a code the system has no text for; there is then nothing to free.
    if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(static_cast<DWORD>(code));
    std::wstring_view text(buffer, length);
    // The system's texts end with a line break (and often a full stop before it).
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.remove_suffix(1);
    // Copied out before the release, because `text` only views the system's buffer.
    std::string message = windows::from_wide(text);
    ::LocalFree(buffer);
    return message;
}

// For code 5 this starts `OsError { code: 5, kind: PermissionDenied, message: `, followed by the
// quoted system text.
std::string OsError::render() const {
    return "OsError { code: " + std::to_string(code) + ", kind: " + std::string(kind()) +
           ", message: " + text::debug_quote(message()) + " }";
}

// Call it straight after the failure: another system call in between may overwrite the thread's
// error.
OsError OsError::last() { return OsError{static_cast<int>(::GetLastError())}; }

}  // namespace platform
