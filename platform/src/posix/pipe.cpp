#include "pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "child_registry.hpp"
#include "platform/linux_calls.hpp"

namespace platform::process::detail {
namespace {

// Keeps a pipe end off 0, 1 and 2 (possible when this process runs with a
// standard stream closed), where the child's dup2 calls would clobber it
// before it is itself duplicated.
Status lift_above_standard_streams(FileDescriptor& fd) {
    if (fd.get() > 2) return std::nullopt;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return OsError::last();
    fd = FileDescriptor(moved);
    return std::nullopt;
}

Result<Pipe> open_close_on_exec() {
    int fds[2];
#if PLATFORM_LINUX_CALLS
    if (::pipe2(fds, O_CLOEXEC) != 0) return OsError::last();
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
#else
    // Between pipe() and the flags another thread's child would inherit both
    // ends; every child of ours starts under this same lock (start()).
    const auto lock = Registry::instance().hold();
    if (::pipe(fds) != 0) return OsError::last();
    Pipe pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
    for (const int fd : fds)
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return OsError::last();
    return pipe;
#endif
}

}  // namespace

Result<Pipe> make_pipe() {
    auto made = open_close_on_exec();
    if (!made) return made;
    Pipe& pipe = made.value();
    if (auto error = lift_above_standard_streams(pipe.read)) return *error;
    if (auto error = lift_above_standard_streams(pipe.write)) return *error;
    return made;
}

Status set_nonblocking(const FileDescriptor& fd) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return OsError::last();
    return std::nullopt;
}

Result<StreamPipes> make_stream_pipes() {
    StreamPipes pipes;
    for (Pipe* pipe : {&pipes.in, &pipes.out, &pipes.err}) {
        auto made = make_pipe();
        if (!made) return made.error();
        *pipe = std::move(made.value());
    }
    for (const FileDescriptor* fd : {&pipes.in.write, &pipes.out.read, &pipes.err.read})
        if (auto error = set_nonblocking(*fd)) return *error;
    return pipes;
}

}  // namespace platform::process::detail
