#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace rook_selftest {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

std::vector<std::string> child_environment(const EnvChanges& changes) {
    std::map<std::string, std::optional<std::string>> wanted;
    for (const auto& [name, value] : changes) wanted[name] = value;
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (!wanted.contains(std::string(text.substr(0, text.find('='))))) out.emplace_back(text);
    }
    for (const auto& [name, value] : wanted)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        // Close-on-exec: children started at the same time from other threads
        // must not hold each other's pipe ends open.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        close_fd(read);
        close_fd(write);
    }
};

// Between fork and exec only async-signal-safe calls are allowed.
void attach(int fd, int target) {
    if (fd == target)
        ::fcntl(fd, F_SETFD, 0);
    else
        ::dup2(fd, target);
}

[[noreturn]] void exec_child(const Pipe& in, const Pipe& out, const Pipe& err, char** argv, char** envp) {
    attach(in.read, STDIN_FILENO);
    attach(out.write, STDOUT_FILENO);
    attach(err.write, STDERR_FILENO);
    ::execve(argv[0], argv, envp);
    static const char message[] = "child_process: execve failed\n";
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(127);
}

// A child that closes its stdin early makes our write fail with EPIPE; the
// signal that comes with it must not end the test process. It is blocked on
// this thread only, and any instance left pending is swallowed afterwards.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlocked() {
        const timespec no_wait{};
        while (sigtimedwait(&pipe_, nullptr, &no_wait) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipe_{}, previous_{};
};

// Writes stdin and reads both output streams side by side, so a child that
// fills one pipe while we wait on another cannot deadlock us.
void pump(int& in, int& out, int& err, std::string_view input, ChildResult& result) {
    const SigpipeBlocked guard;
    if (input.empty()) close_fd(in);
    if (in >= 0) ::fcntl(in, F_SETFL, O_NONBLOCK);
    char buffer[65536];
    while (in >= 0 || out >= 0 || err >= 0) {
        pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::write(in, input.data(), input.size());
            if (n >= 0) input.remove_prefix(static_cast<std::size_t>(n));
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) close_fd(in);
        }
        const std::pair<int*, std::string*> streams[] = {{&out, &result.out}, {&err, &result.err}};
        for (int i = 0; i < 2; ++i) {
            if (fds[i + 1].revents == 0) continue;
            auto [fd, sink] = streams[i];
            const ssize_t n = ::read(*fd, buffer, sizeof buffer);
            if (n > 0)
                sink->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                close_fd(*fd);
        }
    }
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env) {
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(env);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);

    Pipe in, out, err;
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) exec_child(in, out, err, argv.data(), envp.data());
    std::swap(stdin_, in.write);
    std::swap(stdout_, out.read);
    std::swap(stderr_, err.read);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_(std::exchange(other.stdin_, -1)),
      stdout_(std::exchange(other.stdout_, -1)),
      stderr_(std::exchange(other.stderr_, -1)) {}

ChildProcess::~ChildProcess() {
    close_pipes();  // the child sees end of input and runs to its end
    if (pid_ > 0) reap();
}

void ChildProcess::close_pipes() {
    close_fd(stdin_);
    close_fd(stdout_);
    close_fd(stderr_);
}

int ChildProcess::reap() {
    int status = 0;
    pid_t waited;
    do waited = ::waitpid(pid_, &status, 0);
    while (waited < 0 && errno == EINTR);
    pid_ = -1;
    return waited < 0 ? -1 : status;
}

ChildResult ChildProcess::finish(std::string_view input) {
    ChildResult result;
    pump(stdin_, stdout_, stderr_, input, result);
    const int status = reap();
    if (status == -1) fail("waitpid");
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
    return result;
}

}  // namespace rook_selftest
