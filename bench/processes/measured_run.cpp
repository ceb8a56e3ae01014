/*
 * Starts programs with posix_spawn, reaps them with wait4 and turns the clock and the kernel's
 * usage figures into samples. Argument and environment arrays are built once per command, ahead of
 * the timed part, and reused for every round. Two commands are interleaved round by round, and the
 * samples are then split into one series per figure. A run that cannot start or ends unexpectedly
 * exits the whole process, so callers only ever receive samples of runs that ended as expected.
 */
#include "measured_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/bare_spawn.hpp"

namespace bench {
namespace {

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// argv points into the strings of the Command it was built from, which must outlive it.
// env_strings is a copy that owns the writable text whose addresses go to environment_with.
struct Prepared {
    std::vector<std::string> env_strings;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

Prepared prepare(const Command& command) {
    Prepared p;
    p.env_strings = command.env;
    std::vector<std::string_view> names;
    std::vector<char*> added;
    for (auto& entry : p.env_strings) {
        // "TMPDIR=/tmp" gives the name "TMPDIR". The views and pointers stay good because the loop
        // never resizes env_strings.
        names.push_back(std::string_view(entry).substr(0, entry.find('=')));
        added.push_back(entry.data());
    }
    p.envp = environment_with(names, added);
    for (const auto& arg : command.argv) p.argv.push_back(const_cast<char*>(arg.c_str()));
    p.argv.push_back(nullptr);
    return p;
}

std::string describe(const Command& command) {
    std::string text;
    for (const auto& env : command.env) text += env + " ";
    for (const auto& arg : command.argv) text += arg + " ";
    return text;
}

// The measured run wrote to /dev/null, so the command is run a second time, untimed, to show what
// it prints. The outcome of that rerun does not matter: the process exits with 1 either way.
[[noreturn]] void fail_with_output(const Command& command, int status) {
    std::fprintf(stderr, "bench: `%s` ended with wait status %d; its output:\n", describe(command).c_str(), status);
    Prepared p = prepare(command);
    // stdout carries the table rows; the failed program's report goes beside them.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid;
    if (::posix_spawn(&pid, p.argv[0], &actions, nullptr, p.argv.data(), p.envp.data()) == 0)
        ::waitpid(pid, &status, 0);
    std::exit(1);
}

Measured run_prepared(const Command& command, Prepared& p) {
    // Opened once and shared by all runs. The child loses this descriptor at exec, but its copies
    // on 0 to 2 stay open.
    static const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) ::posix_spawn_file_actions_adddup2(&actions, null_fd, fd);
    const double start = now();
    pid_t pid;
    if (int rc = ::posix_spawn(&pid, p.argv[0], &actions, nullptr, p.argv.data(), p.envp.data())) {
        std::fprintf(stderr, "bench: cannot start %s: %s\n", p.argv[0], std::strerror(rc));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child alone, and a wait interrupted by a signal is simply
    // repeated.
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) std::perror("wait4"), std::exit(1);
    const double seconds = now() - start;
    ::posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != command.exit_code) fail_with_output(command, status);
    return {seconds, static_cast<double>(usage.ru_maxrss), static_cast<double>(usage.ru_minflt)};
}

Rounds pick(const PairSamples& samples, double Measured::*field) {
    Rounds r;
    for (const auto& m : samples.ours) r.ours.push_back(m.*field);
    for (const auto& m : samples.floor) r.floor.push_back(m.*field);
    return r;
}

}  // namespace

Measured run_measured(const Command& command) {
    Prepared p = prepare(command);
    return run_prepared(command, p);
}

PairSamples alternate(const Command& ours, const Command& floor, int rounds) {
    Prepared a = prepare(ours), b = prepare(floor);
    PairSamples samples;
    // Rounds -2 and -1 warm up once in each order and are dropped. With rounds = 3 each program
    // runs five times and three samples are kept.
    for (int round = -2; round < rounds; ++round) {
        // A B, then B A: whatever the first of a pair leaves behind (a child
        // still being torn down, warm caches) falls on both sides alike.
        Measured x, y;
        if (round % 2 == 0) {
            x = run_prepared(ours, a);
            y = run_prepared(floor, b);
        } else {
            y = run_prepared(floor, b);
            x = run_prepared(ours, a);
        }
        if (round < 0) continue;
        samples.ours.push_back(x);
        samples.floor.push_back(y);
    }
    return samples;
}

Rounds seconds_of(const PairSamples& samples) { return pick(samples, &Measured::seconds); }
Rounds peak_kib_of(const PairSamples& samples) { return pick(samples, &Measured::peak_kib); }
Rounds faults_of(const PairSamples& samples) { return pick(samples, &Measured::faults); }

// Never fewer than 3: 100 rounds at scale 0.05 give 5, at 0.01 they give 3, and so does a setting
// that is not a number, which atof reads as 0.
int scaled_rounds(int rounds) {
    const char* setting = std::getenv("BENCH_ROUNDS_SCALE");
    const double scale = setting ? std::atof(setting) : 1.0;
    return std::max(3, static_cast<int>(std::lround(rounds * scale)));
}

}  // namespace bench
