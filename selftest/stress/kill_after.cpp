// kill_after MICROSECONDS PROGRAM [ARGS...]
// Starts PROGRAM with this process's streams and environment, sends it SIGKILL
// MICROSECONDS after the start unless it has ended by then, and prints
// "killed" or "finished" depending on which came first, then the
// microseconds from the start to the program's end. Exit status 0 either
// way; 2 for bad usage or a failure to start.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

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

    // SIGCHLD stays blocked so that the wait below can take it: a program
    // that ends before the delay is reported at once instead of slept on.
    ::signal(SIGCHLD, SIG_DFL);  // an inherited SIG_IGN would reap the child unseen
    sigset_t child_ended;
    ::sigemptyset(&child_ended);
    ::sigaddset(&child_ended, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &child_ended, nullptr);

    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("kill_after: fork");
        return 2;
    }
    if (child == 0) {
        ::sigprocmask(SIG_UNBLOCK, &child_ended, nullptr);
        ::execv(argv[2], argv + 2);
        std::perror("kill_after: exec");
        ::_exit(127);
    }

    // No signal here has a handler, so the wait ends only by SIGCHLD or the timeout.
    const timespec delay{.tv_sec = micros / 1'000'000, .tv_nsec = (micros % 1'000'000) * 1000};
    ::sigtimedwait(&child_ended, nullptr, &delay);
    ::kill(child, SIGKILL);  // harmless on a child that has exited but not been reaped

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return 2;
    const long long elapsed = (end.tv_sec - start.tv_sec) * 1'000'000LL + (end.tv_nsec - start.tv_nsec) / 1000;
    std::printf("%s %lld\n", WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed" : "finished", elapsed);
    return 0;
}
