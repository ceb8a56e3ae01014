#include "platform/anonymous_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/fs.hpp"
#include "platform/windows/native_path.hpp"

// Windows files cannot be made without a name: this one is made under a
// fresh one and deleted by the system when its handle closes, the end of the
// process included. No other handle may open it meanwhile.
namespace platform {
namespace {

std::string fresh_name() {
    static std::atomic<unsigned> made{0};
    return ".primer-output-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()) +
           "-" + std::to_string(made.fetch_add(1));
}

}  // namespace

Result<AnonymousFile> AnonymousFile::create(const std::string& dir) {
    for (int attempt = 0;; ++attempt) {
        const auto wide = windows::native_path(fs::join(dir, fresh_name()));
        if (!wide) return OsError{ERROR_INVALID_NAME};
        const HANDLE handle =
            ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // A name taken by a file of someone else's: another name.
            if (::GetLastError() == ERROR_FILE_EXISTS && attempt < 100) continue;
            return OsError::last();
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(handle);
            return OsError{ERROR_TOO_MANY_OPEN_FILES};
        }
        return AnonymousFile(FileDescriptor(fd));
    }
}

Status AnonymousFile::append(std::string_view bytes) {
    // At the end by its own offset, so that what a failed append wrote is
    // written over by the next one.
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file_.get()));
    for (std::size_t done = 0; done < bytes.size();) {
        const std::uint64_t at = size_ + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, chunk, &written, &where)) return OsError::last();
        done += written;
    }
    size_ += bytes.size();
    return std::nullopt;
}

Result<std::size_t> AnonymousFile::read_at(std::uint64_t offset, char* into, std::size_t size) const {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file_.get()));
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1U << 30));
        DWORD got = 0;
        if (!::ReadFile(handle, into + done, chunk, &got, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return OsError::last();
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace platform
