#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

extern char** environ;

namespace platform::process {
namespace {

// A whole pipe's worth (the Linux default) in one read.
constexpr std::size_t read_chunk = std::size_t{64} * 1024;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

// Keeps a pipe end off 0, 1 and 2 (possible when this process runs with a
// standard stream closed), where the child's dup2 calls would clobber it
// before it is itself duplicated.
Status lift_above_standard_streams(Fd& fd) {
    if (fd.get() > 2) return std::nullopt;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return OsError::last();
    fd = Fd(moved);
    return std::nullopt;
}

// Close-on-exec from birth, so no other thread's spawn can inherit it.
Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return OsError::last();
    Pipe pipe{Fd(fds[0]), Fd(fds[1])};
    if (auto error = lift_above_standard_streams(pipe.read)) return *error;
    if (auto error = lift_above_standard_streams(pipe.write)) return *error;
    return pipe;
}

Status set_nonblocking(const Fd& fd) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return OsError::last();
    return std::nullopt;
}

// A child that closes its stdin early would otherwise kill this whole process
// with SIGPIPE on our next write. A handler someone installed is left alone.
void ignore_sigpipe_once() {
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
        return true;
    }();
    (void)done;
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool valid_env_name(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && !has_nul(name);
}

std::string_view entry_name(std::string_view entry) {
    // A leading '=' belongs to the name on some systems; never split there.
    const auto eq = entry.find('=', 1);
    return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// This process's environment with the changes applied: a changed variable
// keeps its place, new ones follow in the order they were first named.
// Inherited entries are passed on as they are, without a copy: only the
// changed ones need storage of their own.
struct ChildEnvironment {
    ChildEnvironment() = default;
    // Moving a vector keeps its elements where they are, so `entries` stays
    // valid; a copy would leave it pointing into the original.
    ChildEnvironment(ChildEnvironment&&) = default;
    ChildEnvironment(const ChildEnvironment&) = delete;

    std::vector<std::string> changed;  // "NAME=value" of every set variable
    std::vector<char*> entries;        // null-terminated, as execve wants it
};

Result<ChildEnvironment> child_environment(const std::vector<EnvChange>& changes) {
    std::unordered_map<std::string_view, std::size_t> last_change;  // name -> index into `changes`
    std::vector<std::string_view> order;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto& change = changes[i];
        if (!valid_env_name(change.name) || (change.value && has_nul(*change.value))) return OsError{EINVAL};
        auto [it, inserted] = last_change.try_emplace(change.name, i);
        if (inserted) order.push_back(change.name);
        else it->second = i;
    }
    ChildEnvironment env;
    env.changed.reserve(order.size());  // never reallocated: `entries` points into it
    std::vector<bool> placed(changes.size(), false);
    auto place = [&](std::size_t index) {
        placed[index] = true;
        env.changed.push_back(changes[index].name + "=" + *changes[index].value);
        env.entries.push_back(env.changed.back().data());
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const auto found = last_change.find(entry_name(*entry));
        if (found == last_change.end()) {
            env.entries.push_back(*entry);
            continue;
        }
        // A name listed twice in the environment is given once, or not at all.
        const std::size_t index = found->second;
        if (changes[index].value && !placed[index]) place(index);
    }
    for (const auto name : order) {
        const std::size_t index = last_change.at(name);
        if (changes[index].value && !placed[index]) place(index);
    }
    env.entries.push_back(nullptr);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }
    bool ok() const { return ok_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attr_; }
    bool ok() const { return ok_; }

private:
    posix_spawnattr_t attr_;
    bool ok_ = false;
};

// Standard streams from the pipes and nothing else: every other descriptor
// of this process stays out of the child, close-on-exec or not.
int describe_child_streams(FileActions& actions, const Pipe& in, const Pipe& out, const Pipe& err) {
    if (!actions.ok()) return ENOMEM;
    if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), 0)) return rc;
    if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), 1)) return rc;
    if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), 2)) return rc;
    return ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
}

// The child starts with SIGPIPE at its default and nothing blocked, whatever
// this process (or the thread calling us) has set up.
int describe_child_signals(SpawnAttributes& attr) {
    if (!attr.ok()) return ENOMEM;
    sigset_t defaults, mask;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&mask);
    if (int rc = ::posix_spawnattr_setsigdefault(attr.get(), &defaults)) return rc;
    if (int rc = ::posix_spawnattr_setsigmask(attr.get(), &mask)) return rc;
    return ::posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Owns a started child until it is reaped. Leaving without reaping (an error
// or an exception mid-run) stops the child so that nothing outlives the call.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    Result<WaitStatus> wait() {
        auto status = reap();
        pid_ = -1;
        return status;
    }

private:
    Result<WaitStatus> reap() {
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0) {
            if (errno != EINTR) return OsError::last();
        }
        pid_ = -1;
        if (WIFSIGNALED(raw)) return WaitStatus{WaitStatus::Kind::signaled, WTERMSIG(raw)};
        return WaitStatus{WaitStatus::Kind::exited, WEXITSTATUS(raw)};
    }
    pid_t pid_;
};

