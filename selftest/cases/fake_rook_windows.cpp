// The stand-in tool's Windows forms (see fake_rook_os.hpp). Windows has no
// process groups, sessions, FIFOs or POSIX file modes: the modes that rest on
// them do nothing here, and their Windows counterparts take their place (a
// read-only tree for a locked directory, an access violation for a crash, a
// child that keeps the tool's handles for a forked holder). A helper the
// stand-in starts is the stand-in itself, with a role as its first argument.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "fake_rook_os.hpp"
#include "platform/windows/create_suspended.hpp"

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void say(DWORD which, std::string_view text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

DWORD milliseconds(const std::string& text) { return static_cast<DWORD>(std::atoi(text.c_str())); }

// Starts this program in `role`; with `inherit`, the child gets the tool's
// standard handles and keeps them as long as it runs. Its process id, or 0.
DWORD start_self(const std::wstring& role, bool inherit) {
    wchar_t self[MAX_PATH];
    if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 0;
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + role;
    // Without handles of the tool's, the child gets none at all: left to
    // itself it would get the tool's standard handles.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (inherit) {
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION created{};
    if (!platform::windows::create_suspended(line, inherit, 0, nullptr, startup, created)) return 0;
    ::ResumeThread(created.hThread);
    const std::string path = variable("FAKE_ROOK_PIDS");
    if (!path.empty()) fake_rook::os::append_line(path, std::to_string(created.dwProcessId) + "\n");
    ::CloseHandle(created.hThread);
    ::CloseHandle(created.hProcess);
    return created.dwProcessId;
}

// The name of the event a helper sets once it has said its words; one per
// tool process.
std::wstring said_event(DWORD tool) { return L"fake_rook_said_" + std::to_wstring(tool); }

// The holder: says something on stderr, lets the tool go, and sleeps with
// the tool's handles open.
int hold_output(const std::string& tool) {
    say(STD_ERROR_HANDLE, "stray output\n");
    const HANDLE said = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, said_event(std::stoul(tool)).c_str());
    if (said == nullptr) return 71;
    ::SetEvent(said);
    ::CloseHandle(said);
    ::Sleep(milliseconds(variable("FAKE_ROOK_SLEEP_MS")));
    return 0;
}

}  // namespace

namespace fake_rook::os {

void binary_streams() {
    for (FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
}

std::string process_id() { return std::to_string(::GetCurrentProcessId()); }

void append_line(const std::string& path, const std::string& line) {
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Each run is a job of its own, not a group: the process id stands for both.
void record_group(const std::string& groups) { write_file(groups + "/" + process_id(), process_id()); }

bool first_run(const std::string& groups) {
    const HANDLE claim = ::CreateFileA((groups + "/first").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (claim == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(claim);
    return true;
}

// A write through a null pointer that the compiler cannot see coming: an
// access violation.
// No crash dialog or debugger steps in, as on a CI machine: the process ends
// with the exception's code. (Wine starts its debugger whatever the error
// mode says; an unhandled-exception filter of our own keeps it out.)
void crash() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
    static int* volatile nowhere = nullptr;
    std::fflush(nullptr);
    *nowhere = 1;
    std::abort();
}

int leave_output_open() {
    say(STD_OUTPUT_HANDLE, "tool output\n");
    const DWORD self = ::GetCurrentProcessId();
    const HANDLE said = ::CreateEventW(nullptr, TRUE, FALSE, said_event(self).c_str());
    if (said == nullptr) return 71;
    if (start_self(L"hold " + std::to_wstring(self), true) == 0) return 72;
    ::WaitForSingleObject(said, INFINITE);
    ::CloseHandle(said);
    return 0;
}

// A FIFO and a link to a device have no Windows counterpart that a test of
// the sentinel would tell apart from the portable leaves_* modes.
void leave_special(const std::string&, const std::string&) {}

// A read-only directory holding a read-only file: the owner may not delete
// either until the attribute is cleared.
void lock_directory(const std::string& dir) {
    ::CreateDirectoryA(dir.c_str(), nullptr);
    const std::string state = dir + "/state";
    write_file(state, "x");
    ::SetFileAttributesA(state.c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesA(dir.c_str(), FILE_ATTRIBUTE_READONLY);
}

// The hostile homes are Linux file systems' (mounts, attributes, deep
// chains against a descriptor limit); Windows' counterparts are tested
// with the platform layer.
bool spoil_home(const std::string&) { return variable("FAKE_ROOK_HOME_MODE").empty(); }

// A child that outlives the tool with none of its handles, logged to
// FAKE_ROOK_PIDS: the end of the run must stop it.
void leave_processes(const std::string& mode, const std::string&) {
    if (mode == "leaves_a_child") start_self(L"sleep", false);
}

void sleep_with_a_child(const std::string& groups, const std::string& ms) {
    const DWORD child = start_self(L"sleep", false);
    if (!groups.empty() && child != 0) write_file(groups + "/" + std::to_string(child), std::to_string(child));
    ::Sleep(milliseconds(ms));
}

std::optional<int> other_role(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view role = argv[1];
    if (role == "hold" && argc == 3) return hold_output(argv[2]);
    if (role == "sleep") {
        ::Sleep(milliseconds(variable("FAKE_ROOK_SLEEP_MS")));
        return 0;
    }
    return std::nullopt;
}

}  // namespace fake_rook::os
