#include "platform/console.hpp"

#include <io.h>
#include <windows.h>

namespace platform {

// Colour is written as virtual-terminal sequences, so a console counts only
// when it takes them: asking for them is how a console says it does.
bool is_console(int fd) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
    if (fd == 0 || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace platform
