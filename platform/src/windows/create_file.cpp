#include "platform/create_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/windows/native_path.hpp"

namespace platform {

// Not inheritable; writes go through the handle (write_all), so the
// descriptor's text mode never applies.
Result<FileDescriptor> create_file(const std::string& path) {
    const auto wide = windows::native_path(path);
    if (!wide) return OsError{ERROR_INVALID_NAME};
    const HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OsError::last();
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return OsError{ERROR_TOO_MANY_OPEN_FILES};
    }
    return FileDescriptor(fd);
}

}  // namespace platform
