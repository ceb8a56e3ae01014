#pragma once
// The fast tool stands in for the reference tool only if it answers every
// hook the same way; this holds it to that before anything is timed.

#include <string>
#include <vector>

namespace bench {

// Runs both tools through the same scenarios, each in the same home, and
// returns one line per difference found (empty when they agree). `checked`
// receives the number of scenarios.
std::vector<std::string> compare_tools(const std::string& reference, const std::string& fast, int& checked);

}  // namespace bench
