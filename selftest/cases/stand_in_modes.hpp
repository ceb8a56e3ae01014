#pragma once
// The stand-in tool's modes as the built program must report them: which
// case fails with which message, and the whole report of a serial run. Shared
// by every path the tool is started on (directly, under an emulator, through
// a runner), which differ only in how a crash ends the tool.

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace selftest {

struct StandInMode {
    std::string name;
    std::map<std::string, std::string> failures;  // case -> message; the rest pass
    // Rests on what Windows lacks (FIFOs, links to devices).
    bool posix_only = false;
};

// Keeps test listings readable: a mode is known by its name.
// "sentinel" stays reserved for the program's own cases, so that selecting
// tests by that word finds nothing else.
std::string test_name(const StandInMode& mode);
void PrintTo(const StandInMode& mode, std::ostream* out);

// Every mode; `crash_status` is how the crash mode's exit renders on the
// path under test.
std::vector<StandInMode> stand_in_modes(const std::string& crash_status);

// The report a serial run prints, with thread ids, check locations and the
// elapsed time left as placeholders.
std::string expected_report(const StandInMode& mode);

}  // namespace selftest
