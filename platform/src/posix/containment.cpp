#include "containment.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "adopted.hpp"
#include "platform/linux_calls.hpp"
#include "proc_scan.hpp"

namespace platform::process::detail {

std::vector<pid_t> end_run(pid_t child, Containment contain, Registry::Reaped* reaped_as) {
    Registry::instance().kill(child);
    const auto how = Registry::instance().remove_and_reap(child);
    if (reaped_as != nullptr) *reaped_as = how;
    return sweep_adopted(contain, child);
}

#if PLATFORM_LINUX_CALLS

pid_t group_to_watch(pid_t child, Containment contain) { return contain == Containment::group ? child : 0; }

bool others_left_in_group(pid_t group) { return group_has_others(group, group); }

std::vector<OutputHolder> stop_left_running(pid_t child, std::string_view environment) {
    std::vector<OutputHolder> left;
    {
        auto& registry = Registry::instance();
        // Held while they are looked at and killed, as a sweep does, so that
        // no run starts or ends meanwhile.
        const auto lock = registry.hold();
        const bool alone = registry.only(lock, child);
        for (const pid_t pid : children_of_this_process()) {
            if (registry.listed(lock, pid)) continue;
            const auto group = group_if_running(pid);
            if (!group) continue;
            if (!alone && *group != child && environment_of(pid) != environment) continue;
            left.push_back({pid, command_name(pid), true});
            ::kill(pid, SIGKILL);
        }
    }
    // Bounded: nothing outlasts SIGKILL. One that a sweep of another run
    // reaped first is simply no longer there to wait for.
    for (const auto& process : left) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(process.pid), &info, WEXITED) != 0 && errno == EINTR) {
        }
    }
    return left;
}

std::vector<OutputHolder> find_holders(std::span<const int> open_outputs, pid_t group, Containment contain) {
    std::vector<ino_t> pipes;
    for (const int fd : open_outputs) {
        struct stat info {};
        if (::fstat(fd, &info) == 0) pipes.push_back(info.st_ino);
    }
    std::vector<OutputHolder> holders;
    for (const pid_t pid : processes_holding(pipes)) {
        const bool member = ::getpgid(pid) == group;
        if (contain == Containment::group && !member) continue;
        // A member goes with the group kill.
        holders.push_back({pid, command_name(pid), member});
    }
    return holders;
}

#else

// Without /proc a group's members cannot be told apart from the processes
// that left it: the output gets the whole grace, and under
// Containment::group output held then is cut without a fault, since it may
// be held by a runner's helper. (macOS would list a group's members with
// proc_listpids.)
pid_t group_to_watch(pid_t, Containment) { return 0; }

bool others_left_in_group(pid_t) { return true; }

// Nothing is adopted, and nothing names a group's members.
std::vector<OutputHolder> stop_left_running(pid_t, std::string_view) { return {}; }

// Nothing portable says who holds a pipe.
std::vector<OutputHolder> find_holders(std::span<const int>, pid_t, Containment) { return {}; }

#endif

}  // namespace platform::process::detail
