#include "platform/thread.hpp"

#include <utility>

// The handle's moves and its end are the same on every system; joining is
// each system's own (posix/thread.cpp, windows/thread.cpp).
namespace platform {

ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept : started_(std::move(other.started_)) {}

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
    if (this != &other) {
        if (started_) join();
        started_ = std::move(other.started_);
    }
    return *this;
}

ThreadHandle::~ThreadHandle() {
    if (started_) join();
}

}  // namespace platform
