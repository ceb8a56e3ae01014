#include "platform/stop_signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "pipe.hpp"

namespace platform::stop_signals {
namespace {

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};

// All the handler touches: it may run on any thread at any moment, where only
// async-signal-safe calls are allowed.
int wake_write = -1;
int wake_read = -1;
void (*callback)(int) = nullptr;

extern "C" void on_stop_signal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: with the pipe full a stop is already on its way.
    [[maybe_unused]] const auto written = ::write(wake_write, &byte, 1);
    errno = saved;
}

extern "C" void* wait_for_signal(void*) {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(wake_read, &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return nullptr;
    }
    // Later stop signals find the handler still in place and change nothing:
    // a second copy of the first (a timeout sends it to the program and then
    // to its group) must not cut the cleanup that the first one started.
    callback(byte);
    return nullptr;
}

Status install(void (*on_signal)(int)) {
    auto wake = process::detail::make_pipe();
    if (!wake) return wake.error();
    if (auto error = process::detail::set_nonblocking(wake.value().write)) return error;
    // Never closed: the handler may write to it until the process ends.
    wake_read = wake.value().read.release();
    wake_write = wake.value().write.release();
    callback = on_signal;

    // Never joined: it waits for as long as the process lives.
    pthread_attr_t attr;
    if (int rc = ::pthread_attr_init(&attr)) return OsError{rc};
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, std::size_t{64} * 1024);
    pthread_t thread;
    const int rc = ::pthread_create(&thread, &attr, wait_for_signal, nullptr);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) return OsError{rc};

    struct sigaction handler {};
    handler.sa_handler = on_stop_signal;
    handler.sa_flags = SA_RESTART;
    ::sigemptyset(&handler.sa_mask);
    for (const int signal : watched) ::sigaddset(&handler.sa_mask, signal);
    for (const int signal : watched) {
        struct sigaction current {};
        // An ignored signal stays ignored: whoever started us wanted it so
        // (nohup, a background job).
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        if (::sigaction(signal, &handler, nullptr) != 0) return OsError::last();
    }
    return std::nullopt;
}

}  // namespace

Status watch(void (*on_signal)(int)) {
    static std::once_flag once;
    Status result;
    std::call_once(once, [&] { result = install(on_signal); });
    return result;
}

void end_by(int signal) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigemptyset(&defaults.sa_mask);
    ::sigaction(signal, &defaults, nullptr);
    sigset_t just_this;
    ::sigemptyset(&just_this);
    ::sigaddset(&just_this, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    // Should the raise come back (the signal blocked after all), the status
    // still tells which signal it was.
    (void)::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace platform::stop_signals
