#include "platform/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/env.hpp"
#include "platform/file_descriptor.hpp"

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

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t owner_all = S_IRWXU;

// Opens the directory `name` in `parent` (AT_FDCWD for a path) to empty it,
// never through a link. Its owner gets read, write and search on it first
// when it lacks them: the directory is going anyway, and without them
// neither its listing nor its entries can be removed. The mode is changed by
// name only after checking that the name is a directory, not a link.
int open_for_emptying(int parent, const char* name) {
    int dir = ::openat(parent, name, directory_flags);
    if (dir < 0 && errno == EACCES) {
        struct stat info {};
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
            errno = EACCES;
            return -1;
        }
        if (::fchmodat(parent, name, (info.st_mode & 07777) | owner_all, 0) != 0) return -1;
        dir = ::openat(parent, name, directory_flags);
    }
    if (dir < 0) return -1;
    struct stat info {};
    if (::fstat(dir, &info) == 0 && (info.st_mode & owner_all) != owner_all)
        (void)::fchmod(dir, (info.st_mode & 07777) | owner_all);  // a refusal shows when the entries will not go
    return dir;
}

// Removes everything inside the directory open as `dir`, which it takes over.
// Links are removed, never followed.
Status empty_directory(int dir) {
    DIR* stream = ::fdopendir(dir);
    if (!stream) {
        const OsError error = OsError::last();
        ::close(dir);
        return error;
    }
    Status status;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(::dirfd(stream), entry->d_name, 0) == 0) {
            errno = 0;
            continue;
        }
        if (errno != EISDIR) {
            status = OsError::last();
            break;
        }
        const int child = open_for_emptying(::dirfd(stream), entry->d_name);
        if (child < 0) {
            status = OsError::last();
            break;
        }
        status = empty_directory(child);
        if (!status && ::unlinkat(::dirfd(stream), entry->d_name, AT_REMOVEDIR) != 0) status = OsError::last();
        if (status) break;
        errno = 0;
    }
    if (!status && errno != 0) status = OsError::last();  // readdir failed
    ::closedir(stream);
    return status;
}

// Reads `file` to its end, but no more than `limit` bytes, into `bytes`. The
// size fstat gave only sizes the buffer: a file may grow, or report none.
Status read_up_to(const FileDescriptor& file, const struct stat& info, std::size_t limit, std::string& bytes) {
    if (info.st_size > 0) bytes.reserve(std::min(static_cast<std::size_t>(info.st_size) + 1, limit));
    char chunk[64 * 1024];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(file.get(), chunk, std::min(sizeof chunk, limit - bytes.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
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

Result<RegularFileRead> read_regular_file(const std::string& path, std::size_t max_bytes) {
    // Looked at before anything is opened: opening a FIFO waits for a writer,
    // and a device may never end or act on being opened.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return OsError::last();
    if (!S_ISREG(info.st_mode))
        return RegularFileRead{.type = entry_type(info.st_mode), .too_large = false, .bytes = {}};
    // The entry may have been swapped since: the flags keep the open from
    // following a link or waiting, and fstat checks what was opened.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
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

Status remove_tree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return OsError::last();
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) return OsError::last();
        return std::nullopt;
    }
    const int dir = open_for_emptying(AT_FDCWD, path.c_str());
    if (dir < 0) return OsError::last();
    if (auto error = empty_directory(dir)) return error;
    if (::rmdir(path.c_str()) != 0) return OsError::last();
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
