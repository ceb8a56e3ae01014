#pragma once
// The events a run or a listing reports. The run loop and the listing call only
// this interface, on the writers make_report_writers gathers; where the rest of
// the program must know something of a format, it asks the format's row in
// report_formats.hpp, never its name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "harness/descriptor.hpp"
#include "harness/internal/options.hpp"
#include "harness/internal/outcome.hpp"
#include "harness/internal/sink.hpp"

namespace harness {

enum class EntryKind { test, benchmark };

struct WriterSettings {
    bool color = false;          // colour is settled once, before the writer exists
    bool multithreaded = false;  // more than one case thread may run (N > 1)
    bool show_output = false;    // --show-output
    std::optional<TimeOptions> time_options;
};

class ReportWriter {
public:
    virtual ~ReportWriter() = default;

    // Listing. A format without a listing of its own (ReportFormat::own_listing)
    // keeps these empty: its listings are written by the pretty writer.
    virtual void discovery_start() {}
    virtual void discovered(const TestDescriptor&, EntryKind) {}
    virtual void discovery_finish(std::size_t /*tests*/, std::size_t /*benchmarks*/, std::size_t /*ignored*/) {}

    // Run. `state` is the run state before this result is counted.
    virtual void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) = 0;
    virtual void case_started(const TestDescriptor& desc) = 0;
    virtual void case_timeout(const TestDescriptor& desc) = 0;
    virtual void case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time,
                             std::string_view captured, const RunState& state) = 0;
    // Returns whether no case failed.
    virtual bool run_finish(const RunState& state) = 0;

    // Whether run_finish reads the cases' captured output from the run
    // state's lists. A writer that does not spares the run from keeping every
    // case's output to the end.
    virtual bool reads_kept_output() const { return true; }
};

// The writer for `format` on `out`. Listing callers pass the format they list in.
std::unique_ptr<ReportWriter> make_report_writer(Format format, Sink& out, const WriterSettings& settings);

// Every writer of a run or a listing behind one: the log file at `log_path`
// when there is one, created or truncated here (OutputError when it cannot
// be), then the writer for `format` on `out`. Each event reaches them in that
// order; the run's verdict is theirs together.
std::unique_ptr<ReportWriter> make_report_writers(Format format, Sink& out, const WriterSettings& settings,
                                                  const std::optional<std::string>& log_path);

}  // namespace harness
