#include "spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux_calls.hpp"

#if !PLATFORM_LINUX_CALLS
#include <poll.h>

#include <algorithm>
#include <climits>
#include <vector>
#endif

namespace platform::process::detail {
namespace {

class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }
    bool ok() const { return ok_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attr_; }
    bool ok() const { return ok_; }

private:
    posix_spawnattr_t attr_;
    bool ok_ = false;
};

#if !PLATFORM_LINUX_CALLS
// No portable spawn action closes a range of descriptors, so every
// descriptor of this process from 3 up is made close-on-exec instead: those
// that someone opened without the flag, or that this process inherited.
// Every pipe of ours gets the flag under the same lock (pipe.cpp). One
// poll() finds which of a batch are open. (macOS would have
// POSIX_SPAWN_CLOEXEC_DEFAULT, FreeBSD 13.1 closefrom as a spawn action.)
void keep_descriptors_from_child() {
    constexpr int batch = 1024;
    const long limit = ::sysconf(_SC_OPEN_MAX);
    const int end = limit > 0 ? static_cast<int>(std::min<long>(limit, INT_MAX)) : batch;
    std::vector<pollfd> fds(batch);
    for (int first = 3; first < end; first += batch) {
        const int count = std::min(batch, end - first);
        for (int i = 0; i < count; ++i) fds[i] = {first + i, 0, 0};
        while (::poll(fds.data(), static_cast<nfds_t>(count), 0) < 0 && errno == EINTR) {
        }
        for (int i = 0; i < count; ++i) {
            if ((fds[i].revents & POLLNVAL) != 0) continue;
            const int flags = ::fcntl(fds[i].fd, F_GETFD);
            if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fds[i].fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}
#endif

// Standard streams from the pipes (or this process's own) and nothing else:
// every other descriptor of this process stays out of the child,
// close-on-exec or not.
int describe_child_streams(FileActions& actions, const StreamPipes& pipes) {
    if (!actions.ok()) return ENOMEM;
    if (pipes.in.read.is_open()) {
        if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), pipes.in.read.get(), 0)) return rc;
        if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), pipes.out.write.get(), 1)) return rc;
        if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), pipes.err.write.get(), 2)) return rc;
    }
#if PLATFORM_LINUX_CALLS
    return ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
#else
    keep_descriptors_from_child();
    return 0;
#endif
}

// The child starts with SIGPIPE at its default and nothing blocked, whatever
// this process (or the thread calling us) has set up, as the leader of a new
// process group: whatever it starts can be stopped with it, and a signal meant
// for this process's group (a terminal's Ctrl-C) does not reach it.
int describe_child_attributes(SpawnAttributes& attr) {
    if (!attr.ok()) return ENOMEM;
    sigset_t defaults, mask;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&mask);
    if (int rc = ::posix_spawnattr_setsigdefault(attr.get(), &defaults)) return rc;
    if (int rc = ::posix_spawnattr_setsigmask(attr.get(), &mask)) return rc;
    if (int rc = ::posix_spawnattr_setpgroup(attr.get(), 0)) return rc;
    return ::posix_spawnattr_setflags(attr.get(),
                                      POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
}

}  // namespace

int spawn(const Registry::Lock&, pid_t& pid, const std::string& program, const StreamPipes& pipes, char** argv,
          char** envp) {
    FileActions actions;
    SpawnAttributes attr;
    int rc = describe_child_streams(actions, pipes);
    if (rc == 0) rc = describe_child_attributes(attr);
    if (rc == 0) rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), attr.get(), argv, envp);
    return rc;
}

}  // namespace platform::process::detail
