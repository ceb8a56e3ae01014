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

}  // namespace platform::stop_signals
