#pragma once
// Threads with a chosen stack size, thread ids and names.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform {

std::uint64_t current_thread_id();
// Sets the OS-level name of the calling thread (cut to what the OS allows).
void set_current_thread_name(std::string_view name);

class ThreadHandle {
public:
    ThreadHandle() = default;
    ThreadHandle(ThreadHandle&&) noexcept;
    ThreadHandle& operator=(ThreadHandle&&) noexcept;
    ~ThreadHandle();  // joins when still joinable
    bool joinable() const { return started_ != nullptr; }
    void join();

private:
    friend Result<ThreadHandle> spawn_thread(std::size_t, std::function<void()>);
    // What the thread runs and the system's own handle of it, as that system
    // types it (pthread_t is a pointer on macOS and the BSDs, an integer on
    // Linux, and never to be converted): each system's thread.cpp defines it.
    // Freed after the join.
    struct Started;
    struct EndStarted {
        void operator()(Started* started) const;
    };
    std::unique_ptr<Started, EndStarted> started_;
};

// Starts `body` on a new thread with a stack of at least `stack_size` bytes.
// The body is destroyed on the joining thread, after the join.
// The error code EAGAIN means the OS would not create another thread now.
Result<ThreadHandle> spawn_thread(std::size_t stack_size, std::function<void()> body);

}  // namespace platform
