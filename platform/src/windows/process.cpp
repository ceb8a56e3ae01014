#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "command_line.hpp"
#include "environment_block.hpp"
#include "handle.hpp"
#include "kept_output.hpp"
#include "overlapped_pipe.hpp"
#include "platform/windows/create_suspended.hpp"
#include "platform/windows/wide.hpp"

// Each child runs in a Job Object of its own that kills everything in it when
// it is closed: the Windows counterpart of a process group that nothing left
// in outlives the run. The child is created suspended and put in its job
// before it runs a single instruction, so nothing it starts escapes.
//
// Both Containment values therefore mean the job: a process cannot leave it,
// so there is no group to tell from the descendants, and a runner's helpers
// are the run's like anything else in it. Output still open output_grace
// after the exit is always a fault of the run. Its holders are not named
// (`holders` stays empty): which process holds a pipe handle is not
// something Windows tells another process; the job's members are stopped
// with it.
namespace platform::process {
namespace {

using windows::Handle;

constexpr DWORD read_chunk = 64 * 1024;

// The job of every started child not yet finished. A job is terminated only
// while it is listed here.
class Registry {
public:
    static Registry& instance() {
        // Never destroyed: a thread may still finish a child while the process exits.
        static Registry* const registry = new Registry;
        return *registry;
    }

    bool starts_refused() {
        std::lock_guard lock(mutex_);
        return stop_scopes_ > 0;
    }

    // A child started while a StopScope began is stopped at once.
    void add(HANDLE job) {
        std::lock_guard lock(mutex_);
        const bool stopping = stop_scopes_ > 0;
        jobs_.emplace(job, stopping);
        if (stopping) ::TerminateJobObject(job, 1);
    }

    // Whether a StopScope stopped the job.
    bool remove(HANDLE job) {
        std::lock_guard lock(mutex_);
        const auto node = jobs_.extract(job);
        return !node.empty() && node.mapped();
    }

    void kill(HANDLE job) {
        std::lock_guard lock(mutex_);
        if (jobs_.contains(job)) ::TerminateJobObject(job, 1);
    }

    void begin_stop() {
        std::lock_guard lock(mutex_);
        ++stop_scopes_;
        for (auto& [job, stopped] : jobs_) {
            stopped = true;
            ::TerminateJobObject(job, 1);
        }
    }

    void end_stop() {
        std::lock_guard lock(mutex_);
        --stop_scopes_;
    }

private:
    std::mutex mutex_;
    std::unordered_map<HANDLE, bool> jobs_;  // job -> stopped by a StopScope
    int stop_scopes_ = 0;
};

// One overlapped transfer on our end of a pipe: at most one in flight.
class Transfer {
public:
    explicit Transfer(Handle pipe) : pipe_(std::move(pipe)), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        overlapped_.hEvent = event_.get();
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // The system writes into the buffer and the OVERLAPPED until the
    // transfer completes: it must be over before they go.
    ~Transfer() { close(); }

    bool open() const { return pipe_.is_open(); }
    bool pending() const { return pending_; }
    HANDLE event() const { return event_.get(); }

    // Each starts a transfer; false, with GetLastError set, when none started.
    bool begin_read() {
        ::ResetEvent(event_.get());
        if (::ReadFile(pipe_.get(), buffer_, read_chunk, nullptr, &overlapped_) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
            return true;
        }
        return false;
    }

    bool begin_write(std::string_view bytes) {
        ::ResetEvent(event_.get());
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), read_chunk));
        if (::WriteFile(pipe_.get(), bytes.data(), size, nullptr, &overlapped_) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
            return true;
        }
        return false;
    }

    // The bytes the finished transfer moved; false with GetLastError set
    // when it failed.
    bool complete(DWORD& moved, bool wait) {
        moved = 0;
        const BOOL done = ::GetOverlappedResult(pipe_.get(), &overlapped_, &moved, wait ? TRUE : FALSE);
        if (!done && ::GetLastError() == ERROR_IO_INCOMPLETE) return true;  // still going
        pending_ = false;
        return done != 0;
    }

    const char* data() const { return buffer_; }

    void close() {
        if (pending_) {
            ::CancelIoEx(pipe_.get(), &overlapped_);
            DWORD moved = 0;
            (void)::GetOverlappedResult(pipe_.get(), &overlapped_, &moved, TRUE);
            pending_ = false;
        }
        pipe_.reset();
    }

private:
    Handle pipe_;
    Handle event_;
    OVERLAPPED overlapped_{};
    bool pending_ = false;
    char buffer_[read_chunk];
};

bool ends_stream(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA ||
           error == ERROR_HANDLE_EOF;
}

// Collects one output stream, up to the cap.
class OutputSink {
public:
    OutputSink(Handle pipe, detail::KeptOutput& kept)
        : transfer_(std::make_unique<Transfer>(std::move(pipe))), kept_(kept) {
        if (!transfer_->open()) return;
        if (!transfer_->begin_read()) finish_with(::GetLastError());
    }
    bool open() const { return transfer_->open(); }
    HANDLE event() const { return transfer_->event(); }
    bool over_cap() const { return kept_.over_cap(); }

