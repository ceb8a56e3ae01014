#pragma once
// A pipe for one standard stream of a child: our end overlapped, so one
// thread can wait on all of a child's streams at once; the child's end
// inheritable and blocking, as programs expect their standard streams.

#include "handle.hpp"
#include "platform/os_error.hpp"

namespace platform::windows {

struct OverlappedPipe {
    Handle ours;
    Handle childs;
};

enum class Direction { to_child, from_child };

Result<OverlappedPipe> make_overlapped_pipe(Direction direction);

}  // namespace platform::windows
