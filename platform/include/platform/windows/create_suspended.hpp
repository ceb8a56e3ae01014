#pragma once
// The one way this project creates a Windows process: suspended, and once
// more when Wine's loader lost the start.

#include <windows.h>

#include <string>

namespace platform::windows {

// CreateProcessW of `command_line` with CREATE_SUSPENDED added to `flags`;
// the caller resumes the process's thread once it is set up. Under Wine a
// new process now and then dies in Wine's loader (about one start in ten
// thousand, measured), and CreateProcessW fails with ERROR_INTERNAL_ERROR.
// Created suspended, the program has not run a single instruction, so it is
// created once more; one that cannot start at all fails each attempt alike.
// On failure GetLastError() tells why.
bool create_suspended(std::wstring& command_line, bool inherit_handles, DWORD flags, void* environment,
                      STARTUPINFOW& startup, PROCESS_INFORMATION& created);

}  // namespace platform::windows
