#include "platform/thread.hpp"

#include <process.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/windows/wide.hpp"

namespace platform {

std::uint64_t current_thread_id() { return ::GetCurrentThreadId(); }

// Thread names came with Windows 10 1607; on older systems (and where Wine
// lacks it) the name is simply not set.
void set_current_thread_name(std::string_view name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = [] {
        const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        const FARPROC found = kernel ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetDescription>(reinterpret_cast<void*>(found));
    }();
    if (set_description == nullptr) return;
    if (const auto wide = windows::to_wide(name)) set_description(::GetCurrentThread(), wide->c_str());
}

void ThreadHandle::join() {
    if (!started_) return;
    const auto handle = reinterpret_cast<HANDLE>(id_);
    ::WaitForSingleObject(handle, INFINITE);
    ::CloseHandle(handle);
    started_ = false;
    body_.reset();
}

namespace {

unsigned __stdcall trampoline(void* arg) {
    (*static_cast<std::function<void()>*>(arg))();
    return 0;
}

}  // namespace

// _beginthreadex rather than CreateThread, so that the C runtime sets up
// and frees its per-thread state.
Result<ThreadHandle> spawn_thread(std::size_t stack_size, std::function<void()> body) {
    ThreadHandle handle;
    handle.body_ = std::make_unique<std::function<void()>>(std::move(body));
    const std::uintptr_t thread =
        ::_beginthreadex(nullptr, static_cast<unsigned>(std::min<std::size_t>(stack_size, UINT_MAX)), trampoline,
                         handle.body_.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0)
        return OsError{errno == EAGAIN ? static_cast<int>(ERROR_MAX_THRDS_REACHED)
                                       : static_cast<int>(ERROR_NOT_ENOUGH_MEMORY)};
    handle.id_ = thread;
    handle.started_ = true;
    return handle;
}

}  // namespace platform
