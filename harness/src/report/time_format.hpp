#pragma once
// How durations are written in reports and logs, and how long is too long.

#include <string>
#include <string_view>

#include "harness/descriptor.hpp"
#include "harness/internal/options.hpp"
#include "harness/internal/outcome.hpp"

namespace harness::report {

// The duration as a double of seconds, built from whole seconds and the
// nanosecond rest so that the same duration always gives the same double.
double to_seconds(Duration d);

// Seconds with a fixed count of decimals, e.g. 0.123 with 3 decimals.
std::string fixed_seconds(Duration d, int decimals);

// The shortest decimal that reads back to the same double, never in exponent
// notation: 1 second is "1", half a second "0.5".
std::string shortest_seconds(Duration d);


// The colour of a result time: red from the critical threshold on, yellow from
// the warn threshold on, otherwise none (empty).
std::string_view time_colour(Duration d, const TimeThreshold& threshold);

}  // namespace harness::report
