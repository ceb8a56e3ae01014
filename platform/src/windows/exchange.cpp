/*
 * Serves a child's three pipes and its exit from one thread. Each round works out the timeout and
 * the handles still worth waiting for, then handles the one that woke it. The exit closes stdin
 * and puts the output grace in place of the run's limit.
 */
#include "exchange.hpp"

#include <algorithm>

namespace platform::process::detail {
namespace {

bool ends_stream(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA ||
           error == ERROR_HANDLE_EOF;
}

}  // namespace

Status OutputSink::finish_with(DWORD error) {
    // The error was passed in by value, so closing cannot overwrite it.
    transfer_->close();
    if (ends_stream(error)) return std::nullopt;
    return OsError{static_cast<int>(error)};
}

Result<OutputEnd> exchange(InputFeed& input, OutputSink& out, OutputSink& err, HANDLE process,
                           std::optional<Clock::time_point> limit_at) {
    std::optional<Clock::time_point> cut_at;  // set when the child has exited
    for (;;) {
        // Both outputs ending is not enough: a child may close them and run on, so its exit must
        // be seen first.
        if (cut_at && !out.open() && !err.open()) return OutputEnd::reached;
        DWORD timeout = INFINITE;
        if (cut_at) {
            // Rounded up: 0.4 ms left waits 1 ms instead of spinning on a zero timeout.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*cut_at - Clock::now());
            if (left.count() <= 0) return OutputEnd::left_open;
            timeout = static_cast<DWORD>(left.count());
        } else if (limit_at) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit_at - Clock::now());
            // A child that exited just before its limit is not cut short: the
            // next round takes its exit as usual.
            if (left.count() <= 0 && ::WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return OutputEnd::time_limit;
            // Below INFINITE, which would wait for ever.
            timeout = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INFINITE - 1));
        }
        HANDLE events[4];
        DWORD count = 0;
        // Slots shift as pipes close: with stdin gone, stdout is 0, stderr 1 and the exit 2. A
        // slot left at -1 matches no wake-up.
        int input_slot = -1, out_slot = -1, err_slot = -1, exit_slot = -1;
        if (input.open()) input_slot = static_cast<int>(count), events[count++] = input.event();
        if (out.open()) out_slot = static_cast<int>(count), events[count++] = out.event();
        if (err.open()) err_slot = static_cast<int>(count), events[count++] = err.event();
        // An exited process stays signalled and would wake every later wait, so it is left out.
        if (!cut_at) exit_slot = static_cast<int>(count), events[count++] = process;
        // The lowest signalled index wins, so a ready pipe is served before the exit.
        const DWORD woke = ::WaitForMultipleObjects(count, events, FALSE, timeout);
        if (woke == WAIT_TIMEOUT) continue;
        if (woke == WAIT_FAILED) return OsError::last();
        const int slot = static_cast<int>(woke - WAIT_OBJECT_0);
        if (slot == input_slot) input.pump();
        if (slot == out_slot) {
            if (auto error = out.pump()) return *error;
            if (out.over_cap()) return OutputEnd::over_cap;
        }
        if (slot == err_slot)
            if (auto error = err.pump()) return *error;
        if (slot == exit_slot) {
            cut_at = Clock::now() + output_grace;
            input.close();  // nobody is left who was meant to read it
        }
    }
}

}  // namespace platform::process::detail
