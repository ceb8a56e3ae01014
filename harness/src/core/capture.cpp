#include <unistd.h>

#include <cerrno>
#include <ios>
#include <ostream>
#include <streambuf>

#include "harness/capture.hpp"
#include "harness/failure.hpp"
#include "thread_context.hpp"

// The standard streams as <iostream> declares them. That header would also
// build them, and the whole default locale with them, before main in every
// process; --list and --help never touch them, and that set-up was more than
// half of their cost. install_stream_routing builds them when a run needs them.
namespace std {
extern ostream cout;
extern ostream cerr;
extern ostream clog;
}  // namespace std

namespace harness {
namespace detail {

ThreadContext& this_thread() {
    thread_local ThreadContext context;
    return context;
}

void route_output(int fd, std::string_view bytes) {
    if (CaptureBuffer* capture = this_thread().capture) {
        capture->append(bytes);
        return;
    }
    // Unbuffered, so uncaptured case output lands exactly between the report's
    // own lines. A console write error has nowhere to be reported; drop it.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

// No put area: every character or block goes straight to route_output, which
// makes the buffer safe to share between threads.
class RoutingBuf final : public std::streambuf {
public:
    explicit RoutingBuf(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        route_output(fd_, std::string_view(&c, 1));
        return ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        route_output(fd_, std::string_view(s, static_cast<std::size_t>(n)));
        return n;
    }

private:
    int fd_;
};

}  // namespace

void install_stream_routing() {
    // Built here rather than before main (see the declarations above); from
    // here on the streams work as if <iostream> had been included, and they
    // are flushed at exit as usual.
    static std::ios_base::Init streams;
    // Never destroyed: the standard streams are flushed at exit after every
    // static object of ours is gone, and they still point at these buffers.
    static RoutingBuf& out_buf = *new RoutingBuf(1);
    static RoutingBuf& err_buf = *new RoutingBuf(2);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(&out_buf);
    std::cerr.rdbuf(&err_buf);
    std::clog.rdbuf(&err_buf);
}

}  // namespace detail

void print(std::string_view text) { detail::route_output(1, text); }
void eprint(std::string_view text) { detail::route_output(2, text); }

CapturingThread::CapturingThread(std::function<void()> body) : failed_(std::make_shared<bool>(false)) {
    detail::CaptureBuffer* target = detail::this_thread().capture;
    auto capture = target ? target->shared_from_this() : nullptr;
    thread_ = std::thread([capture = std::move(capture), failed = failed_, body = std::move(body)] {
        detail::this_thread().capture = capture.get();
        try {
            body();
        } catch (const Failure&) {
            *failed = true;  // the report is already in the capture target
        }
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
