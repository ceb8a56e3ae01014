#include "child_registry.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace platform::process::detail {

namespace {

// The child itself as well as its group: a child may move into another group
// of the session (the program's own, say), and a kill of its first group
// then misses it. Its pid is as safe to signal as its group's id: a listed
// child is never reaped (see Registry), so the pid cannot name anyone else,
// which is what a pidfd would ensure.
void kill_child_and_group(pid_t child) {
    ::kill(child, SIGKILL);
    ::kill(-child, SIGKILL);
}

}  // namespace

Registry& Registry::instance() {
    // Never destroyed: a thread may still finish a child while the process exits.
    static Registry* const registry = new Registry;
    return *registry;
}

void Registry::add(const Lock&, pid_t group) {
    const bool stopping = stop_scopes_ > 0;
    groups_.emplace(group, stopping);
    if (stopping) kill_child_and_group(group);
}

Registry::Reaped Registry::remove_and_reap(pid_t group) {
    Reaped reaped;
    // Waits without reaping, so that the group's id stays taken while the
    // child is still listed.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(group), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            reaped.error = errno;
            break;
        }
    }
    const Lock lock = hold();
    const auto node = groups_.extract(group);
    reaped.stopped = !node.empty() && node.mapped();
    if (reaped.error != 0) return reaped;
    // A zombie by now: this returns at once.
    while (::waitpid(group, &reaped.raw, 0) < 0) {
        if (errno != EINTR) {
            reaped.error = errno;
            break;
        }
    }
    return reaped;
}

void Registry::kill(pid_t group) {
    const Lock lock = hold();
    if (groups_.contains(group)) kill_child_and_group(group);
}

void Registry::begin_stop() {
    const Lock lock = hold();
    ++stop_scopes_;
    for (auto& [group, stopped] : groups_) {
        stopped = true;
        kill_child_and_group(group);
    }
}

void Registry::end_stop() {
    const Lock lock = hold();
    --stop_scopes_;
}

}  // namespace platform::process::detail
