#pragma once
// Per-thread state of the harness: the capture target, the thread's name and
// the clock of the case it runs.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace harness::core {

class CaseClock;

// Shared by a case and the helper threads it starts, which may outlive it:
// each holds a shared_ptr for as long as it runs.
class CaptureBuffer : public std::enable_shared_from_this<CaptureBuffer> {
public:
    void append(std::string_view bytes) {
        std::lock_guard lock(mutex_);
        bytes_ += bytes;
    }
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::move(bytes_);
    }

private:
    std::mutex mutex_;
    std::string bytes_;
};

// Nothing in it may need a destructor. With MinGW-w64's threads, a
// thread_local's destructor runs after the thread's thread_local storage has
// been freed: on Windows it would write into freed memory at every thread's
// end. So the capture target is borrowed from whoever holds it alive.
struct ThreadContext {
    CaptureBuffer* capture = nullptr;      // null: output goes to the console
    std::optional<std::string_view> name;  // null: "<unnamed>"; names outlive their threads
    CaseClock* clock = nullptr;            // set while a case body runs on this thread
};
static_assert(std::is_trivially_destructible_v<ThreadContext>);

ThreadContext& this_thread();

// Writes to the capture target of this thread, or to fd 1 / fd 2.
void route_output(int fd, std::string_view bytes);

}  // namespace harness::core
