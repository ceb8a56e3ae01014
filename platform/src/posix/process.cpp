#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "adopted.hpp"
#include "child_registry.hpp"
#include "platform/file_descriptor.hpp"
#include "proc_scan.hpp"

extern char** environ;

namespace platform::process {
namespace {

using detail::Registry;

// A whole pipe's worth (the Linux default) in one read.
constexpr std::size_t read_chunk = std::size_t{64} * 1024;

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Keeps a pipe end off 0, 1 and 2 (possible when this process runs with a
// standard stream closed), where the child's dup2 calls would clobber it
// before it is itself duplicated.
Status lift_above_standard_streams(FileDescriptor& fd) {
    if (fd.get() > 2) return std::nullopt;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return OsError::last();
    fd = FileDescriptor(moved);
    return std::nullopt;
}

// Close-on-exec from birth, so no other thread's spawn can inherit it.
Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return OsError::last();
    Pipe pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
    if (auto error = lift_above_standard_streams(pipe.read)) return *error;
    if (auto error = lift_above_standard_streams(pipe.write)) return *error;
    return pipe;
}

Status set_nonblocking(const FileDescriptor& fd) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return OsError::last();
    return std::nullopt;
}

// The child's standard streams as pipes to this process; all closed when the
// child shares this process's own.
struct StreamPipes {
    Pipe in, out, err;
};

// Our ends never block: one thread feeds and drains all three (exchange()).
Result<StreamPipes> make_stream_pipes() {
    StreamPipes pipes;
    for (Pipe* pipe : {&pipes.in, &pipes.out, &pipes.err}) {
        auto made = make_pipe();
        if (!made) return made.error();
        *pipe = std::move(made.value());
    }
    for (const FileDescriptor* fd : {&pipes.in.write, &pipes.out.read, &pipes.err.read})
        if (auto error = set_nonblocking(*fd)) return *error;
    return pipes;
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

// This process's environment with the changes applied, as "NAME=value"
// entries: a changed variable keeps its place, new ones follow in the order
// they were first named.
Result<std::vector<std::string>> child_environment(const std::vector<EnvChange>& changes) {
    std::unordered_map<std::string_view, std::size_t> last_change;  // name -> index into `changes`
    std::vector<std::string_view> order;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto& change = changes[i];
        if (!valid_env_name(change.name) || (change.value && has_nul(*change.value))) return OsError{EINVAL};
        auto [it, inserted] = last_change.try_emplace(change.name, i);
        if (inserted) order.push_back(change.name);
        else it->second = i;
    }
    std::vector<std::string> entries;
    std::vector<bool> placed(changes.size(), false);
    auto place = [&](std::size_t index) {
        placed[index] = true;
        entries.push_back(changes[index].name + "=" + *changes[index].value);
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const auto found = last_change.find(entry_name(*entry));
        if (found == last_change.end()) {
            entries.emplace_back(*entry);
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
    return entries;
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

// Standard streams from the pipes (or this process's own) and nothing else:
// every other descriptor of this process stays out of the child,
// close-on-exec or not.
int describe_child_streams(FileActions& actions, const StreamPipes& pipes) {
    if (!actions.ok()) return ENOMEM;
    if (pipes.in.read.is_open()) {
        if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), pipes.in.read.get(), 0)) return rc;
        if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), pipes.out.write.get(), 1)) return rc;
        if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), pipes.err.write.get(), 2)) return rc;
    }
    return ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
}

// The child starts with SIGPIPE at its default and nothing blocked, whatever
// this process (or the thread calling us) has set up, as the leader of a new
// process group: whatever it starts can be stopped with it, and a signal meant
// for this process's group (a terminal's Ctrl-C) does not reach it.
int describe_child_attributes(SpawnAttributes& attr) {
    if (!attr.ok()) return ENOMEM;
    sigset_t defaults, mask;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&mask);
    if (int rc = ::posix_spawnattr_setsigdefault(attr.get(), &defaults)) return rc;
    if (int rc = ::posix_spawnattr_setsigmask(attr.get(), &mask)) return rc;
    if (int rc = ::posix_spawnattr_setpgroup(attr.get(), 0)) return rc;
    return ::posix_spawnattr_setflags(attr.get(),
                                      POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
}

