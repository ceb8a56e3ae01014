#pragma once
// What the end of a run stops besides its child, and who held the child's
// output (see Containment): the glue between a run, the registry of
// children, the sweep of adopted processes and what /proc tells.

#include <sys/types.h>

#include <span>
#include <vector>

#include "child_registry.hpp"
#include "platform/process.hpp"

namespace platform::process::detail {

// Kills the child's group, reaps the child and sweeps what it left
// (adopted.hpp); returns the processes the sweep killed. `reaped_as`, when
// given, gets how the child ended.
std::vector<pid_t> end_run(pid_t child, Containment contain, Registry::Reaped* reaped_as = nullptr);

// The group whose emptying cuts the child's output before output_grace has
// passed: under Containment::group, the child's, where this system shows a
// group's members; otherwise 0, none.
pid_t group_to_watch(pid_t child, Containment contain);

// Whether the exited leader's group (named by group_to_watch()) has another
// member left.
bool others_left_in_group(pid_t group);

// Who holds those of the child's outputs that are still open, looked at
// before anything is stopped; nobody where the system does not say. Under
// Containment::group only members of the child's group count.
std::vector<OutputHolder> find_holders(std::span<const int> open_outputs, pid_t group, Containment contain);

}  // namespace platform::process::detail
