#pragma once
// What the program's reports print that differs from run to run, and the
// backtrace note, for tests that compare reports byte for byte.

#include <string>

namespace selftest {

// The note the first failure report of a process carries when no backtrace
// is asked for.
inline const std::string backtrace_note =
    "note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace\n";

// `text` with thread ids as "(ID)", check locations as "FILE:L:C:", the
// elapsed time of the summary as "Ts" and case times as "<Ts>".
std::string with_placeholders(const std::string& text);

}  // namespace selftest
