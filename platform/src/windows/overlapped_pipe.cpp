#include "overlapped_pipe.hpp"

#include <atomic>
#include <string>

namespace platform::windows {

// Anonymous pipes cannot be overlapped, so each is a named pipe with a name
// nobody else uses: this process's id and a counter, taken as the first
// instance so that a squatter makes creation fail instead.
Result<OverlappedPipe> make_overlapped_pipe(Direction direction) {
    static std::atomic<unsigned long long> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\primer-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter.fetch_add(1));
    const bool to_child = direction == Direction::to_child;
    const DWORD our_access =
        (to_child ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
    constexpr DWORD buffer_size = 64 * 1024;
    OverlappedPipe pipe;
    pipe.ours = Handle(::CreateNamedPipeW(name.c_str(), our_access,
                                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                          1, buffer_size, buffer_size, 0, nullptr));
    if (!pipe.ours.is_open()) return OsError::last();
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // FILE_READ_ATTRIBUTES lets the child's runtime ask what its stream is.
    const DWORD child_access = (to_child ? GENERIC_READ : GENERIC_WRITE) | FILE_READ_ATTRIBUTES;
    pipe.childs = Handle(::CreateFileW(name.c_str(), child_access, 0, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!pipe.childs.is_open()) return OsError::last();
    return pipe;
}

}  // namespace platform::windows
