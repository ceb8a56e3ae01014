#include "platform/fs.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#endif

#include "platform/env.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/io_seam.hpp"
#include "read_at.hpp"

namespace platform::fs {
namespace {

EntryType entry_type(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::regular;
    if (S_ISDIR(mode)) return EntryType::directory;
    if (S_ISLNK(mode)) return EntryType::symlink;
    if (S_ISFIFO(mode)) return EntryType::fifo;
    if (S_ISSOCK(mode)) return EntryType::socket;
    if (S_ISCHR(mode)) return EntryType::char_device;
    if (S_ISBLK(mode)) return EntryType::block_device;
    return EntryType::unknown;
}

// The most that a size from fstat reserves ahead of the reading. A size is
// only a hint: a sparse file may report a terabyte that is never read (the
// limit stops the reading long before), a special file may report anything.
constexpr std::size_t max_reservation = std::size_t{16} * 1024 * 1024;
// What the string grows by at least when the reservation is full.
constexpr std::size_t min_growth = std::size_t{16} * 1024;

// Reads `file` to its end, but no more than `limit` bytes, into `bytes`. The
// size fstat gave only sizes the first reservation: a file may grow, or
// report none. Bytes go straight into the string: no buffer on the stack,
// which may be the small one of a case thread.
Status read_up_to(const FileDescriptor& file, const struct stat& info, std::size_t limit, std::string& bytes) {
    if (info.st_size > 0) bytes.reserve(std::min({static_cast<std::size_t>(info.st_size) + 1, limit, max_reservation}));
    while (bytes.size() < limit) {
        const std::size_t had = bytes.size();
        std::size_t room = bytes.capacity() - had;
        if (room == 0) room = std::max(had, min_growth);  // the string grows geometrically
        const std::size_t ask = std::min(room, limit - had);
        bytes.resize(had + ask);
        const ssize_t n = io_seam::read(file.get(), bytes.data() + had, ask);
        const OsError error = OsError::last();
        bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0) {
            if (error.code == EINTR) continue;
            return error;
        }
        if (n == 0) break;
    }
    return std::nullopt;
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open()) return OsError::last();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) info.st_size = 0;
    std::string bytes;
    if (auto error = read_up_to(file, info, std::string::npos, bytes)) return *error;
    return bytes;
}

namespace detail {

Result<RegularFileRead> read_regular_file_at(int dir, const char* name, std::size_t max_bytes) {
    // Looked at before anything is opened: opening a FIFO waits for a writer,
    // and a device may never end or act on being opened.
    struct stat info {};
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return OsError::last();
    if (!S_ISREG(info.st_mode))
        return RegularFileRead{.type = entry_type(info.st_mode), .too_large = false, .bytes = {}};
    // The entry may have been swapped since: the flags keep the open from
    // following a link or waiting, and fstat checks what was opened.
    FileDescriptor file(::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.is_open()) return OsError::last();
    if (::fstat(file.get(), &info) != 0) return OsError::last();
    if (!S_ISREG(info.st_mode))
        return RegularFileRead{.type = entry_type(info.st_mode), .too_large = false, .bytes = {}};

    RegularFileRead read;
    // One byte past the limit tells a file that is larger.
    if (auto error = read_up_to(file, info, max_bytes + 1, read.bytes)) return *error;
    if (read.bytes.size() > max_bytes) {
        read.too_large = true;
        read.bytes.clear();
    }
    return read;
}

EntryType entry_type_of(unsigned mode) { return entry_type(static_cast<mode_t>(mode)); }

}  // namespace detail

Result<RegularFileRead> read_regular_file(const std::string& path, std::size_t max_bytes) {
    return detail::read_regular_file_at(AT_FDCWD, path.c_str(), max_bytes);
}

Status write_file(const std::string& path, std::string_view bytes) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.is_open()) return OsError::last();
    if (auto error = write_all(file.get(), bytes)) return error;
    return file.close();
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool exists_following_links(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status make_private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return OsError::last();
    return std::nullopt;
}

std::string temp_dir() {
    const auto value = env::get_bytes("TMPDIR");
    std::string dir = value && !value->empty() ? *value : "/tmp";
    if (dir.front() == '/') return dir;
    // Without a working directory the relative path is the best there is.
    std::string cwd(PATH_MAX, '\0');
    if (!::getcwd(cwd.data(), cwd.size())) return dir;
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    return join(cwd, dir);
}

#if defined(__APPLE__)
Result<std::string> executable_path() {
    std::string buffer(PATH_MAX, '\0');
    auto size = static_cast<std::uint32_t>(buffer.size());
    if (::_NSGetExecutablePath(buffer.data(), &size) != 0) {
        buffer.assign(size, '\0');  // the size it needs
        if (::_NSGetExecutablePath(buffer.data(), &size) != 0) return OsError{ENAMETOOLONG};
    }
    // The path it was started by, links and all: resolved, as Linux gives it.
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(buffer.c_str(), nullptr), std::free);
    if (!resolved) return OsError::last();
    return std::string(resolved.get());
}
#elif defined(__FreeBSD__)
Result<std::string> executable_path() {
    int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
    std::string buffer(PATH_MAX, '\0');
    std::size_t size = buffer.size();
    if (::sysctl(name, 4, buffer.data(), &size, nullptr, 0) != 0) return OsError::last();
    buffer.resize(size > 0 ? size - 1 : 0);  // the size counts the NUL
    return buffer;
}
#else
// Linux says it in /proc alone, also on the portable path.
Result<std::string> executable_path() {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return OsError::last();
        // A full buffer may mean the name was cut short; try again larger.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}
#endif

std::string join(std::string_view dir, std::string_view name) {
    std::string joined(dir);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

std::string_view parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace platform::fs
