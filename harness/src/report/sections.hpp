#pragma once
// The end of a human-readable run report: sections of captured output and the
// summary line.

#include <string>
#include <string_view>
#include <vector>

#include "harness/internal/outcome.hpp"
#include "report/piecewise_write.hpp"

namespace harness::report {

// A section titled `title` over `records`: the captured output of each record
// that has any, in arrival order, then the names in byte order.
void section(PiecewiseWrite& out, std::string_view title, const std::vector<CaseRecord>& records);

// "\ntest result: ok. 1 passed; ... finished in 0.12s\n\n".
std::string summary(const RunState& state, bool colour);

}  // namespace harness::report
