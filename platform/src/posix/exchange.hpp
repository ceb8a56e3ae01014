#pragma once
// The poll loop of a run: it feeds the child's stdin and drains both of its
// outputs, so neither side can block the other however much either writes,
// and watches for the child's exit.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "exit_watch.hpp"
#include "kept_output.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/os_error.hpp"

namespace platform::process::detail {

using Clock = std::chrono::steady_clock;

// Collects one output stream. Reads land in a scratch buffer shared by both
// streams and are kept from there, so the collected text grows only by what
// was read, and only up to the cap.
class OutputSink {
public:
    OutputSink(FileDescriptor fd, KeptOutput& kept, std::span<char> scratch)
        : fd_(std::move(fd)), kept_(kept), scratch_(scratch) {}
    bool open() const { return fd_.is_open(); }
    int fd() const { return fd_.get(); }
    bool over_cap() const { return kept_.over_cap(); }

    // Reads what the pipe holds now; closes at end of stream.
    Status pump();

    // Takes what the pipe holds without waiting for more, then lets it go.
    // Bounded: a writer outside the child's group could keep it filled.
    void take_rest();

private:
    FileDescriptor fd_;
    KeptOutput& kept_;
    std::span<char> scratch_;
};

class InputFeed {
public:
    InputFeed(FileDescriptor fd, std::string_view bytes) : fd_(std::move(fd)), rest_(bytes) {
        // The child sees end of input at once when there is nothing to send.
        if (rest_.empty()) fd_.reset();
    }
    bool open() const { return fd_.is_open(); }
    int fd() const { return fd_.get(); }
    void close() { fd_.reset(); }

    // Writes as much as the pipe takes now. A child that has stopped reading
    // (EPIPE) simply gets no more; that is its business, not an error.
    void pump();

private:
    FileDescriptor fd_;
    std::string_view rest_;
};

enum class OutputEnd {
    reached,
    left_open,   // still open output_grace after the exit
    group_gone,  // still open, but the child's group has no member left
    time_limit,  // the child was still running at the request's time limit
    over_cap     // stdout passed the cap
};

// Until the exit, `limit_at` (if any) bounds the wait. Once the child has
// exited, the outputs get output_grace to end; with a group to watch (not 0),
// only until that group has no member but its exited leader.
Result<OutputEnd> exchange(InputFeed& input, OutputSink& out, OutputSink& err, ExitWatch& exit_watch,
                           pid_t watched_group, std::optional<Clock::time_point> limit_at);

}  // namespace platform::process::detail
