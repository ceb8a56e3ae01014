#pragma once
// What the end of a run stops besides its child, and who held the child's
// output (see Containment): the glue between a run, the registry of
// children, the sweep of adopted processes and what /proc tells.

#include <sys/types.h>

#include <span>
#include <string_view>
#include <vector>

#include "child_registry.hpp"
#include "platform/process.hpp"

namespace platform::process::detail {

// Kills the child's group, reaps the child and sweeps what it left
// (adopted.hpp); returns the processes the sweep killed. `reaped_as`, when
// given, gets how the child ended.
std::vector<pid_t> end_run(pid_t child, Containment contain, Registry::Reaped* reaped_as = nullptr);

// Under Containment::descendants, once the exited child's output has ended
// and before end_run(): stops and names what the child started that is
// still running (not what has ended or is on its way out). Those are the
// adopted processes: whatever the child started that is not below another
// of them has been handed here by its exit. While another run is going on
// an adopted process counts only when it is in the child's group or has the
// very environment the child was given (`environment`, as environment_of()
// reads it), so that another run's is never named; the rest is swept later.
// Nothing where the system does not say.
std::vector<OutputHolder> stop_left_running(pid_t child, std::string_view environment);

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
