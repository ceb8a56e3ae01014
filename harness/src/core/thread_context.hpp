#pragma once
// Per-thread state of the harness: the capture target, the thread's name and
// the clock of the case it runs.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace harness::core {

class CaseClock;

// Shared by a case and the helper threads it starts, which may outlive it.
class CaptureBuffer {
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

struct ThreadContext {
    std::shared_ptr<CaptureBuffer> capture;  // null: output goes to the console
    std::optional<std::string_view> name;    // null: "<unnamed>"; names outlive their threads
    CaseClock* clock = nullptr;              // set while a case body runs on this thread
};

ThreadContext& this_thread();

// Writes to the capture target of this thread, or to fd 1 / fd 2.
void route_output(int fd, std::string_view bytes);

}  // namespace harness::core
