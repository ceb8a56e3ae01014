/*
 * Runs a child process: start() launches it, finish() feeds its input, gathers its output and
 * reads its exit code. start() converts the request, prepares the streams and a job, spawns the
 * child suspended, and resumes it only once its job is in the Registry. Between the two calls
 * State owns the job, the process and our pipe ends. finish() runs the exchange, kills what is
 * left in the job, takes the job out of the Registry and waits for the process. A Child dropped
 * without finish() has its process killed and waited for.
 */
#include "platform/process.hpp"

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "child_registry.hpp"
#include "command_line.hpp"
#include "containment.hpp"
#include "environment_block.hpp"
#include "exchange.hpp"
#include "handle.hpp"
#include "kept_output.hpp"
#include "overlapped_pipe.hpp"
#include "platform/windows/wide.hpp"
#include "spawn.hpp"

// Each child runs in a Job Object of its own (containment.hpp).
namespace platform::process {

using detail::Clock;
using detail::Registry;
using windows::Handle;

// A write to a pipe whose reader has gone already fails with an error here.
void ignore_broken_pipes() {}

struct Child::State {
    Handle job;
    Handle process;
    pid_t pid = -1;
    Handle in, out, err;
    std::string input;
    std::optional<Clock::time_point> limit_at;  // from the request's time limit
    std::size_t keep_at_most = output_cap;
    // Once set, neither the destructor nor a second finish() touches the job or the Registry
    // again.
    bool finished = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (!finished) stop_and_forget();
    }

