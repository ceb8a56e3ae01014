#include "platform/stop_signals.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

// Windows has no signals to catch; Ctrl-C, Ctrl-Break and the closing of the
// console arrive as console control events, each on a thread the system
// starts for it. Ctrl-C and Ctrl-Break take the numbers the C runtime gives
// them, SIGINT and SIGBREAK; closing the console is taken for SIGTERM.
namespace platform::stop_signals {
namespace {

std::once_flag first_event;
void (*callback)(int) = nullptr;

// Short of the system's allowance for a close event (5 s by default), so
// that the process ends by its own cleanup rather than be cut off in it.
constexpr DWORD close_hold_ms = 4'500;

void hold_for(unsigned long milliseconds) { ::Sleep(milliseconds); }
std::atomic<void (*)(unsigned long)> hold{hold_for};

BOOL WINAPI handler(DWORD event) { return console::on_control_event(event); }

}  // namespace

namespace console {

int on_control_event(unsigned long event) {
    int signal = 0;
    if (event == CTRL_C_EVENT) signal = SIGINT;
    else if (event == CTRL_BREAK_EVENT) signal = SIGBREAK;
    else if (event == CTRL_CLOSE_EVENT) signal = SIGTERM;
    else return FALSE;  // logging off or shutting down: for services, not a console program
    // The first event starts the cleanup; the handler stays in place, so that
    // a later one changes nothing, as a second SIGINT does on POSIX.
    std::call_once(first_event, [&] {
        if (callback != nullptr) callback(signal);
    });
    // Returning from a close event ends the process at once: it is held while
    // the cleanup ends the process itself, within the system's allowance.
    if (event == CTRL_CLOSE_EVENT) hold.load()(close_hold_ms);
    return TRUE;
}

HoldReplacement::HoldReplacement(void (*replacement)(unsigned long)) { hold.store(replacement); }
HoldReplacement::~HoldReplacement() { hold.store(hold_for); }

}  // namespace console

Status watch(void (*on_signal)(int)) {
    static std::once_flag once;
    Status result;
    std::call_once(once, [&] {
        callback = on_signal;
        if (!::SetConsoleCtrlHandler(handler, TRUE)) result = OsError::last();
    });
    return result;
}

// What Windows gives a console process that Ctrl-C or Ctrl-Break ended.
void end_by(int) { ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

}  // namespace platform::stop_signals
