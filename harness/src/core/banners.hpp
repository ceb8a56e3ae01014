#pragma once
// The program's banner lines, shown ahead of a run's report.

#include <string>
#include <vector>

#include "harness/internal/options.hpp"
#include "harness/internal/sink.hpp"

namespace harness::core {

// The pretty and terse reports begin with a line end, so there the lines
// stand on `out` in place of the empty line before "running", each ended by
// the line end that begins the next; the `--logfile` warning, when it was
// written, keeps its own line above them. JSON and JUnit standard output
// must parse as a whole: there each line goes to standard error.
void write_banners(const Options& options, const std::vector<std::string>& banners, Sink& out);

}  // namespace harness::core
