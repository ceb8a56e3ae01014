#include "exit_watch.hpp"

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux_calls.hpp"

#if PLATFORM_LINUX_CALLS
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform::process::detail {
namespace {

// Without a descriptor for the exit, its first looks come soon after the
// start, for the many children that end at once; then each waits twice as
// long as the one before, up to this. (kqueue's EVFILT_PROC would tell at
// once on macOS and the BSDs.)
constexpr int longest_step_ms = 32;

}  // namespace

Result<ExitWatch> ExitWatch::open(pid_t child) {
    ExitWatch watch;
    watch.child_ = child;
#if PLATFORM_LINUX_CALLS
    watch.fd_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));  // close-on-exec by itself
    if (!watch.fd_.is_open()) return OsError::last();
#endif
    return watch;
}

int ExitWatch::poll_bound() {
    if (fd_.is_open()) return -1;
    const int step = step_ms_;
    step_ms_ = std::min(step_ms_ * 2, longest_step_ms);
    return step;
}

bool ExitWatch::exited() const {
    if (fd_.is_open()) {
        pollfd watch{fd_.get(), POLLIN, 0};
        return ::poll(&watch, 1, 0) > 0;
    }
    // Leaves the child unreaped, so the pid still names it. A child that is
    // no longer there to wait for has ended too.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid != 0;
    return errno == ECHILD;
}

}  // namespace platform::process::detail
