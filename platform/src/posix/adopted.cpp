#include "adopted.hpp"

#include "platform/linux_calls.hpp"

#if PLATFORM_LINUX_CALLS

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "child_registry.hpp"
#include "proc_scan.hpp"

namespace platform::process::detail {
namespace {

// Only ever for a process that is ours to reap and no one else's, so never
// wait(-1): that could take the status a finish() is waiting for.
void reap(pid_t pid, bool wait_for_end) {
    siginfo_t info{};
    const int options = WEXITED | (wait_for_end ? 0 : WNOHANG);
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0 && errno == EINTR) {
    }
}

// No child at all, so no descendant either: as the subreaper, whatever a
// descendant's dead parents leave is re-parented here. One call, where a
// listing reads a file of /proc for every thread; the usual end of a run.
// WNOWAIT: it looks and takes no one's status.
bool has_no_children() {
    siginfo_t info{};
    int rc = 0;
    while ((rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT | __WALL)) != 0 && errno == EINTR) {
    }
    return rc != 0 && errno == ECHILD;
}

}  // namespace

void become_subreaper() {
    // Refused, orphans go to init as before: the group kill still holds,
    // only what left the group is not contained.
    static const bool done = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)done;
}

std::vector<pid_t> sweep_adopted(Containment contain, pid_t group) {
    std::vector<pid_t> killed;
    if (has_no_children()) return killed;
    // A killed process's own children are adopted as it ends: round after
    // round until a listing finds nobody left to kill.
    for (;;) {
        std::vector<pid_t> adopted;
        bool stop_them = false;
        {
            auto& registry = Registry::instance();
            const auto lock = registry.hold();
            for (const pid_t pid : children_of_this_process())
                if (!registry.listed(lock, pid)) adopted.push_back(pid);
            // With another run going on, an adopted process may be one of its
            // own; it is left alone until a sweep with no run going on.
            stop_them = contain == Containment::descendants && registry.empty(lock);
            // Still ours, unreaped, so the pid cannot name anyone else.
            if (stop_them)
                for (const pid_t pid : adopted) ::kill(pid, SIGKILL);
        }
        if (!stop_them) {
            // Members of the killed group end at once; the rest is reaped if
            // it has ended, and otherwise by a later sweep.
            for (const pid_t pid : adopted) reap(pid, ::getpgid(pid) == group);
            return killed;
        }
        if (adopted.empty()) return killed;
        for (const pid_t pid : adopted) reap(pid, true);
        killed.insert(killed.end(), adopted.begin(), adopted.end());
    }
}

}  // namespace platform::process::detail

#else

namespace platform::process::detail {

// Nothing is adopted: what left the child's group goes to init, out of
// reach, and the group kill is all the containment there is. (FreeBSD's
// procctl would adopt it, PROC_REAP_ACQUIRE, and end it, PROC_REAP_KILL.)
void become_subreaper() {}

std::vector<pid_t> sweep_adopted(Containment, pid_t) { return {}; }

}  // namespace platform::process::detail

#endif