// Collects one output stream. Reads land in a small buffer shared by both
// streams and are appended from there: a fresh large buffer per run would be
// paid for in page faults even when the tool prints a line.
class OutputSink {
public:
    OutputSink(Fd fd, std::string& buffer, std::span<char> scratch)
        : fd_(std::move(fd)), buffer_(buffer), scratch_(scratch) {}
    bool open() const { return fd_.open(); }
    int fd() const { return fd_.get(); }

    // Reads what the pipe holds now; closes at end of stream.
    Status pump() {
        const ssize_t n = ::read(fd_.get(), scratch_.data(), scratch_.size());
        if (n > 0) {
            append(static_cast<std::size_t>(n));
        } else if (n == 0) {
            fd_.reset();
        } else if (errno != EAGAIN && errno != EINTR) {
            const OsError error = OsError::last();
            fd_.reset();
            return error;
        }
        return std::nullopt;
    }

private:
    void append(std::size_t n) {
        // Growing fourfold copies less than doubling; capacity never written
        // to costs no memory.
        if (buffer_.size() + n > buffer_.capacity()) buffer_.reserve(std::max(buffer_.capacity() * 4, buffer_.size() + n));
        buffer_.append(scratch_.data(), n);
    }

    Fd fd_;
    std::string& buffer_;
    std::span<char> scratch_;
};

class InputFeed {
public:
    InputFeed(Fd fd, std::string_view bytes) : fd_(std::move(fd)), rest_(bytes) {
        // The child sees end of input at once when there is nothing to send.
        if (rest_.empty()) fd_.reset();
    }
    bool open() const { return fd_.open(); }
    int fd() const { return fd_.get(); }

    // Writes as much as the pipe takes now. A child that has stopped reading
    // (EPIPE) simply gets no more; that is its business, not an error.
    void pump() {
        const ssize_t n = ::write(fd_.get(), rest_.data(), rest_.size());
        if (n >= 0) {
            rest_.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EAGAIN && errno != EINTR) {
            rest_ = {};
        }
        if (rest_.empty()) fd_.reset();
    }

private:
    Fd fd_;
    std::string_view rest_;
};

// One poll loop feeds stdin and drains both outputs, so neither side can
// block the other however much either writes.
Status exchange(InputFeed& input, OutputSink& out, OutputSink& err) {
    while (input.open() || out.open() || err.open()) {
        pollfd fds[3];
        int count = 0;
        int input_slot = -1, out_slot = -1, err_slot = -1;
        if (input.open()) input_slot = count, fds[count++] = {input.fd(), POLLOUT, 0};
        if (out.open()) out_slot = count, fds[count++] = {out.fd(), POLLIN, 0};
        if (err.open()) err_slot = count, fds[count++] = {err.fd(), POLLIN, 0};
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        // POLLHUP and POLLERR wake us too; the next read or write tells why.
        if (input_slot >= 0 && fds[input_slot].revents != 0) input.pump();
        if (out_slot >= 0 && fds[out_slot].revents != 0)
            if (auto error = out.pump()) return error;
        if (err_slot >= 0 && fds[err_slot].revents != 0)
            if (auto error = err.pump()) return error;
    }
    return std::nullopt;
}

}  // namespace

Result<ChildOutput> run(const SpawnRequest& request) {
    ignore_sigpipe_once();
    if (has_nul(request.program)) return OsError{EINVAL};
    for (const auto& arg : request.args)
        if (has_nul(arg)) return OsError{EINVAL};
    auto environment = child_environment(request.env);
    if (!environment) return environment.error();

    std::vector<std::string> argv_strings;
    argv_strings.reserve(request.args.size() + 1);
    argv_strings.push_back(request.program);
    argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
    auto argv = pointers(argv_strings);
    char* const* envp = environment.value().entries.data();

    auto in = make_pipe();
    if (!in) return in.error();
    auto out = make_pipe();
    if (!out) return out.error();
    auto err = make_pipe();
    if (!err) return err.error();
    for (const Fd* fd : {&in.value().write, &out.value().read, &err.value().read})
        if (auto error = set_nonblocking(*fd)) return *error;

    pid_t pid = -1;
    {
        FileActions actions;
        SpawnAttributes attr;
        int rc = describe_child_streams(actions, in.value(), out.value(), err.value());
        if (rc == 0) rc = describe_child_signals(attr);
        if (rc == 0) rc = ::posix_spawnp(&pid, request.program.c_str(), actions.get(), attr.get(), argv.data(), envp);
        if (rc != 0) return OsError{rc};
    }
    Child child(pid);
    // The child's ends must close here, or our reads would never see the end.
    in.value().read.reset();
    out.value().write.reset();
    err.value().write.reset();

    ChildOutput result;
    InputFeed input(std::move(in.value().write), request.stdin_bytes);
    const auto scratch_bytes = std::make_unique_for_overwrite<char[]>(read_chunk);
    const std::span<char> scratch(scratch_bytes.get(), read_chunk);
    OutputSink out_sink(std::move(out.value().read), result.out, scratch);
    OutputSink err_sink(std::move(err.value().read), result.err, scratch);
    if (auto error = exchange(input, out_sink, err_sink)) return *error;  // ~Child stops and reaps it

    auto status = child.wait();
    if (!status) return status.error();
    result.status = status.value();
    return result;
}

}  // namespace platform::process
