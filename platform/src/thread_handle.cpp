#include "platform/thread.hpp"

#include <utility>

// The handle's moves and its end are the same on every system; joining is
// each system's own (posix/thread.cpp, windows/thread.cpp).
namespace platform {

ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept
    : id_(other.id_), started_(other.started_), body_(std::move(other.body_)) {
    other.started_ = false;
}

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
    if (this != &other) {
        if (started_) join();
        id_ = other.id_;
        started_ = other.started_;
        body_ = std::move(other.body_);
        other.started_ = false;
    }
    return *this;
}

ThreadHandle::~ThreadHandle() {
    if (started_) join();
}

}  // namespace platform