WaitStatus decode(int raw) {
    if (WIFSIGNALED(raw)) return WaitStatus{WaitStatus::Kind::signaled, WTERMSIG(raw)};
    return WaitStatus{WaitStatus::Kind::exited, WEXITSTATUS(raw)};
}

// Collects one output stream. Reads land in a scratch buffer shared by both
// streams and are appended from there, so the collected text grows only by
// what was read.
class OutputSink {
public:
    OutputSink(FileDescriptor fd, std::string& buffer, std::span<char> scratch)
        : fd_(std::move(fd)), buffer_(buffer), scratch_(scratch) {}
    bool open() const { return fd_.is_open(); }
    int fd() const { return fd_.get(); }

    // Reads what the pipe holds now; closes at end of stream.
    Status pump() {
        const ssize_t n = ::read(fd_.get(), scratch_.data(), scratch_.size());
        if (n > 0) {
            buffer_.append(scratch_.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            fd_.reset();
        } else if (errno != EAGAIN && errno != EINTR) {
            const OsError error = OsError::last();
            fd_.reset();
            return error;
        }
        return std::nullopt;
    }

    // Takes what the pipe holds without waiting for more, then lets it go.
    // Bounded: a writer outside the child's group could keep it filled.
    void take_rest() {
        for (int reads = 0; reads < 16 && fd_.is_open(); ++reads) {
            const ssize_t n = ::read(fd_.get(), scratch_.data(), scratch_.size());
            if (n > 0) buffer_.append(scratch_.data(), static_cast<std::size_t>(n));
            else if (n < 0 && errno == EINTR) continue;
            else fd_.reset();
        }
        fd_.reset();
    }

private:
    FileDescriptor fd_;
    std::string& buffer_;
    std::span<char> scratch_;
};

class InputFeed {
public:
    InputFeed(FileDescriptor fd, std::string_view bytes) : fd_(std::move(fd)), rest_(bytes) {
        // The child sees end of input at once when there is nothing to send.
        if (rest_.empty()) fd_.reset();
    }
    bool open() const { return fd_.is_open(); }
    int fd() const { return fd_.get(); }
    void close() { fd_.reset(); }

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
    FileDescriptor fd_;
    std::string_view rest_;
};

enum class OutputEnd {
    reached,
    left_open,   // still open output_grace after the exit
    group_gone,  // still open, but the child's group has no member left
    time_limit   // the child was still running at the request's time limit
};

using Clock = std::chrono::steady_clock;

// How often a group that is being waited for to empty is looked at.
constexpr std::chrono::milliseconds group_check_interval{10};

bool has_exited(const FileDescriptor& exit_watch) {
    pollfd watch{exit_watch.get(), POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0;
}

// One poll loop feeds stdin, drains both outputs, so neither side can block
// the other however much either writes, and watches for the child's exit.
// Until the exit, `limit_at` (if any) bounds the wait. Once it has exited,
// the outputs get output_grace to end; with a group to watch (not 0), only
// until that group has no member but its exited leader.
Result<OutputEnd> exchange(InputFeed& input, OutputSink& out, OutputSink& err, const FileDescriptor& exit_watch,
                           pid_t watched_group, std::optional<Clock::time_point> limit_at) {
    std::optional<Clock::time_point> cut_at;  // set when the child has exited
    std::optional<Clock::time_point> next_group_check;
    for (;;) {
        if (cut_at && !out.open() && !err.open()) return OutputEnd::reached;
        int timeout = -1;
        if (cut_at) {
            const auto now = Clock::now();
            if (watched_group != 0 && now >= *next_group_check) {
                if (!detail::group_has_others(watched_group, watched_group)) return OutputEnd::group_gone;
                next_group_check = now + group_check_interval;
            }
            const auto until = watched_group != 0 ? std::min(*cut_at, *next_group_check) : *cut_at;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            if (now >= *cut_at) return OutputEnd::left_open;
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        } else if (limit_at) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit_at - Clock::now());
            // A child that exited just before its limit is not cut short: the
            // next round takes its exit as usual.
            if (left.count() <= 0 && !has_exited(exit_watch)) return OutputEnd::time_limit;
            timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
        }
        pollfd fds[4];
        int count = 0;
        int input_slot = -1, out_slot = -1, err_slot = -1, exit_slot = -1;
        if (input.open()) input_slot = count, fds[count++] = {input.fd(), POLLOUT, 0};
        if (out.open()) out_slot = count, fds[count++] = {out.fd(), POLLIN, 0};
        if (err.open()) err_slot = count, fds[count++] = {err.fd(), POLLIN, 0};
        if (!cut_at) exit_slot = count, fds[count++] = {exit_watch.get(), POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(count), timeout) < 0) {
            if (errno == EINTR) continue;
            return OsError::last();
        }
        // POLLHUP and POLLERR wake us too; the next read or write tells why.
        if (input_slot >= 0 && fds[input_slot].revents != 0) input.pump();
        if (out_slot >= 0 && fds[out_slot].revents != 0)
            if (auto error = out.pump()) return *error;
        if (err_slot >= 0 && fds[err_slot].revents != 0)
            if (auto error = err.pump()) return *error;
        if (exit_slot >= 0 && fds[exit_slot].revents != 0) {
            cut_at = Clock::now() + output_grace;
            // Not at once: output that ends with the exit is the usual case.
            next_group_check = Clock::now() + group_check_interval;
            input.close();  // nobody is left who was meant to read it
        }
    }
}

