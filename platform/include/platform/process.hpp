#pragma once
// Runs a child process to completion with all three standard streams piped:
// the given bytes go to its stdin, both outputs are collected whole.

#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace platform::process {

// A change to the inherited environment: a value sets the variable, no value
// keeps it away from the child.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
};

struct SpawnRequest {
    // A name without '/' is looked up on this process's PATH.
    std::string program;
    // The arguments after the program name (which becomes argv[0]).
    std::vector<std::string> args;
    // Applied over this process's environment at the moment of the call; a
    // later change to a name replaces an earlier one.
    std::vector<EnvChange> env;
    std::string stdin_bytes;
};

struct WaitStatus {
    enum class Kind { exited, signaled };
    Kind kind = Kind::exited;
    int code = 0;  // exit code, or signal number when signaled
};

struct ChildOutput {
    WaitStatus status;
    std::string out;
    std::string err;
};

// Starts the child, writes stdin_bytes to it (a child that stops reading early
// is not an error), drains both outputs until they end and waits for it.
// No time limit. Errors: the child could not be started, waiting for it
// failed, or its output could not be read; in the last case the child is
// killed and reaped rather than handed back with output missing.
// SIGPIPE is ignored in this process from the first call on, so that a child
// that closes its stdin cannot end this process; the child itself starts with
// SIGPIPE at its default and no signal blocked.
Result<ChildOutput> run(const SpawnRequest& request);

}  // namespace platform::process
