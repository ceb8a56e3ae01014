#pragma once
// What holds a child and everything it starts: a Job Object of its own that
// kills everything in it when it is closed, the Windows counterpart of a
// process group that nothing left in outlives the run. The child is created
// suspended and put in its job before it runs a single instruction, so
// nothing it starts escapes.
//
// Both Containment values therefore mean the job: a process cannot leave it,
// so there is no group to tell from the descendants, and a runner's helpers
// are the run's like anything else in it. Output still open output_grace
// after the exit is always a fault of the run. Its holders are not named
// (`holders` stays empty): which process holds a pipe handle is not
// something Windows tells another process; the job's members are stopped
// with it.

#include "handle.hpp"
#include "platform/os_error.hpp"

namespace platform::process::detail {

// A job that kills what is in it when its last handle closes.
Result<windows::Handle> make_job();

}  // namespace platform::process::detail
