#pragma once
// Runs the selected cases on their threads and reports them.

#include "harness/descriptor.hpp"
#include "harness/internal/options.hpp"
#include "harness/internal/sink.hpp"

namespace harness::core {

// Returns whether no case failed. Output errors throw OutputError; bad settings
// and thread-creation errors fail the calling (main) thread.
bool run_cases(const Options& options, TestTable table, Sink& out);

}  // namespace harness::core
