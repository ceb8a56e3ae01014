#pragma once
// The wait loop of a run: it feeds the child's stdin and drains both of its
// outputs through overlapped transfers, so neither side can block the other
// however much either writes, and watches for the child's exit.

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "handle.hpp"
#include "kept_output.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace platform::process::detail {

using Clock = std::chrono::steady_clock;
using windows::Handle;

inline constexpr DWORD read_chunk = 64 * 1024;

// One overlapped transfer on our end of a pipe: at most one in flight.
class Transfer {
public:
    explicit Transfer(Handle pipe) : pipe_(std::move(pipe)), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        overlapped_.hEvent = event_.get();
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // The system writes into the buffer and the OVERLAPPED until the
    // transfer completes: it must be over before they go.
    ~Transfer() { close(); }

    bool open() const { return pipe_.is_open(); }
    bool pending() const { return pending_; }
    HANDLE event() const { return event_.get(); }

    // Each starts a transfer; false, with GetLastError set, when none started.
    bool begin_read() {
        ::ResetEvent(event_.get());
        if (::ReadFile(pipe_.get(), buffer_, read_chunk, nullptr, &overlapped_) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
            return true;
        }
        return false;
    }

    bool begin_write(std::string_view bytes) {
        ::ResetEvent(event_.get());
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), read_chunk));
        if (::WriteFile(pipe_.get(), bytes.data(), size, nullptr, &overlapped_) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
            return true;
        }
        return false;
    }

    // The bytes the finished transfer moved; false with GetLastError set
    // when it failed.
    bool complete(DWORD& moved, bool wait) {
        moved = 0;
        const BOOL done = ::GetOverlappedResult(pipe_.get(), &overlapped_, &moved, wait ? TRUE : FALSE);
        if (!done && ::GetLastError() == ERROR_IO_INCOMPLETE) return true;  // still going
        pending_ = false;
        return done != 0;
    }

    const char* data() const { return buffer_; }

    void close() {
        if (pending_) {
            ::CancelIoEx(pipe_.get(), &overlapped_);
            DWORD moved = 0;
            (void)::GetOverlappedResult(pipe_.get(), &overlapped_, &moved, TRUE);
            pending_ = false;
        }
        pipe_.reset();
    }

private:
    Handle pipe_;
    Handle event_;
    OVERLAPPED overlapped_{};
    bool pending_ = false;
    char buffer_[read_chunk];
};

// Collects one output stream, up to the cap.
class OutputSink {
public:
    OutputSink(Handle pipe, KeptOutput& kept) : transfer_(std::make_unique<Transfer>(std::move(pipe))), kept_(kept) {
        if (!transfer_->open()) return;
        if (!transfer_->begin_read()) finish_with(::GetLastError());
    }
    bool open() const { return transfer_->open(); }
    HANDLE event() const { return transfer_->event(); }
    bool over_cap() const { return kept_.over_cap(); }

    // The read finished: keeps its bytes and starts the next.
    Status pump() {
        DWORD moved = 0;
        if (!transfer_->complete(moved, false)) return finish_with(::GetLastError());
        if (transfer_->pending()) return std::nullopt;
        kept_.take({transfer_->data(), moved});
        if (!transfer_->begin_read()) return finish_with(::GetLastError());
        return std::nullopt;
    }

    // Takes what a read in flight got, then lets the pipe go.
    void take_rest() {
        DWORD moved = 0;
        if (transfer_->pending() && transfer_->complete(moved, false) && !transfer_->pending())
            kept_.take({transfer_->data(), moved});
        transfer_->close();
    }

private:
    // Closes the pipe; an error is one unless it only ends the stream.
    Status finish_with(DWORD error);

    std::unique_ptr<Transfer> transfer_;
    KeptOutput& kept_;
};

// Feeds the stdin bytes; a child that stops reading early is no error.
class InputFeed {
public:
    InputFeed(Handle pipe, std::string_view bytes)
        : transfer_(std::make_unique<Transfer>(std::move(pipe))), rest_(bytes) {
        // The child sees end of input at once when there is nothing to send.
        if (rest_.empty() || !transfer_->begin_write(rest_)) transfer_->close();
    }
    bool open() const { return transfer_->open(); }
    HANDLE event() const { return transfer_->event(); }

    void pump() {
        DWORD moved = 0;
        if (!transfer_->complete(moved, false)) return transfer_->close();
        if (transfer_->pending()) return;
        rest_.remove_prefix(moved);
        if (rest_.empty() || !transfer_->begin_write(rest_)) transfer_->close();
    }
    void close() { transfer_->close(); }

private:
    std::unique_ptr<Transfer> transfer_;
    std::string_view rest_;
};

enum class OutputEnd {
    reached,
    left_open,   // still open output_grace after the exit
    time_limit,  // the child was still running at the request's time limit
    over_cap     // stdout passed the cap
};

// Feeds stdin and drains both outputs until they end or stdout passes the
// cap, watching for the child's exit. Until the exit, `limit_at` (if any)
// bounds the wait. Once it has exited, the outputs get output_grace to end.
Result<OutputEnd> exchange(InputFeed& input, OutputSink& out, OutputSink& err, HANDLE process,
                           std::optional<Clock::time_point> limit_at);

}  // namespace platform::process::detail
