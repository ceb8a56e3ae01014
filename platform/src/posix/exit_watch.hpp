#pragma once
// Tells when a started child has exited, without reaping it: the child stays
// a zombie, and its process group's id taken, until the registry reaps it.

#include <sys/types.h>

#include "platform/file_descriptor.hpp"
#include "platform/os_error.hpp"

namespace platform::process::detail {

class ExitWatch {
public:
    ExitWatch() = default;

    // For a child of this process that is not reaped yet.
    static Result<ExitWatch> open(pid_t child);

    // A descriptor that turns readable at the exit, for poll(); -1 where the
    // system has none, and then exited() tells, asked at least every
    // poll_bound() milliseconds.
    int fd() const { return fd_.get(); }
    // How long a poll() may wait before exited() is asked again; -1 for as
    // long as it takes, fd() telling of the exit.
    int poll_bound();
    bool exited() const;

private:
    pid_t child_ = -1;
    FileDescriptor fd_;
    int step_ms_ = 1;
};

}  // namespace platform::process::detail
