#include "core/run_loop.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/case_runner.hpp"
#include "core/completed_case.hpp"
#include "core/interruption.hpp"
#include "core/thread_context.hpp"
#include "harness/failure.hpp"
#include "harness/internal/report_writer.hpp"
#include "harness/internal/selection.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "platform/processors.hpp"
#include "platform/thread.hpp"
#include "text/pass_check.hpp"

namespace harness::core {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto warning_after = std::chrono::seconds(60);

// A bad thread-count setting leaves this to the processors; see run_cases.
std::size_t thread_count(const Options& options) {
    if (options.test_threads) return *options.test_threads;
    const std::size_t processors = platform::logical_processors();
    return processors == 0 ? 1 : processors;
}

bool color_on(const Options& options) {
    switch (options.color) {
        case ColorMode::always: return true;
        case ColorMode::never: return false;
        case ColorMode::automatic: break;
    }
    return !options.nocapture && platform::is_console(1);
}

std::uint64_t clock_seed() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) fail("Failed to get system time");
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// Between the steps of a long write of the report on the main thread
// (text/pass_check.hpp), such as every failed case's output at its end: once
// the program is stopping, the report ends there instead of at its end.
struct ReportCutShort {};

void end_report_if_stopping() {
    if (stop_requested()) throw ReportCutShort{};
}

// A started case: the deadline of its one-time warning, whether its thread
// failed after it delivered, and its thread (none for a case reported without
// running, or run synchronously).
struct RunningCase {
    std::optional<Clock::time_point> warn_at;
    std::shared_ptr<bool> failed_after_delivery = std::make_shared<bool>(false);
    platform::ThreadHandle thread;
};

class RunLoop {
public:
    RunLoop(const Options& options, std::vector<TestDescriptor> cases, std::size_t threads, ReportWriter& writer,
            const InterruptibleRun& interruptible)
        : options_(options),
          cases_(std::move(cases)),
          threads_(threads),
          writer_(writer),
          interruptible_(interruptible) {
        case_settings_.capture = !options.nocapture;
        case_settings_.time_options = options.time_options;
    }

    ~RunLoop() {
        // Cases abandoned by fail-fast, a stop signal or an output error still
        // own temporary state. Stopping their child processes lets them fail
        // and clean up at once, rather than whenever their children end.
        if (!running_.empty()) abandon();
        running_.clear();
    }

    // Returns early, with cases still running, after fail-fast or a stop signal.
    void run(RunState& state) {
        std::size_t next = 0;
        while (next < cases_.size() || !running_.empty()) {
            while (running_.size() < threads_ && next < cases_.size() && !interruptible_.interrupted()) start(next++);
            if (running_.empty()) return;
            CompletedCase completed = next_completion();
            if (interruptible_.interrupted()) return;
            RunningCase finished = std::move(running_.at(completed.index));
            running_.erase(completed.index);
            finished.thread.join();
            if (*finished.failed_after_delivery && completed.outcome.kind == Outcome::Kind::ok)
                completed.outcome = Outcome::failed_with("panicked after reporting success");
            report(completed, state);
            if (options_.fail_fast && completed.outcome.is_failure()) {
                abandon();
                return;
            }
        }
    }

private:
    void abandon() {
        if (!stopping_) stopping_.emplace();
    }

    void start(std::size_t index) {
        const TestDescriptor& desc = at(index);
        writer_.case_started(desc);
        RunningCase& running = running_[index];
        if (desc.ignore || !options_.run_tests) {
            channel_.send({index, Outcome::ignored(), std::nullopt, {}});
            return;
        }
        if (threads_ > 1) running.warn_at = Clock::now() + warning_after;
        auto spawned = platform::spawn_thread(options_.case_stack_size, [this, index,
                                                                         failed_late = running.failed_after_delivery] {
            this_thread().name = at(index).name;
            platform::set_current_thread_name(at(index).name);
            bool delivered = false;
            try {
                CompletedCase completed = run_case(index, at(index), case_settings_);
                delivered = true;
                channel_.send(std::move(completed));
            } catch (...) {
                if (delivered) *failed_late = true;
                else channel_.send({index, Outcome::failed(), std::nullopt, {}});
            }
        });
        if (spawned) {
            running.thread = std::move(spawned.value());
        } else if (spawned.error().kind() == "WouldBlock") {
            channel_.send(run_case(index, desc, case_settings_));  // on this thread, at once
        } else {
            fail("failed to spawn thread to run test: " + spawned.error().render());
        }
    }

    CompletedCase next_completion() {
        for (;;) {
            std::optional<Clock::time_point> earliest;
            for (const auto& [index, running] : running_)
                if (running.warn_at && (!earliest || *running.warn_at < *earliest)) earliest = running.warn_at;
            if (!earliest) return channel_.receive();
            if (auto completed = channel_.receive_until(*earliest)) return std::move(*completed);
            const auto now = Clock::now();
            for (auto& [index, running] : running_) {
                if (running.warn_at && *running.warn_at <= now) {
                    writer_.case_timeout(at(index));
                    running.warn_at.reset();
                }
            }
        }
    }

    void report(CompletedCase& completed, RunState& state) {
        const TestDescriptor& desc = at(completed.index);
        writer_.case_result(desc, completed.outcome, completed.exec_time, completed.captured, state);
        // A case's output can be as large as what is kept of the tool's
        // streams: kept to the end only for a writer that shows it there.
        // (Its memory goes too: emptied by assignment, it would stay allocated.)
        if (!writer_.reads_kept_output()) std::string().swap(completed.captured);
        state.count(desc, completed.outcome, std::move(completed.captured));
    }

    const Options& options_;
    const TestDescriptor& at(std::size_t index) const { return cases_[index]; }

    const std::vector<TestDescriptor> cases_;
    const std::size_t threads_;
    ReportWriter& writer_;
    CaseSettings case_settings_;
    CompletionChannel channel_;
    std::map<std::size_t, RunningCase> running_;
    const InterruptibleRun& interruptible_;
    std::optional<platform::process::StopScope> stopping_;
};

}  // namespace

bool run_cases(const Options& options, TestTable table, Sink& out) {
    // First in, last out: it outlives the loop that waits for the cases.
    const InterruptibleRun interruptible;
    const std::size_t threads = thread_count(options);

    WriterSettings settings;
    settings.color = color_on(options);
    settings.multithreaded = threads > 1;
    settings.show_output = options.show_output;
    settings.time_options = options.time_options;
    const auto writer = make_report_writers(options.format, out, settings, options.logfile);
    // Only once the log file is open, as it is before the thread count is
    // settled: when both are wrong, the log file's error is the one reported.
    if (!options.test_threads && options.test_threads_failure) fail(*options.test_threads_failure);

    const auto started = Clock::now();
    std::vector<TestDescriptor> cases = select_cases(table, options);
    RunState state;
    state.total = cases.size();
    state.filtered_out = table.size() - cases.size();
    std::optional<std::uint64_t> seed;
    if (options.shuffle) {
        seed = options.shuffle_seed ? *options.shuffle_seed : clock_seed();
        shuffle_cases(cases, *seed);
    }

    writer->run_start(cases.size(), seed);
    try {
        const text::PassCheck stop_check(end_report_if_stopping);
        RunLoop loop(options, std::move(cases), threads, *writer, interruptible);
        loop.run(state);
        // The rest of the report is not written: ~interruptible ends the program.
        if (interruptible.interrupted()) return false;
        state.elapsed = Clock::now() - started;
        return writer->run_finish(state);
    } catch (const ReportCutShort&) {
        return false;  // as above
    }
}

}  // namespace harness::core