// Who holds the outputs that are still open, before anything is stopped.
// Under Containment::group only members of the child's group count.
std::vector<OutputHolder> find_holders(const OutputSink& out, const OutputSink& err, pid_t group, Containment contain) {
    std::vector<ino_t> pipes;
    for (const OutputSink* sink : {&out, &err}) {
        struct stat info {};
        if (sink->open() && ::fstat(sink->fd(), &info) == 0) pipes.push_back(info.st_ino);
    }
    std::vector<OutputHolder> holders;
    for (const pid_t pid : detail::processes_holding(pipes)) {
        const bool member = ::getpgid(pid) == group;
        if (contain == Containment::group && !member) continue;
        // A member goes with the group kill.
        holders.push_back({pid, detail::command_name(pid), member});
    }
    return holders;
}

}  // namespace

struct Child::State {
    pid_t pid = -1;
    Containment contain = Containment::descendants;
    FileDescriptor exit_watch;  // readable once the child has exited
    FileDescriptor in, out, err;
    std::string input;
    std::optional<Clock::time_point> limit_at;  // from the request's time limit
    bool reaped = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (pid > 0 && !reaped) stop_and_reap();
    }

    // Kills the child's group, reaps the child and sweeps what it left;
    // returns what the sweep killed.
    std::vector<pid_t> stop_and_reap(Registry::Reaped* reaped_as = nullptr) {
        Registry::instance().kill(pid);
        const auto how = Registry::instance().remove_and_reap(pid);
        reaped = true;
        if (reaped_as != nullptr) *reaped_as = how;
        return detail::sweep_adopted(contain, pid);
    }
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

pid_t Child::pid() const { return state_->pid; }

void Child::stop() { Registry::instance().kill(state_->pid); }

