#include "platform/process.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <utility>

#include "adopted.hpp"
#include "child_registry.hpp"
#include "containment.hpp"
#include "environment_block.hpp"
#include "exchange.hpp"
#include "exit_watch.hpp"
#include "kept_output.hpp"
#include "pipe.hpp"
#include "spawn.hpp"

namespace platform::process {
namespace {

using detail::Clock;
using detail::Registry;

// A whole pipe's worth (the Linux default) in one read.
constexpr std::size_t read_chunk = std::size_t{64} * 1024;

// The limit passed, and then the child was killed, unless it ended on its
// own in between: then it ran to its end, and nobody may say it was stopped.
bool stopped_at_limit(const Registry::Reaped& reaped) {
    return reaped.error == 0 && WIFSIGNALED(reaped.raw) && WTERMSIG(reaped.raw) == SIGKILL;
}

WaitStatus decode(int raw) {
    if (WIFSIGNALED(raw)) return WaitStatus{WaitStatus::Kind::signaled, WTERMSIG(raw)};
    return WaitStatus{WaitStatus::Kind::exited, WEXITSTATUS(raw)};
}

}  // namespace

void ignore_broken_pipes() {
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

struct Child::State {
    pid_t pid = -1;
    Containment contain = Containment::descendants;
    detail::ExitWatch exit_watch;
    FileDescriptor in, out, err;
    std::string input;
    std::optional<Clock::time_point> limit_at;  // from the request's time limit
    // The child's environment as the system shows it (see stop_left_running).
    std::string environment;
    std::size_t keep_at_most = output_cap;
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
        reaped = true;
        return detail::end_run(pid, contain, reaped_as);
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
    detail::InputFeed input(std::move(state.in), state.input);
    const auto scratch_bytes = std::make_unique_for_overwrite<char[]>(read_chunk);
    const std::span<char> scratch(scratch_bytes.get(), read_chunk);
    detail::KeptOutput kept_out(result.out, state.keep_at_most, detail::KeptOutput::Past::stop);
    detail::KeptOutput kept_err(result.err, state.keep_at_most, detail::KeptOutput::Past::keep_ends);
    detail::OutputSink out(std::move(state.out), kept_out, scratch);
    detail::OutputSink err(std::move(state.err), kept_err, scratch);

    const auto end = detail::exchange(input, out, err, state.exit_watch,
                                      detail::group_to_watch(state.pid, state.contain), state.limit_at);
    if (!end) {
        state.stop_and_reap();
        return RunError{RunError::Step::read, end.error()};
    }
    if (end.value() == detail::OutputEnd::left_open) {
        int open_outputs[2];
        std::size_t count = 0;
        for (const auto* sink : {&out, &err})
            if (sink->open()) open_outputs[count++] = sink->fd();
        result.holders = detail::find_holders(std::span<const int>(open_outputs, count), state.pid, state.contain);
        // Under a runner, output held only outside the group is cut like
        // output of a group that has emptied.
        result.output_left_open = state.contain == Containment::descendants || !result.holders.empty();
    }
    result.out_over_cap = end.value() == detail::OutputEnd::over_cap;
    if (state.contain == Containment::descendants)
        result.left_running = detail::stop_left_running(state.pid, state.environment);
    // Whatever the child left goes with it, holding the output or not.
    Registry::Reaped reaped;
    const auto swept = state.stop_and_reap(&reaped);
    result.time_limit_reached = end.value() == detail::OutputEnd::time_limit && stopped_at_limit(reaped);
    const auto stopped_here = [&](pid_t pid) {
        return std::find(swept.begin(), swept.end(), pid) != swept.end() ||
               std::any_of(result.left_running.begin(), result.left_running.end(),
                           [pid](const OutputHolder& left) { return left.pid == pid; });
    };
    for (auto& holder : result.holders)
        if (stopped_here(holder.pid)) holder.stopped = true;
    if (end.value() != detail::OutputEnd::reached) {
        out.take_rest();
        err.take_rest();
    }
    kept_out.finish();
    result.err_left_out = kept_err.finish();
    if (reaped.stopped) return RunError{RunError::Step::stopped, OsError{ECANCELED}};
    if (reaped.error != 0) return RunError{RunError::Step::wait, OsError{reaped.error}};
    result.status = decode(reaped.raw);
    return result;
}

Result<Child, RunError> start(const SpawnRequest& request) {
    const auto start_error = [](OsError error) { return RunError{RunError::Step::start, error}; };
    // A child that closes its stdin early would otherwise end this whole
    // process with SIGPIPE on our next write.
    ignore_broken_pipes();
    if (detail::has_nul(request.program)) return start_error(OsError{EINVAL});
    for (const auto& arg : request.args)
        if (detail::has_nul(arg)) return start_error(OsError{EINVAL});
    auto environment = detail::child_environment(request.env);
    if (!environment) return start_error(environment.error());
    std::string environment_shown;
    for (const auto& entry : environment.value()) (environment_shown += entry) += '\0';

    std::vector<std::string> argv_strings;
    argv_strings.reserve(request.args.size() + 1);
    argv_strings.push_back(request.program);
    argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
    auto argv = detail::pointers(argv_strings);
    auto envp = detail::pointers(environment.value());

    detail::StreamPipes pipes;
    if (request.inherit_streams) {
        if (!request.stdin_bytes.empty()) return start_error(OsError{EINVAL});
    } else {
        auto made = detail::make_stream_pipes();
        if (!made) return start_error(made.error());
        pipes = std::move(made.value());
    }

    detail::become_subreaper();
    auto state = std::make_unique<Child::State>();
    state->contain = request.contain;
    state->environment = std::move(environment_shown);
    {
        auto& registry = Registry::instance();
        // Held until the child is listed: see Registry.
        const auto lock = registry.hold();
        if (registry.starts_refused(lock)) return RunError{RunError::Step::stopped, OsError{ECANCELED}};
        pid_t pid = -1;
        if (const int rc = detail::spawn(lock, pid, request.program, pipes, argv.data(), envp.data()); rc != 0)
            return start_error(OsError{rc});
        registry.add(lock, pid);
        state->pid = pid;  // from here on ~State stops and reaps it
    }

    auto exit_watch = detail::ExitWatch::open(state->pid);
    if (!exit_watch) return start_error(exit_watch.error());
    state->exit_watch = std::move(exit_watch.value());
    // The child's ends must close here, or our reads would never see the end.
    pipes.in.read.reset();
    pipes.out.write.reset();
    pipes.err.write.reset();
    state->in = std::move(pipes.in.write);
    state->out = std::move(pipes.out.read);
    state->err = std::move(pipes.err.read);
    state->input = request.stdin_bytes;
    if (request.time_limit) state->limit_at = Clock::now() + *request.time_limit;
    state->keep_at_most = request.keep_at_most;
    return Child(std::move(state));
}

StopScope::StopScope() { Registry::instance().begin_stop(); }
StopScope::~StopScope() { Registry::instance().end_stop(); }

}  // namespace platform::process
