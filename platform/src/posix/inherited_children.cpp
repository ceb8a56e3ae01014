#include "platform/inherited_children.hpp"

// First: it tells linux_calls.hpp which C library this is.
#include <unistd.h>

#include "platform/linux_calls.hpp"
#include "platform/stop_signals.hpp"

#if PLATFORM_LINUX_CALLS

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>

namespace platform::inherited_children {
namespace {

// Why a second process and not a list of the children found at the start:
// ancestry is the one exact line. The started copy is the subreaper, so what
// it adopts can only descend from what it started; what this first process
// had stays this process's, out of the copy's sight, descendants included.
// A cgroup per run would be exact too, but needs a delegation CI rarely
// grants.

constexpr int passed_on[] = {SIGINT, SIGTERM, SIGHUP};

bool has_a_child() {
    siginfo_t info{};
    int rc = 0;
    // WNOWAIT: it looks and takes no one's status.
    while ((rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT | __WALL)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

bool ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

[[noreturn]] void end_as(int raw) {
    if (!WIFSIGNALED(raw)) ::_exit(WEXITSTATUS(raw));
    const int signal = WTERMSIG(raw);
    // A signal that dumps core has already done so in the program.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    stop_signals::end_by(signal);
}

}  // namespace

void keep_apart(char** argv, char** envp) {
    if (argv == nullptr || argv[0] == nullptr || !has_a_child()) return;
    // With SIGCHLD ignored the program's end would be reaped unseen, and its
    // status lost: such a start stays one process, as it always was.
    if (ignored(SIGCHLD)) return;

    // Blocked from here on, so that none is lost before the wait takes it;
    // the program gets the mask as it was.
    sigset_t stops, original;
    ::sigemptyset(&stops);
    for (const int signal : passed_on) ::sigaddset(&stops, signal);
    if (::sigprocmask(SIG_BLOCK, &stops, &original) != 0) return;
    // Forked rather than spawned: the program must hear of this process's
    // end before it runs a line. A runner that kills only the process it
    // started (`timeout -s KILL`) would otherwise leave the program running
    // on, its tools and homes with it; told by SIGTERM, it stops its tools,
    // removes its homes and ends as on any stop. Nothing but async-signal-
    // safe calls runs between the fork and the exec.
    // A pipe closed by the exec tells a start that failed, after which this
    // process goes on as the program, as it always did.
    int exec_failed[2];
    if (::pipe2(exec_failed, O_CLOEXEC) != 0) {
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        return;
    }
    const pid_t first = ::getpid();
    const pid_t program = ::fork();
    if (program == 0) {
        ::close(exec_failed[0]);
        // Dead already: nobody is left to run for.
        if (::getppid() != first) ::_exit(127);
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && ::getppid() == first) {
            ::sigprocmask(SIG_SETMASK, &original, nullptr);
            // Every descriptor, and every closed one, as it is.
            ::execve("/proc/self/exe", argv, envp);
        }
        const char failed = 1;
        [[maybe_unused]] const auto written = ::write(exec_failed[1], &failed, 1);
        ::_exit(127);
    }
    ::close(exec_failed[1]);
    char failed = 0;
    ssize_t got = 0;
    if (program > 0)
        while ((got = ::read(exec_failed[0], &failed, 1)) < 0 && errno == EINTR) {
        }
    ::close(exec_failed[0]);
    if (program < 0 || got != 0) {
        if (program > 0) ::waitpid(program, nullptr, 0);
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        return;
    }
    // The stop signals stay blocked here and are taken one at a time with
    // the program's end: no handler runs in this process, so nothing hangs
    // on how a handler would interrupt the wait (a restarted wait never
    // returns to one that a runtime such as a sanitizer's defers). An
    // ignored signal stays ignored here as in the program.
    sigset_t taken;
    ::sigemptyset(&taken);
    ::sigaddset(&taken, SIGCHLD);
    for (const int signal : passed_on)
        if (!ignored(signal)) ::sigaddset(&taken, signal);
    ::sigprocmask(SIG_BLOCK, &taken, nullptr);
    for (;;) {
        // Looked at before each wait: an end before SIGCHLD was blocked left
        // no signal, only the status.
        int raw = 0;
        const pid_t ended = ::waitpid(program, &raw, WNOHANG);
        if (ended == program) end_as(raw);
        if (ended < 0 && errno != EINTR) ::_exit(127);
        const int signal = ::sigwaitinfo(&taken, nullptr);
        if (signal > 0 && signal != SIGCHLD) ::kill(program, signal);
    }
}

}  // namespace platform::inherited_children

#else

namespace platform::inherited_children {

// Nothing is adopted here: a child this process had is never swept.
void keep_apart(char**, char**) {}

}  // namespace platform::inherited_children

#endif
