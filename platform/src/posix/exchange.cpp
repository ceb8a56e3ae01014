/*
 * Runs one poll loop that moves a child's input and output while watching for its exit. Each round
 * works out how long it may wait, polls the descriptors that are still open, then pumps those that
 * woke and looks for the exit. The exit splits the loop in two phases: before it the request's
 * limit applies, after it the grace and the watched group. The sinks and the feed close their own
 * descriptors when done, which takes them out of the next poll.
 */
#include "exchange.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "containment.hpp"
#include "platform/process.hpp"

namespace platform::process::detail {
namespace {

// How often a group that is being waited for to empty is looked at.
constexpr std::chrono::milliseconds group_check_interval{10};

}  // namespace

Status OutputSink::pump() {
    const ssize_t n = ::read(fd_.get(), scratch_.data(), scratch_.size());
    if (n > 0) {
        kept_.take({scratch_.data(), static_cast<std::size_t>(n)});
    } else if (n == 0) {
        // Left open, an ended pipe would wake every following poll at once.
        fd_.reset();
    } else if (errno != EAGAIN && errno != EINTR) {
        const OsError error = OsError::last();
        fd_.reset();
        return error;
    }
    return std::nullopt;
}

// At most 16 reads, interrupted ones included. An empty pipe, the end of the stream and an error
// all end it alike, and no error is reported.
void OutputSink::take_rest() {
    for (int reads = 0; reads < 16 && fd_.is_open(); ++reads) {
        const ssize_t n = ::read(fd_.get(), scratch_.data(), scratch_.size());
        if (n > 0) kept_.take({scratch_.data(), static_cast<std::size_t>(n)});
        else if (n < 0 && errno == EINTR) continue;
        else fd_.reset();
    }
    fd_.reset();
}

void InputFeed::pump() {
    const ssize_t n = ::write(fd_.get(), rest_.data(), rest_.size());
    if (n >= 0) {
        // A partial write keeps the tail: of 10 bytes with 4 taken, 6 wait for the next round.
        rest_.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno != EAGAIN && errno != EINTR) {
        // Dropping the rest makes the check below close the pipe.
        rest_ = {};
    }
    if (rest_.empty()) fd_.reset();
}

Result<OutputEnd> exchange(InputFeed& input, OutputSink& out, OutputSink& err, ExitWatch& exit_watch,
                           pid_t watched_group, std::optional<Clock::time_point> limit_at) {
    std::optional<Clock::time_point> cut_at;  // set when the child has exited
    std::optional<Clock::time_point> next_group_check;
    for (;;) {
        // Closed outputs alone do not end the loop, since a child may close both and run on.
        if (cut_at && !out.open() && !err.open()) return OutputEnd::reached;
        int timeout = -1;
        if (cut_at) {
            const auto now = Clock::now();
            if (watched_group != 0 && now >= *next_group_check) {
                if (!others_left_in_group(watched_group)) return OutputEnd::group_gone;
                next_group_check = now + group_check_interval;
            }
            const auto until = watched_group != 0 ? std::min(*cut_at, *next_group_check) : *cut_at;
            // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on a zero timeout.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            if (now >= *cut_at) return OutputEnd::left_open;
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        } else {
            if (limit_at) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit_at - Clock::now());
                // A child that exited just before its limit is not cut short:
                // the next round takes its exit as usual.
                if (left.count() <= 0 && !exit_watch.exited()) return OutputEnd::time_limit;
                // Zero when the limit has passed but the child has exited: poll returns at once
                // and the exit is taken below. The upper clamp keeps a very long limit within
                // poll's int.
                timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
            }
            const int bound = exit_watch.poll_bound();
            // The shorter wait wins, and a negative one means none: a timeout of 500 with a bound
            // of 20 waits 20 ms.
            if (bound >= 0 && (timeout < 0 || bound < timeout)) timeout = bound;
        }
        pollfd fds[4];
        int count = 0;
        // A slot that stays -1 was not polled this round, so its stream is not pumped below.
        int input_slot = -1, out_slot = -1, err_slot = -1, exit_slot = -1;
        if (input.open()) input_slot = count, fds[count++] = {input.fd(), POLLOUT, 0};
        if (out.open()) out_slot = count, fds[count++] = {out.fd(), POLLIN, 0};
        if (err.open()) err_slot = count, fds[count++] = {err.fd(), POLLIN, 0};
        if (!cut_at && exit_watch.fd() >= 0) exit_slot = count, fds[count++] = {exit_watch.fd(), POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(count), timeout) < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        // POLLHUP and POLLERR wake us too; the next read or write tells why.
        if (input_slot >= 0 && fds[input_slot].revents != 0) input.pump();
        if (out_slot >= 0 && fds[out_slot].revents != 0) {
            if (auto error = out.pump()) return *error;
            if (out.over_cap()) return OutputEnd::over_cap;
        }
        if (err_slot >= 0 && fds[err_slot].revents != 0)
            if (auto error = err.pump()) return *error;
        // Taken only once, so the grace is never extended. Without a descriptor to poll, the watch
        // is asked each round instead.
        if (!cut_at && (exit_slot >= 0 ? fds[exit_slot].revents != 0 : exit_watch.exited())) {
            cut_at = Clock::now() + output_grace;
            // Not at once: output that ends with the exit is the usual case.
            next_group_check = Clock::now() + group_check_interval;
            input.close();  // nobody is left who was meant to read it
        }
    }
}

}  // namespace platform::process::detail
