#pragma once
// The harness entry for a program whose cases come from a static table.

#include "harness/descriptor.hpp"

namespace harness {

// Parses the command line and then prints the help, lists, or runs and reports.
// Returns 0 when that succeeded; otherwise ends the process with status 101.
int test_main_static(int argc, char** argv, TestTable table);

}  // namespace harness
