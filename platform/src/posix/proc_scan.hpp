#pragma once
// What /proc says about processes: this process's children, who holds a
// pipe, who is left in a process group.

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::process::detail {

// Every child of this process, of whichever of its threads.
std::vector<pid_t> children_of_this_process();

// Every other process with a descriptor on one of `pipes` (by inode).
// Processes whose descriptors this one may not see are left out.
std::vector<pid_t> processes_holding(std::span<const ino_t> pipes);

// The process's command name; empty once it is gone.
std::string command_name(pid_t pid);

// The process's group, while it runs: nothing once it has ended or is on
// its way out.
std::optional<pid_t> group_if_running(pid_t pid);

// The environment the process was started with, each "NAME=value" ended by
// a NUL; empty when it cannot be read.
std::string environment_of(pid_t pid);

// Whether `group` has a member besides `leader` that has not exited.
bool group_has_others(pid_t group, pid_t leader);

}  // namespace platform::process::detail
