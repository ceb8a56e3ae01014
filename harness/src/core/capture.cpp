#include "harness/capture.hpp"
#include "core/thread_context.hpp"
#include "harness/failure.hpp"
#include "platform/file_descriptor.hpp"

namespace harness {
namespace core {

ThreadContext& this_thread() {
    thread_local ThreadContext context;
    return context;
}

void route_output(int fd, std::string_view bytes) {
    if (CaptureBuffer* const capture = this_thread().capture) {
        capture->append(bytes);
        return;
    }
    // Unbuffered, so uncaptured case output lands exactly between the report's
    // own lines. A console write error has nowhere to be reported; drop it.
    (void)platform::write_all(fd, bytes);
}

}  // namespace core

void print(std::string_view text) { core::route_output(1, text); }
void eprint(std::string_view text) { core::route_output(2, text); }

CapturingThread::CapturingThread(std::function<void()> body) : failed_(std::make_shared<bool>(false)) {
    core::CaptureBuffer* const target = core::this_thread().capture;
    thread_ = std::thread([capture = target ? target->shared_from_this() : nullptr, failed = failed_,
                           body = std::move(body)] {
        core::this_thread().capture = capture.get();
        try {
            body();
        } catch (const Failure&) {
            *failed = true;  // the report is already in the capture target
        }
        core::this_thread().capture = nullptr;  // borrowed from `capture`, which ends with this thread
    });
}

CapturingThread::~CapturingThread() {
    if (thread_.joinable()) thread_.join();
}

bool CapturingThread::join() {
    if (thread_.joinable()) thread_.join();
    return !*failed_;
}

}  // namespace harness