    // The read finished: keeps its bytes and starts the next.
    Status pump() {
        DWORD moved = 0;
        if (!transfer_->complete(moved, false)) return finish_with(::GetLastError());
        if (transfer_->pending()) return std::nullopt;
        kept_.take({transfer_->data(), moved});
        if (!transfer_->begin_read()) return finish_with(::GetLastError());
        return std::nullopt;
    }

    // Takes what a read in flight got, then lets the pipe go.
    void take_rest() {
        DWORD moved = 0;
        if (transfer_->pending() && transfer_->complete(moved, false) && !transfer_->pending())
            kept_.take({transfer_->data(), moved});
        transfer_->close();
    }

private:
    Status finish_with(DWORD error) {
        transfer_->close();
        if (ends_stream(error)) return std::nullopt;
        return OsError{static_cast<int>(error)};
    }

    std::unique_ptr<Transfer> transfer_;
    detail::KeptOutput& kept_;
};

// Feeds the stdin bytes; a child that stops reading early is no error.
class InputFeed {
public:
    InputFeed(Handle pipe, std::string_view bytes)
        : transfer_(std::make_unique<Transfer>(std::move(pipe))), rest_(bytes) {
        // The child sees end of input at once when there is nothing to send.
        if (rest_.empty() || !transfer_->begin_write(rest_)) transfer_->close();
    }
    bool open() const { return transfer_->open(); }
    HANDLE event() const { return transfer_->event(); }

    void pump() {
        DWORD moved = 0;
        if (!transfer_->complete(moved, false)) return transfer_->close();
        if (transfer_->pending()) return;
        rest_.remove_prefix(moved);
        if (rest_.empty() || !transfer_->begin_write(rest_)) transfer_->close();
    }
    void close() { transfer_->close(); }

private:
    std::unique_ptr<Transfer> transfer_;
    std::string_view rest_;
};

enum class OutputEnd {
    reached,
    left_open,   // still open output_grace after the exit
    time_limit,  // the child was still running at the request's time limit
    over_cap     // stdout passed the cap
};

using Clock = std::chrono::steady_clock;

// Feeds stdin and drains both outputs until they end or stdout passes the
// cap, watching for the child's exit. Until the exit, `limit_at` (if any)
// bounds the wait. Once it has exited, the outputs get output_grace to end.
Result<OutputEnd> exchange(InputFeed& input, OutputSink& out, OutputSink& err, HANDLE process,
                           std::optional<Clock::time_point> limit_at) {
    std::optional<Clock::time_point> cut_at;  // set when the child has exited
    for (;;) {
        if (cut_at && !out.open() && !err.open()) return OutputEnd::reached;
        DWORD timeout = INFINITE;
        if (cut_at) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*cut_at - Clock::now());
            if (left.count() <= 0) return OutputEnd::left_open;
            timeout = static_cast<DWORD>(left.count());
        } else if (limit_at) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit_at - Clock::now());
            // A child that exited just before its limit is not cut short: the
            // next round takes its exit as usual.
            if (left.count() <= 0 && ::WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return OutputEnd::time_limit;
            // Below INFINITE, which would wait for ever.
            timeout = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INFINITE - 1));
        }
        HANDLE events[4];
        DWORD count = 0;
        int input_slot = -1, out_slot = -1, err_slot = -1, exit_slot = -1;
        if (input.open()) input_slot = static_cast<int>(count), events[count++] = input.event();
        if (out.open()) out_slot = static_cast<int>(count), events[count++] = out.event();
        if (err.open()) err_slot = static_cast<int>(count), events[count++] = err.event();
        if (!cut_at) exit_slot = static_cast<int>(count), events[count++] = process;
        const DWORD woke = ::WaitForMultipleObjects(count, events, FALSE, timeout);
        if (woke == WAIT_TIMEOUT) continue;
        if (woke == WAIT_FAILED) return OsError::last();
        const int slot = static_cast<int>(woke - WAIT_OBJECT_0);
        if (slot == input_slot) input.pump();
        if (slot == out_slot) {
            if (auto error = out.pump()) return *error;
            if (out.over_cap()) return OutputEnd::over_cap;
        }
        if (slot == err_slot)
            if (auto error = err.pump()) return *error;
        if (slot == exit_slot) {
            cut_at = Clock::now() + output_grace;
            input.close();  // nobody is left who was meant to read it
        }
    }
}

