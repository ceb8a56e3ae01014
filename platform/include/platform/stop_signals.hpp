#pragma once
// The interrupt, termination and hang-up signals turned from a sudden end
// into a request to stop, so that a program can clean up before it ends.

#include "platform/os_error.hpp"

namespace platform::stop_signals {

// From now on SIGINT, SIGTERM and SIGHUP (those not ignored when this is
// called, which stay ignored) no longer end the process: the first of them
// calls `on_signal` with its number, on a thread of this module, and any
// later one is absorbed, so that whatever `on_signal` sets going is never cut
// short; only SIGKILL ends the process without it. Only the first call in a
// process has an effect.
Status watch(void (*on_signal)(int signal));

// Ends the process the way `signal` does when nobody handles it; with status
// 128 + `signal` should it come back.
[[noreturn]] void end_by(int signal);

#ifdef _WIN32
// Windows: the console's control events stand for the signals. Ctrl-C and
// Ctrl-Break are SIGINT and SIGBREAK; closing the console is SIGTERM, and
// the system ends the process as soon as the handler returns from it, or
// once its allowance (about 5 s) has passed: the handler holds the event
// until then, while the cleanup runs and ends the process itself. The
// handler stays for as long as the process lives, so a later event changes
// nothing.
namespace console {

// The handler as the system calls it, on a thread of its own.
int on_control_event(unsigned long event);

// For tests, which cannot send an event under every console: for its
// lifetime, holding a close event only calls `hold` with the time it would
// hold it for, in milliseconds. One at a time.
class HoldReplacement {
public:
    explicit HoldReplacement(void (*hold)(unsigned long milliseconds));
    ~HoldReplacement();
    HoldReplacement(const HoldReplacement&) = delete;
    HoldReplacement& operator=(const HoldReplacement&) = delete;
};

}  // namespace console
#endif

}  // namespace platform::stop_signals
