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
    bool joinable() const { return started_; }
    void join();

private:
    friend Result<ThreadHandle> spawn_thread(std::size_t, std::function<void()>);
    std::uintptr_t id_ = 0;  // pthread_t, or the thread's HANDLE on Windows
    bool started_ = false;
    std::unique_ptr<std::function<void()>> body_;  // what the thread runs, freed after the join
};

// Starts `body` on a new thread with a stack of at least `stack_size` bytes.
// The body is destroyed on the joining thread, after the join.
// The error code EAGAIN means the OS would not create another thread now.
Result<ThreadHandle> spawn_thread(std::size_t stack_size, std::function<void()> body);

}  // namespace platform