// Duplicates one of this process's standard handles as inheritable, for a
// child that shares them.
Result<Handle> inheritable_standard(DWORD which) {
    const HANDLE own = ::GetStdHandle(which);
    HANDLE copy = nullptr;
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return OsError{ERROR_INVALID_HANDLE};
    if (!::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return OsError::last();
    return Handle(copy);
}

class AttributeList {
public:
    explicit AttributeList(std::vector<HANDLE>& inherited) {
        SIZE_T size = 0;
        (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<char[]>(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            error_ = OsError::last();
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                         inherited.size() * sizeof(HANDLE), nullptr, nullptr))
            error_ = OsError::last();
    }
    ~AttributeList() {
        if (list_) ::DeleteProcThreadAttributeList(list_);
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }
    const Status& error() const { return error_; }

private:
    std::unique_ptr<char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    Status error_;
};

Result<Handle> make_job() {
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job.is_open()) return OsError::last();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return OsError::last();
    return job;
}

}  // namespace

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
    bool finished = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (!finished) stop_and_forget();
    }

    void stop_and_forget() {
        finished = true;
        if (!process.is_open()) return;
        Registry::instance().kill(job.get());
        Registry::instance().remove(job.get());
        ::WaitForSingleObject(process.get(), INFINITE);
    }
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

pid_t Child::pid() const { return state_->pid; }

void Child::stop() { Registry::instance().kill(state_->job.get()); }

Result<ChildOutput, RunError> Child::finish() {
    State& state = *state_;
    if (state.finished) return RunError{RunError::Step::wait, OsError{ERROR_INVALID_HANDLE}};
    ChildOutput result;
    InputFeed input(std::move(state.in), state.input);
    detail::KeptOutput kept_out(result.out, state.keep_at_most, detail::KeptOutput::Past::stop);
    detail::KeptOutput kept_err(result.err, state.keep_at_most, detail::KeptOutput::Past::keep_ends);
    OutputSink out(std::move(state.out), kept_out);
    OutputSink err(std::move(state.err), kept_err);

    const auto end = exchange(input, out, err, state.process.get(), state.limit_at);
    if (!end) {
        state.stop_and_forget();
        return RunError{RunError::Step::read, end.error()};
    }
    // Whatever the child left in its job goes with it, holding the output
    // or not.
    Registry::instance().kill(state.job.get());
    result.output_left_open = end.value() == OutputEnd::left_open;
    result.time_limit_reached = end.value() == OutputEnd::time_limit;
    result.out_over_cap = end.value() == OutputEnd::over_cap;
    if (end.value() != OutputEnd::reached) {
        out.take_rest();
        err.take_rest();
    }
    kept_out.finish();
    result.err_left_out = kept_err.finish();
    const bool stopped = Registry::instance().remove(state.job.get());
    state.finished = true;
    if (stopped) return RunError{RunError::Step::stopped, OsError{ERROR_OPERATION_ABORTED}};
    if (::WaitForSingleObject(state.process.get(), INFINITE) == WAIT_FAILED)
        return RunError{RunError::Step::wait, OsError::last()};
    DWORD code = 0;
    if (!::GetExitCodeProcess(state.process.get(), &code)) return RunError{RunError::Step::wait, OsError::last()};
    result.status = WaitStatus{WaitStatus::Kind::exited, static_cast<int>(code)};
    return result;
}

Result<Child, RunError> start(const SpawnRequest& request) {
    const auto start_error = [](OsError error) { return RunError{RunError::Step::start, error}; };
    std::vector<std::wstring> arguments;
    for (const auto* text : {&request.program}) {
        auto wide = windows::to_wide(*text);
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
            auto copy = inheritable_standard(which);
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
    auto job = make_job();
    if (!job) return start_error(job.error());

    // Only the three standard handles reach the child, whatever else this
    // process holds inheritable at the moment.
    std::vector<HANDLE> inherited{child_in.get(), child_out.get(), child_err.get()};
    const AttributeList attributes(inherited);
    if (attributes.error()) return start_error(*attributes.error());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_in.get();
    startup.StartupInfo.hStdOutput = child_out.get();
    startup.StartupInfo.hStdError = child_err.get();
    startup.lpAttributeList = attributes.get();

    if (Registry::instance().starts_refused())
        return RunError{RunError::Step::stopped, OsError{ERROR_OPERATION_ABORTED}};
    PROCESS_INFORMATION created{};
    if (!windows::create_suspended(line, true, CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                   environment.value().data(), startup.StartupInfo, created))
        return start_error(OsError::last());
    state->process = Handle(created.hProcess);
    const Handle thread(created.hThread);
    state->pid = static_cast<pid_t>(created.dwProcessId);
    if (!::AssignProcessToJobObject(job.value().get(), created.hProcess)) {
        const OsError error = OsError::last();
        ::TerminateProcess(created.hProcess, 1);
        state->finished = true;
        return start_error(error);
    }
    state->job = std::move(job.value());
    Registry::instance().add(state->job.get());  // from here on ~State stops it
    ::ResumeThread(thread.get());
    // The child's ends close as this returns, or our reads would never see
    // the end.
    state->input = request.stdin_bytes;
    if (request.time_limit) state->limit_at = Clock::now() + *request.time_limit;
    state->keep_at_most = request.keep_at_most;
    return Child(std::move(state));
}

StopScope::StopScope() { Registry::instance().begin_stop(); }
StopScope::~StopScope() { Registry::instance().end_stop(); }

}  // namespace platform::process
