#include "sentinel_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rook {
namespace {

// A real record is a few dozen bytes; anything this big is not ours and is
// not worth reading into memory.
constexpr std::size_t max_sentinel_bytes = std::size_t{64} * 1024;

// Only ever written under the home lock, so one fixed name is enough, and a
// leftover from a crash is simply overwritten next time.
constexpr const char* temp_name = ".last-seen-version.json.tmp";

const std::string sentinel_name{sentinel_file_name};

// Callers pass errno straight in, before anything else can overwrite it.
[[noreturn]] void fail(int error, const char* what, const std::string& home) {
    throw StoreError(std::string(what) + " (" + home + "): " + std::strerror(error));
}

}  // namespace

LockedHome::LockedHome(const std::string& home)
    : home_(home), dir_(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!dir_.is_open()) fail(errno, "cannot open the home directory", home);
    while (::flock(dir_.get(), LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        fail(errno, "cannot lock the home directory", home);
    }
    // A run killed between writing its temporary file and the rename leaves
    // that file behind; under the lock nobody else is writing it.
    ::unlinkat(dir_.get(), temp_name, 0);
}

std::optional<std::string> LockedHome::read_sentinel() const {
    // Non-blocking, so a FIFO planted under the sentinel's name cannot hang the hook.
    platform::FileDescriptor file(::openat(dir_.get(), sentinel_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.is_open()) {
        if (errno == ENOENT) return std::nullopt;
        fail(errno, "cannot open the sentinel", home_);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) fail(errno, "cannot inspect the sentinel", home_);
    if (!S_ISREG(info.st_mode)) throw StoreError("the sentinel is not a regular file (" + home_ + ")");

    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot read the sentinel", home_);
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > max_sentinel_bytes)
            throw StoreError("the sentinel is too large to be a version record (" + home_ + ")");
    }
}

void LockedHome::replace_sentinel(std::string_view content) const {
    // O_NOFOLLOW: a symlink planted under the temporary name must not redirect the write.
    platform::FileDescriptor temp(::openat(dir_.get(), temp_name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                           0644));
    if (!temp.is_open()) fail(errno, "cannot create a file in the home directory", home_);
    try {
        if (auto error = platform::write_all(temp.get(), content))
            fail(error->code, "cannot write the sentinel", home_);
        if (::fsync(temp.get()) != 0) fail(errno, "cannot flush the sentinel", home_);
        // Closing reports write-back errors that fsync may not have seen.
        if (auto error = temp.close()) fail(error->code, "cannot write the sentinel", home_);
        if (::renameat(dir_.get(), temp_name, dir_.get(), sentinel_name.c_str()) != 0)
            fail(errno, "cannot put the sentinel in place", home_);
    } catch (...) {
        ::unlinkat(dir_.get(), temp_name, 0);
        throw;
    }
    // The new record is complete on disk either way; this only makes the
    // rename itself durable, so a failure here is not worth losing the primer over.
    ::fsync(dir_.get());
}

}  // namespace rook
