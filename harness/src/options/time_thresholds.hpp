#pragma once
// The warn and critical thresholds that time reporting takes from the environment.

#include <optional>
#include <string>

#include "harness/internal/options.hpp"
#include "harness/internal/parse_options.hpp"

namespace harness::options {

// Time options with the defaults replaced by every setting that is present.
// Yields the failure message of the first bad setting instead.
std::variant<TimeOptions, std::string> read_time_options(const SettingReader& settings, bool enforce);

}  // namespace harness::options
