/*
 * Writes the log straight to a file that the constructor creates and the object then owns. Each
 * event builds its complete line first and hands it to a temporary FdSink on that descriptor, so
 * no text waits in this class between events and a failed write surfaces at the event that caused
 * it.
 */
#include "report/log_file.hpp"

#include "platform/create_file.hpp"
#include "platform/os_error.hpp"
#include "report/common_lines.hpp"
#include "report/time_format.hpp"

namespace harness::report {
namespace {

std::string logged_result_word(const TestDescriptor& desc, const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::ok: return "ok";
        case Outcome::Kind::failed: return "failed";
        case Outcome::Kind::failed_with_message: return "failed: " + outcome.text;
        case Outcome::Kind::ignored:
            return desc.ignore_message ? "ignored: " + std::string(desc.ignore_message) : "ignored";
        case Outcome::Kind::time_failed: return "failed (time limit exceeded)";
        case Outcome::Kind::bench: return outcome.text;
    }
    return {};
}

}  // namespace

LogFile::LogFile(const std::string& path) {
    auto created = platform::create_file(path);
    // Thrown from the constructor, so no LogFile exists without its file.
    if (!created) throw OutputError(created.error().render());
    file_ = std::move(created.value());
}

void LogFile::case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time,
                          std::string_view, const RunState&) {
    // The result comes before the name: case "a" ignored with the message "slow" and without a
    // time is logged as "ignored: slow a".
    std::string line = logged_result_word(desc, outcome) + " " + std::string(desc.name);
    if (exec_time) line += " <" + fixed_seconds(*exec_time, 3) + "s>";
    line += "\n";
    FdSink(file_.get()).write(line);
}

void LogFile::discovered(const TestDescriptor& desc, EntryKind kind) {
    FdSink(file_.get()).write(std::string(entry_kind_word(kind)) + " " + std::string(desc.name) + "\n");
}

}  // namespace harness::report
