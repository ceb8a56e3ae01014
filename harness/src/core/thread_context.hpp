#pragma once
// Per-thread state of the harness: the capture target and the thread's name.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace harness::detail {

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
    std::optional<std::string> name;         // null: "<unnamed>"
};

ThreadContext& this_thread();

// Writes to the capture target of this thread, or to fd 1 / fd 2.
void route_output(int fd, std::string_view bytes);

// Makes std::cout and std::cerr honour the capture target. Idempotent.
void install_stream_routing();

}  // namespace harness::detail
