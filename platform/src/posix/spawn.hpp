#pragma once
// posix_spawn as start() uses it: the child's standard streams and nothing
// else of this process, its signals at their defaults, a process group of
// its own.

#include <sys/types.h>

#include <string>

#include "child_registry.hpp"
#include "pipe.hpp"

namespace platform::process::detail {

// Starts `program` (looked up on PATH when it has no '/') with the pipes'
// far ends as its standard streams, or this process's own when the pipes are
// closed. Called with the registry held, so that the child is listed before
// anyone can take it for an adopted process. Returns 0 or an errno value.
int spawn(const Registry::Lock& held, pid_t& pid, const std::string& program, const StreamPipes& pipes, char** argv,
          char** envp);

}  // namespace platform::process::detail
