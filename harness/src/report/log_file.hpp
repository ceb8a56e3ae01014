#pragma once
// The --logfile log: one line per result of a run, or per entry of a listing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harness/internal/report_writer.hpp"
#include "platform/file_descriptor.hpp"

namespace harness::report {

class LogFile final : public ReportWriter {
public:
    // Creates or truncates the file; throws OutputError when it cannot.
    explicit LogFile(const std::string& path);

    // Each throws OutputError when the line cannot be written.
    void discovered(const TestDescriptor& desc, EntryKind kind) override;
    void case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time,
                     std::string_view captured, const RunState& state) override;

    void run_start(std::size_t, std::optional<std::uint64_t>) override {}
    void case_started(const TestDescriptor&) override {}
    void case_timeout(const TestDescriptor&) override {}
    bool run_finish(const RunState& state) override { return state.failed == 0; }
    bool reads_kept_output() const override { return false; }

private:
    platform::FileDescriptor file_;
};

}  // namespace harness::report
