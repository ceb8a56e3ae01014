#pragma once
// What a case thread hands back to the run loop, and the channel it uses.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "harness/internal/outcome.hpp"

namespace harness::core {

struct CompletedCase {
    std::size_t index = 0;  // position in the run's list of cases
    Outcome outcome;
    std::optional<Duration> exec_time;
    std::string captured;
};

// Many case threads send, the main thread receives.
class CompletionChannel {
public:
    void send(CompletedCase completed) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(completed));
        }
        ready_.notify_one();
    }

    // Waits without a time limit.
    CompletedCase receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        return pop();
    }

    // Waits until `deadline`; empty when it passed first.
    std::optional<CompletedCase> receive_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
        return pop();
    }

private:
    CompletedCase pop() {
        CompletedCase completed = std::move(queue_.front());
        queue_.pop_front();
        return completed;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CompletedCase> queue_;
};

}  // namespace harness::core
