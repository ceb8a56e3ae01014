/*
 * Turns a child's wait status into one line of text. An exit gives its code, and a signal gives
 * its number plus, where the platform knows one, its name. The name comes from glibc or from a
 * switch over the signal constants, chosen at build time, and both yield null for a number they
 * cannot name.
 */
#include "platform/wait_status.hpp"

#include <signal.h>
#include <string.h>

#include "platform/linux_calls.hpp"

namespace platform::process {
namespace {

#if PLATFORM_LINUX_CALLS
const char* abbreviation(int signal) { return ::sigabbrev_np(signal); }
#else
// The names without their "SIG", where glibc's sigabbrev_np is missing: the
// signals every POSIX system has, then those only some do. Several names of
// one number (SIGIOT, SIGIO, SIGCLD) go by the name glibc gives.
const char* abbreviation(int signal) {
    // The optional signals sit behind #if because their macros are missing on some systems.
    switch (signal) {
        case SIGHUP: return "HUP";
        case SIGINT: return "INT";
        case SIGQUIT: return "QUIT";
        case SIGILL: return "ILL";
        case SIGTRAP: return "TRAP";
        case SIGABRT: return "ABRT";
        case SIGBUS: return "BUS";
        case SIGFPE: return "FPE";
        case SIGKILL: return "KILL";
        case SIGUSR1: return "USR1";
        case SIGSEGV: return "SEGV";
        case SIGUSR2: return "USR2";
        case SIGPIPE: return "PIPE";
        case SIGALRM: return "ALRM";
        case SIGTERM: return "TERM";
        case SIGCHLD: return "CHLD";
        case SIGCONT: return "CONT";
        case SIGSTOP: return "STOP";
        case SIGTSTP: return "TSTP";
        case SIGTTIN: return "TTIN";
        case SIGTTOU: return "TTOU";
        case SIGURG: return "URG";
        case SIGXCPU: return "XCPU";
        case SIGXFSZ: return "XFSZ";
        case SIGVTALRM: return "VTALRM";
        case SIGPROF: return "PROF";
        case SIGWINCH: return "WINCH";
        case SIGSYS: return "SYS";
#if defined(SIGPOLL)
        // One label at most: where both macros exist they can share a number, and duplicate case
        // values do not compile.
        case SIGPOLL: return "POLL";
#elif defined(SIGIO)
        case SIGIO: return "IO";
#endif
#ifdef SIGSTKFLT
        case SIGSTKFLT: return "STKFLT";
#endif
#ifdef SIGPWR
        case SIGPWR: return "PWR";
#endif
#ifdef SIGEMT
        case SIGEMT: return "EMT";
#endif
#ifdef SIGINFO
        case SIGINFO: return "INFO";
#endif
        // Real-time signals end here too, and render() then prints the number alone.
        default: return nullptr;
    }
}
#endif

}  // namespace

std::string WaitStatus::render() const {
    std::string inner;
    if (kind == Kind::exited) {
        // Unsigned, so a negative code of -1 reads 4294967295.
        inner = std::to_string(static_cast<unsigned>(code));
    } else {
        inner = "signal: " + std::to_string(code);
        // Signal 9 gives "signal: 9 (SIGKILL)"; the null test matters, as appending a null pointer
        // is undefined.
        if (const char* abbrev = abbreviation(code)) inner += std::string(" (SIG") + abbrev + ")";
    }
    return "ExitStatus(ExitStatus(" + inner + "))";
}

}  // namespace platform::process
