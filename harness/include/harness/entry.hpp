#pragma once
// The harness entry for a program whose cases come from a static table.

#include "harness/descriptor.hpp"
#include "harness/program_setting.hpp"

namespace harness {

// Parses the command line and then prints the help, lists, or runs and reports.
// Returns 0 when that succeeded; otherwise ends the process with status 101.
// A run first checks the program's own settings: a bad value ends it with
// an error, before any case; the banner lines of the others precede the
// report.
int test_main_static(int argc, char** argv, TestTable table, ProgramSettings program_settings = {});

}  // namespace harness
