#include "platform/anonymous_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/linux_calls.hpp"

namespace platform {
namespace {

// A name that lives only from its creation to the unlink right after it; a
// program killed in between leaves the file behind, which O_TMPFILE avoids
// where the system has it.
Result<FileDescriptor> create_unlinked(const std::string& dir) {
    std::string pattern = dir;
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += ".primer-output-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor file(::mkstemp(name.data()));
    if (!file.is_open()) return OsError::last();
    if (::unlink(name.data()) != 0) return OsError::last();
    if (::fcntl(file.get(), F_SETFD, FD_CLOEXEC) != 0) return OsError::last();
    return file;
}

Result<FileDescriptor> create_nameless(const std::string& dir) {
#if PLATFORM_LINUX_CALLS
    FileDescriptor file(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.is_open()) return file;
    // A file system without such files (EOPNOTSUPP), or a kernel that reads
    // the flag as a directory to open (EISDIR).
    if (errno != EOPNOTSUPP && errno != EISDIR) return OsError::last();
#endif
    return create_unlinked(dir);
}

}  // namespace

Result<AnonymousFile> AnonymousFile::create(const std::string& dir) {
    auto file = create_nameless(dir);
    if (!file) return file.error();
    return AnonymousFile(std::move(file.value()));
}

Status AnonymousFile::append(std::string_view bytes) {
    // At the end by its own offset, so that what a failed append wrote is
    // written over by the next one.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pwrite(file_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(size_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += bytes.size();
    return std::nullopt;
}

Result<std::size_t> AnonymousFile::read_at(std::uint64_t offset, char* into, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(file_.get(), into + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace platform
