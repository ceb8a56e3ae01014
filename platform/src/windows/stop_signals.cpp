#include "platform/stop_signals.hpp"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <mutex>

// Windows has no signals to catch; Ctrl-C and Ctrl-Break arrive as console
// control events, each on a thread the system starts for it. They take the
// numbers the C runtime gives them, SIGINT and SIGBREAK.
namespace platform::stop_signals {
namespace {

std::once_flag first_event;
void (*callback)(int) = nullptr;

BOOL WINAPI on_control_event(DWORD event) {
    int signal = 0;
    if (event == CTRL_C_EVENT) signal = SIGINT;
    else if (event == CTRL_BREAK_EVENT) signal = SIGBREAK;
    else return FALSE;  // closing the console or logging off: the default ends the process
    bool first = false;
    std::call_once(first_event, [&] {
        first = true;
        // The next event ends the process at once, as the default would.
        ::SetConsoleCtrlHandler(on_control_event, FALSE);
    });
    if (first) callback(signal);
    return TRUE;
}

}  // namespace

Status watch(void (*on_signal)(int)) {
    static std::once_flag once;
    Status result;
    std::call_once(once, [&] {
        callback = on_signal;
        if (!::SetConsoleCtrlHandler(on_control_event, TRUE)) result = OsError::last();
    });
    return result;
}

// What Windows gives a console process that Ctrl-C or Ctrl-Break ended.
void end_by(int) { ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

}  // namespace platform::stop_signals
