// kill_after MICROSECONDS PROGRAM [ARGS...]
// Starts PROGRAM with this process's streams and environment, sends it SIGKILL
// MICROSECONDS after the start unless it has ended by then, and prints
// "killed" or "finished" depending on which came first, then the
// microseconds from the start to the program's end. Exit status 0 either
// way; 2 for bad usage or a failure to start or wait for it.

#include <signal.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/process.hpp"

int main(int argc, char** argv) {
    long micros = -1;
    if (argc >= 3) {
        const char* end = argv[1] + std::strlen(argv[1]);
        const auto [at, error] = std::from_chars(argv[1], end, micros);
        if (error != std::errc{} || at != end) micros = -1;
    }
    if (micros < 0) {
        std::fprintf(stderr, "usage: kill_after MICROSECONDS PROGRAM [ARGS...]\n");
        return 2;
    }
    ::signal(SIGCHLD, SIG_DFL);  // an inherited SIG_IGN would reap the child unseen

    platform::process::SpawnRequest request;
    request.program = argv[2];
    request.args.assign(argv + 3, argv + argc);
    request.inherit_streams = true;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto child = platform::process::start(request);
    if (!child) {
        std::fprintf(stderr, "kill_after: cannot start %s: %s\n", argv[2], child.error().os.render().c_str());
        return 2;
    }
    // The kill waits on `ended`, so a program that ends before the delay is
    // reported at once instead of slept on.
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::jthread killer([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::microseconds(micros), [&] { return ended; })) child.value().stop();
    });
    const auto output = child.value().finish();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    {
        const std::lock_guard lock(mutex);
        ended = true;
    }
    changed.notify_one();
    if (!output) {
        std::fprintf(stderr, "kill_after: cannot wait for %s: %s\n", argv[2], output.error().os.render().c_str());
        return 2;
    }
    const auto& status = output.value().status;
    const bool killed = status.kind == platform::process::WaitStatus::Kind::signaled && status.code == SIGKILL;
    std::printf("%s %lld\n", killed ? "killed" : "finished", static_cast<long long>(elapsed.count()));
    return 0;
}
