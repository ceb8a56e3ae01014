#include "platform/windows/create_suspended.hpp"

namespace platform::windows {
namespace {

constexpr int start_attempts = 3;

}  // namespace

bool create_suspended(std::wstring& command_line, bool inherit_handles, DWORD flags, void* environment,
                      STARTUPINFOW& startup, PROCESS_INFORMATION& created) {
    for (int attempt = 1;; ++attempt) {
        // The program is looked up as CreateProcessW does: beside this
        // program, in the working and system folders, then on PATH, ".exe"
        // added.
        if (::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, inherit_handles ? TRUE : FALSE,
                             flags | CREATE_SUSPENDED, environment, nullptr, &startup, &created))
            return true;
        if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == start_attempts) return false;
    }
}

}  // namespace platform::windows
