#include "platform/thread.hpp"

#include <process.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>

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

struct ThreadHandle::Started {
    HANDLE thread = nullptr;
    std::function<void()> body;
};

void ThreadHandle::EndStarted::operator()(Started* started) const { delete started; }

void ThreadHandle::join() {
    if (!started_) return;
    ::WaitForSingleObject(started_->thread, INFINITE);
    ::CloseHandle(started_->thread);
    started_.reset();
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
    std::unique_ptr<ThreadHandle::Started, ThreadHandle::EndStarted> started(
        new ThreadHandle::Started{.thread = nullptr, .body = std::move(body)});
    const std::uintptr_t thread =
        ::_beginthreadex(nullptr, static_cast<unsigned>(std::min<std::size_t>(stack_size, UINT_MAX)), trampoline,
                         &started->body, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0)
        return OsError{errno == EAGAIN ? static_cast<int>(ERROR_MAX_THRDS_REACHED)
                                       : static_cast<int>(ERROR_NOT_ENOUGH_MEMORY)};
    started->thread = reinterpret_cast<HANDLE>(thread);  // _beginthreadex's handle, typed as it documents
    ThreadHandle handle;
    handle.started_ = std::move(started);
    return handle;
}

}  // namespace platform
