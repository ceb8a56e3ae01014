#pragma once
// The processes that this process adopts as a child subreaper: whatever a
// child started and left behind when its parent ended, in whichever group or
// session, is re-parented here, to be stopped and reaped.

#include <sys/types.h>

#include <vector>

#include "platform/process.hpp"

namespace platform::process::detail {

// Once per process, before its first child starts.
void become_subreaper();

// Sweeps this process's adopted children once the child that led `group`
// is reaped and its group was killed; returns the processes it killed. See
// Containment for what it kills: it never touches a listed child of ours
// (Registry), and every adopted process that has ended is reaped.
std::vector<pid_t> sweep_adopted(Containment contain, pid_t group);

}  // namespace platform::process::detail
