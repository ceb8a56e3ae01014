// env_at_exit REPORT ENVIRON_ADDRESS PROGRAM [ARGS...]
//
// Runs PROGRAM (with this process's streams and environment) under ptrace and
// stops it once more as it exits. When it is exiting by exit status rather
// than by a signal, writes the variables that the cases change, as the
// program's own environment holds them at that moment, to REPORT:
// "NAME=VALUE" for a set variable, "NAME unset" otherwise, one a line.
// A statically linked program cannot be reached by a preloaded library, and
// /proc/PID/environ shows only the environment it started with, so the
// environment is read from its memory: ENVIRON_ADDRESS is the link-time
// address of its `__environ` (as nm shows it, in hexadecimal).
//
// Exits with the program's exit status, or 128 + the signal that ended it,
// like a shell; 2 for bad usage or when tracing fails.

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view variables[] = {"MAV_HOME", "CLAUDE_PLUGIN_ROOT", "MAV_OVERRIDE_PKG_VERSION"};

[[noreturn]] void die(const std::string& problem) {
    std::fprintf(stderr, "env_at_exit: %s\n", problem.c_str());
    std::_Exit(2);
}

// Reads the memory of a stopped tracee.
class TraceeMemory {
public:
    explicit TraceeMemory(pid_t pid) : fd_(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY)) {}
    ~TraceeMemory() {
        if (fd_ >= 0) ::close(fd_);
    }
    TraceeMemory(const TraceeMemory&) = delete;
    TraceeMemory& operator=(const TraceeMemory&) = delete;

    std::optional<std::uint64_t> word(std::uint64_t address) const {
        std::uint64_t value = 0;
        if (::pread(fd_, &value, sizeof value, static_cast<off_t>(address)) != sizeof value) return std::nullopt;
        return value;
    }

    // The NUL-terminated text at `address`, read a piece at a time since a
    // string may end just before an unmapped page.
    std::optional<std::string> text(std::uint64_t address) const {
        std::string out;
        char piece[256];
        while (out.size() < (1u << 20)) {
            const ssize_t n = ::pread(fd_, piece, sizeof piece, static_cast<off_t>(address + out.size()));
            if (n <= 0) return std::nullopt;
            const auto* end = static_cast<const char*>(std::memchr(piece, '\0', static_cast<std::size_t>(n)));
            if (end != nullptr) return out.append(piece, static_cast<std::size_t>(end - piece));
            out.append(piece, static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

private:
    int fd_;
};

// How far the program was loaded from its link-time addresses: 0 for a
// position-dependent executable.
std::optional<std::uint64_t> load_bias(pid_t pid, const char* program) {
    Elf64_Ehdr header{};
    const int exe = ::open(program, O_RDONLY);
    const bool read = exe >= 0 && ::read(exe, &header, sizeof header) == sizeof header;
    if (exe >= 0) ::close(exe);
    if (!read) return std::nullopt;
    const int auxv = ::open(("/proc/" + std::to_string(pid) + "/auxv").c_str(), O_RDONLY);
    if (auxv < 0) return std::nullopt;
    std::optional<std::uint64_t> bias;
    Elf64_auxv_t entry{};
    while (::read(auxv, &entry, sizeof entry) == sizeof entry && entry.a_type != AT_NULL)
        if (entry.a_type == AT_ENTRY) bias = entry.a_un.a_val - header.e_entry;
    ::close(auxv);
    return bias;
}

// The report text, or nothing when the environment cannot be read whole.
std::optional<std::string> environment_report(pid_t pid, std::uint64_t environ_address) {
    const TraceeMemory memory(pid);
    const auto array = memory.word(environ_address);
    if (!array) return std::nullopt;
    std::optional<std::string> values[std::size(variables)];
    for (std::uint64_t slot = *array;; slot += sizeof(std::uint64_t)) {
        const auto entry = memory.word(slot);
        if (!entry) return std::nullopt;
        if (*entry == 0) break;
        const auto text = memory.text(*entry);
        if (!text) return std::nullopt;
        for (std::size_t i = 0; i < std::size(variables); ++i) {
            const std::string prefix = std::string(variables[i]) + "=";
            // The first entry of a name is the one getenv finds.
            if (!values[i] && text->starts_with(prefix)) values[i] = text->substr(prefix.size());
        }
    }
    std::string report;
    for (std::size_t i = 0; i < std::size(variables); ++i)
        report += std::string(variables[i]) + (values[i] ? "=" + *values[i] : std::string(" unset")) + "\n";
    return report;
}

void write_report(const char* path, const std::string& report) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) die(std::string("cannot create ") + path);
    const bool written = ::write(fd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::close(fd);
    if (!written) die(std::string("cannot write ") + path);
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) die(std::string("waitpid: ") + std::strerror(errno));
    return status;
}

[[noreturn]] void abandon(pid_t pid, const std::string& problem) {
    ::kill(pid, SIGKILL);
    wait_for(pid);
    die(problem);
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const std::uint64_t environ_address = argc >= 4 ? std::strtoull(argv[2], &end, 16) : 0;
    if (argc < 4 || end == argv[2] || *end != '\0') die("usage: env_at_exit REPORT ENVIRON_ADDRESS PROGRAM [ARGS...]");
    const char* report_path = argv[1];
    const char* program = argv[3];

    const pid_t pid = ::fork();
    if (pid < 0) die(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // The exec stops the child before its first instruction.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) std::_Exit(127);
        ::execv(program, argv + 3);
        std::_Exit(127);
    }

    int status = wait_for(pid);
    if (!WIFSTOPPED(status)) die(std::string("cannot start ") + program);
    // EXITKILL: should this tracer die, the program goes with it.
    if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0)
        abandon(pid, std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno));
    const auto bias = load_bias(pid, program);
    if (!bias) abandon(pid, std::string("cannot tell where ") + program + " was loaded");

    int deliver = 0;
    for (;;) {
        if (::ptrace(PTRACE_CONT, pid, nullptr, deliver) != 0)
            abandon(pid, std::string("PTRACE_CONT: ") + std::strerror(errno));
        status = wait_for(pid);
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        deliver = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            unsigned long exit_status = 0;
            ::ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &exit_status);
            // A program killed by a signal did not finish; its missing
            // report says so.
            if (WIFEXITED(static_cast<int>(exit_status))) {
                const auto report = environment_report(pid, environ_address + *bias);
                if (!report) abandon(pid, "cannot read the environment of the exiting program");
                write_report(report_path, *report);
            }
        } else {
            // Any other stop is a signal on its way to the program: pass it on.
            deliver = WSTOPSIG(status);
        }
    }
}