Result<ChildOutput, RunError> Child::finish() {
    State& state = *state_;
    if (state.reaped) return RunError{RunError::Step::wait, OsError{ECHILD}};
    ChildOutput result;
    InputFeed input(std::move(state.in), state.input);
    const auto scratch_bytes = std::make_unique_for_overwrite<char[]>(read_chunk);
    const std::span<char> scratch(scratch_bytes.get(), read_chunk);
    OutputSink out(std::move(state.out), result.out, scratch);
    OutputSink err(std::move(state.err), result.err, scratch);

    const auto end = exchange(input, out, err, state.exit_watch, state.contain == Containment::group ? state.pid : 0,
                              state.limit_at);
    if (!end) {
        state.stop_and_reap();
        return RunError{RunError::Step::read, end.error()};
    }
    if (end.value() == OutputEnd::left_open) {
        result.holders = find_holders(out, err, state.pid, state.contain);
        // Under a runner, output held only outside the group is cut like
        // output of a group that has emptied.
        result.output_left_open = state.contain == Containment::descendants || !result.holders.empty();
    }
    result.time_limit_reached = end.value() == OutputEnd::time_limit;
    // Whatever the child left goes with it, holding the output or not.
    Registry::Reaped reaped;
    const auto swept = state.stop_and_reap(&reaped);
    for (auto& holder : result.holders)
        if (std::find(swept.begin(), swept.end(), holder.pid) != swept.end()) holder.stopped = true;
    if (end.value() != OutputEnd::reached) {
        out.take_rest();
        err.take_rest();
    }
    if (reaped.stopped) return RunError{RunError::Step::stopped, OsError{ECANCELED}};
    if (reaped.error != 0) return RunError{RunError::Step::wait, OsError{reaped.error}};
    result.status = decode(reaped.raw);
    return result;
}

Result<Child, RunError> start(const SpawnRequest& request) {
    const auto start_error = [](OsError error) { return RunError{RunError::Step::start, error}; };
    ignore_sigpipe_once();
    if (has_nul(request.program)) return start_error(OsError{EINVAL});
    for (const auto& arg : request.args)
        if (has_nul(arg)) return start_error(OsError{EINVAL});
    auto environment = child_environment(request.env);
    if (!environment) return start_error(environment.error());

    std::vector<std::string> argv_strings;
    argv_strings.reserve(request.args.size() + 1);
    argv_strings.push_back(request.program);
    argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
    auto argv = pointers(argv_strings);
    auto envp = pointers(environment.value());

    StreamPipes pipes;
    if (request.inherit_streams) {
        if (!request.stdin_bytes.empty()) return start_error(OsError{EINVAL});
    } else {
        auto made = make_stream_pipes();
        if (!made) return start_error(made.error());
        pipes = std::move(made.value());
    }

    detail::become_subreaper();
    auto state = std::make_unique<Child::State>();
    state->contain = request.contain;
    {
        auto& registry = Registry::instance();
        // Held until the child is listed: see Registry.
        const auto lock = registry.hold();
        if (registry.starts_refused(lock)) return RunError{RunError::Step::stopped, OsError{ECANCELED}};
        FileActions actions;
        SpawnAttributes attr;
        int rc = describe_child_streams(actions, pipes);
        if (rc == 0) rc = describe_child_attributes(attr);
        pid_t pid = -1;
        if (rc == 0)
            rc = ::posix_spawnp(&pid, request.program.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
        if (rc != 0) return start_error(OsError{rc});
        registry.add(lock, pid);
        state->pid = pid;  // from here on ~State stops and reaps it
    }

    state->exit_watch =
        FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, state->pid, 0)));  // close-on-exec by itself
    if (!state->exit_watch.is_open()) return start_error(OsError::last());
    // The child's ends must close here, or our reads would never see the end.
    pipes.in.read.reset();
    pipes.out.write.reset();
    pipes.err.write.reset();
    state->in = std::move(pipes.in.write);
    state->out = std::move(pipes.out.read);
    state->err = std::move(pipes.err.read);
    state->input = request.stdin_bytes;
    if (request.time_limit) state->limit_at = Clock::now() + *request.time_limit;
    return Child(std::move(state));
}

Result<ChildOutput, RunError> run(const SpawnRequest& request) {
    auto child = start(request);
    if (!child) return child.error();
    return child.value().finish();
}

StopScope::StopScope() { Registry::instance().begin_stop(); }
StopScope::~StopScope() { Registry::instance().end_stop(); }

}  // namespace platform::process
