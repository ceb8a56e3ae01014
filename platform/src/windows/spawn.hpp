#pragma once
// CreateProcessW as start() uses it: the child's three standard handles and
// no other handle of this process, created suspended and put in its job
// before it runs a single instruction.

#include <windows.h>

#include <string>

#include "handle.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace platform::process::detail {

// Duplicates one of this process's standard handles as inheritable, for a
// child that shares them.
Result<windows::Handle> inheritable_standard(DWORD which);

struct Spawned {
    windows::Handle process;
    windows::Handle thread;  // suspended: the caller resumes it
    pid_t pid = -1;
};

// Starts `command_line` with `environment` (a block as environment_block()
// makes it) and the three handles as its standard streams, inside `job`. A
// child that cannot be put in its job is ended before it ran.
Result<Spawned> spawn(std::wstring& command_line, std::wstring& environment, HANDLE in, HANDLE out, HANDLE err,
                      HANDLE job);

}  // namespace platform::process::detail
