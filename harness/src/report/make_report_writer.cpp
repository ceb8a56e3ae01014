/*
 * Makes the writer for the chosen format and, when a log path is given, a log file beside it, and
 * hides both behind a single ReportWriter. The caller sends each event once; the fan-out owns the
 * writers and passes the event on in list order, the log first.
 */
#include <memory>
#include <utility>
#include <vector>

#include "harness/internal/report_formats.hpp"
#include "harness/internal/report_writer.hpp"
#include "report/log_file.hpp"

namespace harness {
namespace report {
namespace {

// Hands each event to every writer in turn. A writer that throws stops the
// event there: the program ends on that error.
class FanOutWriter final : public ReportWriter {
public:
    // Takes over the writers, which live as long as this object. Entries are called without a null
    // check, so none may be null.
    explicit FanOutWriter(std::vector<std::unique_ptr<ReportWriter>> writers) : writers_(std::move(writers)) {}

    void discovery_start() override {
        for (const auto& writer : writers_) writer->discovery_start();
    }
    void discovered(const TestDescriptor& desc, EntryKind kind) override {
        for (const auto& writer : writers_) writer->discovered(desc, kind);
    }
    void discovery_finish(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override {
        for (const auto& writer : writers_) writer->discovery_finish(tests, benchmarks, ignored);
    }
    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override {
        for (const auto& writer : writers_) writer->run_start(count, shuffle_seed);
    }
    void case_started(const TestDescriptor& desc) override {
        for (const auto& writer : writers_) writer->case_started(desc);
    }
    void case_timeout(const TestDescriptor& desc) override {
        for (const auto& writer : writers_) writer->case_timeout(desc);
    }
    void case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time,
                     std::string_view captured, const RunState& state) override {
        for (const auto& writer : writers_) writer->case_result(desc, outcome, exec_time, captured, state);
    }
    // Every writer finishes its report, whatever the others concluded.
    bool run_finish(const RunState& state) override {
        bool passed = true;
        // The call stands left of && on purpose: with `passed` first, one writer returning false
        // would short-circuit the rest, and their reports would never be finished.
        for (const auto& writer : writers_) passed = writer->run_finish(state) && passed;
        return passed;
    }
    bool reads_kept_output() const override {
        // One writer that needs the kept output is enough, since the answer holds for the whole
        // group.
        for (const auto& writer : writers_)
            if (writer->reads_kept_output()) return true;
        return false;
    }

private:
    std::vector<std::unique_ptr<ReportWriter>> writers_;
};

}  // namespace
}  // namespace report

std::unique_ptr<ReportWriter> make_report_writer(Format format, Sink& out, const WriterSettings& settings) {
    return report_format(format).make(out, settings);
}

std::unique_ptr<ReportWriter> make_report_writers(Format format, Sink& out, const WriterSettings& settings,
                                                  const std::optional<std::string>& log_path) {
    std::vector<std::unique_ptr<ReportWriter>> writers;
    // Creating the log comes first, so a path that cannot be created throws OutputError before the
    // format's writer is made. Being first in the list also means a failed log write keeps that
    // event from the report.
    if (log_path) writers.push_back(std::make_unique<report::LogFile>(*log_path));
    writers.push_back(make_report_writer(format, out, settings));
    // The wrapper is used even for a single writer, so callers get the same kind of object with or
    // without a log.
    return std::make_unique<report::FanOutWriter>(std::move(writers));
}

}  // namespace harness