    void stop_and_forget() {
        finished = true;
        // A start() that failed before spawning leaves no process, and no job in the Registry
        // either.
        if (!process.is_open()) return;
        Registry::instance().kill(job.get());
        Registry::instance().remove(job.get());
        ::WaitForSingleObject(process.get(), INFINITE);
    }
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
// Assigning over a Child not yet finished destroys its State, which kills that child and waits for
// it.
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

pid_t Child::pid() const { return state_->pid; }

// Only kills: the job stays registered, and finish() or the destructor still has to remove it.
void Child::stop() { Registry::instance().kill(state_->job.get()); }

Result<ChildOutput, RunError> Child::finish() {
    State& state = *state_;
    if (state.finished) return RunError{RunError::Step::wait, OsError{ERROR_INVALID_HANDLE}};
    ChildOutput result;
    detail::InputFeed input(std::move(state.in), state.input);
    detail::KeptOutput kept_out(result.out, state.keep_at_most, detail::KeptOutput::Past::stop);
    detail::KeptOutput kept_err(result.err, state.keep_at_most, detail::KeptOutput::Past::keep_ends);
    detail::OutputSink out(std::move(state.out), kept_out);
    detail::OutputSink err(std::move(state.err), kept_err);

    const auto end = detail::exchange(input, out, err, state.process.get(), state.limit_at);
    if (!end) {
        state.stop_and_forget();
        return RunError{RunError::Step::read, end.error()};
    }
    // Whatever the child left in its job goes with it, holding the output
    // or not.
    Registry::instance().kill(state.job.get());
    // The end is a single value, so at most one of these flags is true; after reached, all three
    // are false.
    result.output_left_open = end.value() == detail::OutputEnd::left_open;
    result.time_limit_reached = end.value() == detail::OutputEnd::time_limit;
    result.out_over_cap = end.value() == detail::OutputEnd::over_cap;
    if (end.value() != detail::OutputEnd::reached) {
        out.take_rest();
        err.take_rest();
    }
    kept_out.finish();
    result.err_left_out = kept_err.finish();
    // remove() tells whether the child was stopped through the Registry, which outranks the output
    // gathered. The kill above cannot count as such a stop, or no call would return a result.
    const bool stopped = Registry::instance().remove(state.job.get());
    state.finished = true;
    if (stopped) return RunError{RunError::Step::stopped, OsError{ERROR_OPERATION_ABORTED}};
    // The exchange can end before the process does, and the code of a process still running would
    // read as STILL_ACTIVE (259).
    if (::WaitForSingleObject(state.process.get(), INFINITE) == WAIT_FAILED)
        return RunError{RunError::Step::wait, OsError::last()};
    DWORD code = 0;
    if (!::GetExitCodeProcess(state.process.get(), &code)) return RunError{RunError::Step::wait, OsError::last()};
    // The cast keeps the bits: 0xC0000005 is stored as -1073741819, and render() turns it back
    // into 3221225477.
    result.status = WaitStatus{WaitStatus::Kind::exited, static_cast<int>(code)};
    return result;
}

Result<Child, RunError> start(const SpawnRequest& request) {
    const auto start_error = [](OsError error) { return RunError{RunError::Step::start, error}; };
    std::vector<std::wstring> arguments;
    for (const auto* text : {&request.program}) {
        auto wide = windows::to_wide(*text);
        // A NUL inside the text would end the command line early, so it is refused.
        if (!wide || text->find('\0') != std::string::npos) return start_error(OsError{ERROR_INVALID_PARAMETER});
        arguments.push_back(std::move(*wide));
    }
    for (const auto& arg : request.args) {
        auto wide = windows::to_wide(arg);
        if (!wide || arg.find('\0') != std::string::npos) return start_error(OsError{ERROR_INVALID_PARAMETER});
        arguments.push_back(std::move(*wide));
    }
    auto environment = windows::environment_block(request.env);
    if (!environment) return start_error(environment.error());
    std::wstring line = windows::command_line(arguments);

    Handle child_in, child_out, child_err;  // the child's ends
    auto state = std::make_unique<Child::State>();
    if (request.inherit_streams) {
        if (!request.stdin_bytes.empty()) return start_error(OsError{ERROR_INVALID_PARAMETER});
        for (auto [which, target] : {std::pair{STD_INPUT_HANDLE, &child_in}, std::pair{STD_OUTPUT_HANDLE, &child_out},
                                     std::pair{STD_ERROR_HANDLE, &child_err}}) {
            auto copy = detail::inheritable_standard(which);
            if (!copy) return start_error(copy.error());
            *target = std::move(copy.value());
        }
    } else {
        using windows::Direction;
        for (auto [direction, ours, childs] : {std::tuple{Direction::to_child, &state->in, &child_in},
                                               std::tuple{Direction::from_child, &state->out, &child_out},
                                               std::tuple{Direction::from_child, &state->err, &child_err}}) {
            auto pipe = windows::make_overlapped_pipe(direction);
            if (!pipe) return start_error(pipe.error());
            *ours = std::move(pipe.value().ours);
            *childs = std::move(pipe.value().childs);
        }
    }
    auto job = detail::make_job();
    if (!job) return start_error(job.error());

    // Asked before the spawn, so that a refused start creates no process.
    if (Registry::instance().starts_refused())
        return RunError{RunError::Step::stopped, OsError{ERROR_OPERATION_ABORTED}};
    auto spawned =
        detail::spawn(line, environment.value(), child_in.get(), child_out.get(), child_err.get(), job.value().get());
    if (!spawned) return start_error(spawned.error());
    // The state takes the process and the job before the thread resumes, so the child runs only
    // once there is something to end it by.
    state->process = std::move(spawned.value().process);
    state->pid = spawned.value().pid;
    state->job = std::move(job.value());
    Registry::instance().add(state->job.get());  // from here on ~State stops it
    ::ResumeThread(spawned.value().thread.get());
    // The child's ends close as this returns, or our reads would never see
    // the end.
    state->input = request.stdin_bytes;
    // Counted from the start, not from finish(): with a limit of 10 s and finish() called 4 s
    // later, 6 s remain.
    if (request.time_limit) state->limit_at = Clock::now() + *request.time_limit;
    state->keep_at_most = request.keep_at_most;
    return Child(std::move(state));
}

// Brackets a stop: end_stop() follows on every way out of the scope, exceptions included.
StopScope::StopScope() { Registry::instance().begin_stop(); }
StopScope::~StopScope() { Registry::instance().end_stop(); }

}  // namespace platform::process
