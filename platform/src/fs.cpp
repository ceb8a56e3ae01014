#include "platform/fs.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/env.hpp"

namespace platform::fs {
namespace {

// Closes on every path out, so an early error return cannot leak the
// descriptor into a child started later.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // close() reports deferred write errors (e.g. on network file systems).
    Status close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) return OsError::last();
        return std::nullopt;
    }

private:
    int fd_;
};

OsError from(const std::error_code& ec) { return OsError{ec.value()}; }

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return OsError::last();
    std::string bytes;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) return OsError::last();
    while (!bytes.empty()) {
        const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return file.close();
}

bool exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool is_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status make_private_dir(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return OsError::last();
    return std::nullopt;
}

Status remove_tree(const std::filesystem::path& path) {
    // remove_all reports success for a missing path; callers that remove what
    // they created want to hear that it was already gone.
    if (!platform::fs::exists(path)) return OsError{ENOENT};
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return from(ec);
    return std::nullopt;
}

std::filesystem::path temp_dir() {
    const auto value = env::get_bytes("TMPDIR");
    std::filesystem::path dir = value && !value->empty() ? std::filesystem::path(*value) : "/tmp";
    if (dir.is_absolute()) return dir;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(dir, ec);
    // Without a working directory the relative path is the best there is.
    return ec ? dir : absolute;
}

Result<std::filesystem::path> executable_path() {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return OsError::last();
        // A full buffer may mean the name was cut short; try again larger.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform::fs
