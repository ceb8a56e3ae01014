// A Windows child for the process tests; its one argument says what it does:
//   crash       - reads through a null pointer (an access violation)
//   leave_held  - says "tool", starts itself as `hold` with the same standard
//                 handles, and exits while that one keeps them open
//   hold        - says "held" on stderr and sleeps for a minute
//   env NAME    - prints the value of NAME, or "(unset)"

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/windows/create_suspended.hpp"

namespace {

void say(DWORD which, std::string_view text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int leave_held() {
    say(STD_OUTPUT_HANDLE, "tool\n");
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" hold";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION created{};
    if (!platform::windows::create_suspended(line, true, 0, nullptr, startup, created)) return 71;
    ::ResumeThread(created.hThread);
    // Once the holder has spoken, it surely holds the handles.
    ::Sleep(300);
    ::CloseHandle(created.hThread);
    ::CloseHandle(created.hProcess);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const std::string_view mode = argv[1];
    if (mode == "crash") {
        volatile int* nowhere = nullptr;
        return *nowhere;
    }
    if (mode == "leave_held") return leave_held();
    if (mode == "hold") {
        say(STD_ERROR_HANDLE, "held\n");
        ::Sleep(60'000);
        return 0;
    }
    if (mode == "env" && argc == 3) {
        wchar_t name[256];
        ::MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, name, 256);
        wchar_t value[4096];
        const DWORD n = ::GetEnvironmentVariableW(name, value, 4096);
        if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            say(STD_OUTPUT_HANDLE, "(unset)");
            return 0;
        }
        char bytes[16384];
        const int length =
            ::WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(n), bytes, sizeof bytes, nullptr, nullptr);
        say(STD_OUTPUT_HANDLE, std::string_view(bytes, static_cast<std::size_t>(length)));
        return 0;
    }
    return 64;
}
