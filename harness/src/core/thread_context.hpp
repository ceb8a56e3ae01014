#pragma once
// Per-thread state of the harness: the capture target and the thread's name.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace harness::detail {

// Shared by a case and the helper threads it starts, which may outlive it.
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

// Trivially destructible on purpose: a thread_local with a destructor makes
// every thread that touches it allocate on its first use. Whoever sets a field
// keeps what it points at alive while it is set.
struct ThreadContext {
    CaptureBuffer* capture = nullptr;       // null: output goes to the console
    std::optional<std::string_view> name;  // null: "<unnamed>"
};

ThreadContext& this_thread();

// Writes to the capture target of this thread, or to fd 1 / fd 2.
void route_output(int fd, std::string_view bytes);

}  // namespace harness::detail
