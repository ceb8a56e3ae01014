#include "sentinel_store.hpp"

#include <windows.h>

#include <cwctype>

#include "platform/os_error.hpp"
#include "platform/windows/native_path.hpp"

namespace rook {
namespace {

// A real record is a few dozen bytes; anything this big is not ours and is
// not worth reading into memory.
constexpr std::size_t max_sentinel_bytes = std::size_t{64} * 1024;

// Only ever written under the home lock, so one fixed name is enough, and a
// leftover from a crash is simply overwritten next time.
constexpr const wchar_t* temp_name = L".last-seen-version.json.tmp";
constexpr const wchar_t* sentinel_name = L"last-seen-version.json";

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Callers pass GetLastError() straight in, before anything else can change it.
[[noreturn]] void fail(DWORD error, const char* what, const std::string& home) {
    throw StoreError(std::string(what) + " (" + home + "): " + platform::OsError{static_cast<int>(error)}.message());
}

std::wstring native_home(const std::string& home) {
    auto path = platform::windows::native_path(home);
    if (!path) fail(ERROR_INVALID_NAME, "cannot open the home directory", home);
    return std::move(*path);
}

// Windows cannot lock a directory the way flock does, so the lock is a mutex
// named after the directory: its full path, case folded as the file system
// folds it, hashed into a name short enough for the object namespace.
std::wstring lock_name(std::wstring_view path) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const wchar_t unit : path) {
        hash ^= static_cast<std::uint64_t>(std::towupper(static_cast<std::wint_t>(unit)));
        hash *= 1099511628211ULL;
    }
    wchar_t digits[17];
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789abcdef"[hash & 0xF];
    digits[16] = L'\0';
    return std::wstring(L"Local\\rook-home-") + digits;
}

void close_handle(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
}

class File {
public:
    explicit File(HANDLE handle) : handle_(handle) {}
    ~File() { close_handle(handle_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    HANDLE get() const { return handle_; }
    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Closes now; false with GetLastError set when the system refused.
    bool close() {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return ::CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

}  // namespace

LockedHome::LockedHome(const std::string& home) : home_(home) {
    const std::wstring path = native_home(home);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) fail(::GetLastError(), "cannot open the home directory", home);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) fail(ERROR_DIRECTORY, "cannot open the home directory", home);
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, lock_name(path).c_str());
    if (mutex == nullptr) fail(::GetLastError(), "cannot lock the home directory", home);
    // WAIT_ABANDONED: a run that held it died; the lock is ours all the same.
    const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(mutex);
        fail(error, "cannot lock the home directory", home);
    }
    lock_ = std::shared_ptr<void>(mutex, [](void* held) {
        ::ReleaseMutex(held);
        ::CloseHandle(held);
    });
    // A run killed between writing its temporary file and the rename leaves
    // that file behind; under the lock nobody else is writing it.
    ::DeleteFileW((path + L"\\" + temp_name).c_str());
}

std::optional<std::string> LockedHome::read_sentinel() const {
    const std::wstring path = native_home(home_) + L"\\" + sentinel_name;
    // Backup semantics open a directory too, so that one planted under the
    // name is reported as what it is.
    File file(::CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.is_open()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
        fail(error, "cannot open the sentinel", home_);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) fail(::GetLastError(), "cannot inspect the sentinel", home_);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(file.get()) != FILE_TYPE_DISK)
        throw StoreError("the sentinel is not a regular file (" + home_ + ")");

    std::string content;
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr))
            fail(::GetLastError(), "cannot read the sentinel", home_);
        if (n == 0) return content;
        content.append(buffer, n);
        if (content.size() > max_sentinel_bytes)
            throw StoreError("the sentinel is too large to be a version record (" + home_ + ")");
    }
}

void LockedHome::replace_sentinel(std::string_view content) const {
    const std::wstring home = native_home(home_);
    const std::wstring temp_path = home + L"\\" + temp_name;
    const std::wstring sentinel_path = home + L"\\" + sentinel_name;
    // Created new: whatever was planted under the temporary name went when
    // the lock was taken, and a link planted since makes this fail instead
    // of redirecting the write.
    File temp(::CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!temp.is_open()) fail(::GetLastError(), "cannot create a file in the home directory", home_);
    try {
        while (!content.empty()) {
            DWORD written = 0;
            if (!::WriteFile(temp.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr))
                fail(::GetLastError(), "cannot write the sentinel", home_);
            content.remove_prefix(written);
        }
        if (!::FlushFileBuffers(temp.get())) fail(::GetLastError(), "cannot flush the sentinel", home_);
        if (!temp.close()) fail(::GetLastError(), "cannot write the sentinel", home_);
        // Replaces the old record in one step: readers see the old bytes or
        // the new ones.
        if (!::MoveFileExW(temp_path.c_str(), sentinel_path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail(::GetLastError(), "cannot put the sentinel in place", home_);
    } catch (...) {
        ::DeleteFileW(temp_path.c_str());
        throw;
    }
}

}  // namespace rook
