/*
 * Runs a child process over three pipes and builds the environment such a child is given. bare_run
 * spawns the child, then one poll loop feeds stdin and drains both outputs together; the child is
 * reaped only once all three pipe ends are closed. environment_with returns borrowed pointers, and
 * HookCheckEnvironment keeps the strings behind the ones it adds, so the object must outlive any
 * use of envp().
 */
#include "common/bare_spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace bench {
namespace {

[[noreturn]] void die(const char* what, int error) {
    std::fprintf(stderr, "floor: %s: %s\n", what, std::strerror(error));
    std::exit(1);
}

constexpr std::size_t chunk = 64 * 1024;

}  // namespace

BareResult bare_run(const char* path, char* const* argv, char* const* envp, std::string_view payload) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the raw pipe ends out of the child: a copy of in[1] left open there
    // would stop it from ever seeing end of file on stdin. The dup2 actions below give it
    // descriptors 0, 1 and 2 without that flag.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) die("pipe2", errno);
    // A child that exits without reading its input must not end this process;
    // the child itself gets SIGPIPE back at its default.
    static const bool sigpipe_ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)sigpipe_ignored;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly.
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    if (int rc = ::posix_spawn(&pid, path, &actions, &attr, argv, envp)) die("posix_spawn", rc);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);

    BareResult result;
    char buffer[chunk];
    // A descriptor of -1 marks a finished stream. With no payload, stdin is closed at once and the
    // child reads end of file.
    int fds[3] = {payload.empty() ? -1 : in[1], out[0], err[0]};
    if (payload.empty()) ::close(in[1]);
    std::string* kept[3] = {nullptr, &result.out, &result.err};
    while (fds[0] >= 0 || fds[1] >= 0 || fds[2] >= 0) {
        pollfd polled[3];
        int slot[3], n = 0;
        for (int i = 0; i < 3; ++i)
            if (fds[i] >= 0) polled[n] = {fds[i], short(i == 0 ? POLLOUT : POLLIN), 0}, slot[n++] = i;
        if (::poll(polled, n, -1) < 0) {
            if (errno == EINTR) continue;
            die("poll", errno);
        }
        for (int k = 0; k < n; ++k) {
            if (!polled[k].revents) continue;
            const int i = slot[k];
            if (i == 0) {
                // The pipe is non-blocking, so a large payload goes out in parts. A blocking write
                // could deadlock with a child that is itself stuck on a full output pipe.
                const ssize_t w = ::write(fds[0], payload.data(), payload.size());
                if (w > 0) payload.remove_prefix(static_cast<std::size_t>(w));
                // EPIPE, from a child that closed its stdin, ends up here too: the rest of the
                // payload is dropped and the run goes on.
                if (payload.empty() || (w < 0 && errno != EAGAIN && errno != EINTR)) ::close(fds[0]), fds[0] = -1;
                continue;
            }
            const ssize_t r = ::read(fds[i], buffer, sizeof buffer);
            if (r > 0) {
                kept[i]->append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    while (::waitpid(pid, &result.wait_status, 0) < 0)
        if (errno != EINTR) die("waitpid", errno);
    return result;
}

std::vector<char*> environment_with(const std::vector<std::string_view>& names, const std::vector<char*>& added) {
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        // The whole name is compared, so dropping "HOME" keeps "HOMEDRIVE=C:". An entry without
        // '=' counts as all name.
        const auto name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const auto drop : names) dropped = dropped || name == drop;
        if (!dropped) env.push_back(*entry);
    }
    env.insert(env.end(), added.begin(), added.end());
    env.push_back(nullptr);
    return env;
}

HookCheckEnvironment::HookCheckEnvironment(std::string_view home, bool echo_guard) {
    const std::string h(home);
    set_ = {"MAV_HOME=" + h,    "CLAUDE_PLUGIN_ROOT=" + h,        "HOME=" + h,
            "USERPROFILE=" + h, "MAV_OVERRIDE_PKG_VERSION=9.9.9", "MAV_TRAMPOLINE_GUARD=1"};
    if (echo_guard) set_.emplace_back("ROOK_ECHO_COMMUNE=1");
    std::vector<char*> added;
    // Pointers are taken only after set_ has its last element, since growing the vector could move
    // the characters.
    for (auto& entry : set_) added.push_back(entry.data());
    envp_ = environment_with({"MAV_HOME", "CLAUDE_PLUGIN_ROOT", "HOME", "USERPROFILE", "MAV_OVERRIDE_PKG_VERSION",
                              "MAV_TRAMPOLINE_GUARD", "ROOK_ECHO_COMMUNE", "ROOK_SESSION_ID", "ROOK_HANDOFF_CHILD",
                              "ROOK_SKIP_RESUME"},
                             added);
}

}  // namespace bench
