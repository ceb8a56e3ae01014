#include "containment.hpp"

#include <sys/stat.h>
#include <unistd.h>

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

// Nothing portable says who holds a pipe.
std::vector<OutputHolder> find_holders(std::span<const int>, pid_t, Containment) { return {}; }

#endif

}  // namespace platform::process::detail
