#pragma once

#include "harness/descriptor.hpp"
#include "harness/internal/options.hpp"
#include "harness/internal/sink.hpp"

namespace harness::core {

// Writes the listing of the selected cases. Output errors throw OutputError.
void list_cases(const Options& options, TestTable table, Sink& out);

}  // namespace harness::core
