#pragma once
// The failure report: who failed, where, with what message, and the backtrace
// part chosen once per process.

#include <string>
#include <string_view>

#include "harness/internal/options.hpp"

namespace harness::core {

// What the reports of this process show after the message; off until the
// entry sets it from the options.
void set_backtrace(Backtrace mode);

// "\nthread 'NAME' (ID) panicked at LOCATION:\nMESSAGE\n" plus the backtrace part.
std::string failure_report(std::string_view location, std::string_view message, int skip_frames);

// Writes the report for the calling thread into its capture target or stderr.
void write_failure_report(std::string_view location, std::string_view message, int skip_frames);

}  // namespace harness::core
