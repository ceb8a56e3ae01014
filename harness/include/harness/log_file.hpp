#pragma once
// The --logfile log: one line per result of a run, or per entry of a listing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "harness/descriptor.hpp"
#include "harness/outcome.hpp"
#include "harness/report_writer.hpp"
#include "platform/file_descriptor.hpp"

namespace harness {

class LogFile {
public:
    // Creates or truncates the file; throws OutputError when it cannot.
    explicit LogFile(const std::string& path);

    // Each throws OutputError when the line cannot be written.
    void result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time);
    void listed(EntryKind kind, std::string_view name);

private:
    platform::FileDescriptor file_;
};

}  // namespace harness
