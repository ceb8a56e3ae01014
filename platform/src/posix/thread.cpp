#include "platform/thread.hpp"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/linux_calls.hpp"

#if PLATFORM_LINUX_CALLS
#include <sys/syscall.h>
#else
#include <atomic>
#endif
#if defined(__FreeBSD__)
#include <pthread_np.h>
#endif

namespace platform {

#if PLATFORM_LINUX_CALLS
// The kernel's id, the one ps and debuggers show.
std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }
#else
// Numbered in the order the threads first ask, from 1, unique for the life of
// the process. (macOS would give the kernel's with pthread_threadid_np.)
std::uint64_t current_thread_id() {
    static std::atomic<std::uint64_t> last{0};
    thread_local const std::uint64_t id = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}
#endif

void set_current_thread_name(std::string_view name) {
    // Linux keeps 15 bytes, the BSDs a few more, macOS 63: the shortest for all.
    std::string cut(name.substr(0, 15));
#if defined(__APPLE__)
    ::pthread_setname_np(cut.c_str());  // names the calling thread alone
#elif defined(__FreeBSD__)
    ::pthread_set_name_np(::pthread_self(), cut.c_str());  // every release has this form
#else
    ::pthread_setname_np(::pthread_self(), cut.c_str());
#endif
}

struct ThreadHandle::Started {
    pthread_t thread{};
    std::function<void()> body;
};

void ThreadHandle::EndStarted::operator()(Started* started) const { delete started; }

void ThreadHandle::join() {
    if (!started_) return;
    ::pthread_join(started_->thread, nullptr);
    started_.reset();
}

namespace {

void* trampoline(void* arg) {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

Result<ThreadHandle> spawn_thread(std::size_t stack_size, std::function<void()> body) {
    pthread_attr_t attr;
    if (int rc = ::pthread_attr_init(&attr); rc != 0) return OsError{rc};
    if (stack_size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) stack_size = PTHREAD_STACK_MIN;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) stack_size = (stack_size + page - 1) / page * page;
    if (int rc = ::pthread_attr_setstacksize(&attr, stack_size); rc != 0) {
        ::pthread_attr_destroy(&attr);
        return OsError{rc};
    }
    std::unique_ptr<ThreadHandle::Started, ThreadHandle::EndStarted> started(
        new ThreadHandle::Started{.thread = {}, .body = std::move(body)});
    // The new thread reads the body alone, while this one writes the handle.
    const int rc = ::pthread_create(&started->thread, &attr, trampoline, &started->body);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) return OsError{rc};
    ThreadHandle handle;
    handle.started_ = std::move(started);
    return handle;
}

}  // namespace platform
