#pragma once
// The environment settings the harness reads, all of them. Each is read only
// through the reader handed to parse_options, into the options record.

#include <string_view>

namespace harness::setting_names {

inline constexpr std::string_view unstable = "HARNESS_UNSTABLE";
inline constexpr std::string_view nocapture = "HARNESS_NOCAPTURE";
inline constexpr std::string_view shuffle = "HARNESS_TEST_SHUFFLE";
inline constexpr std::string_view shuffle_seed = "HARNESS_TEST_SHUFFLE_SEED";
inline constexpr std::string_view unit_time = "HARNESS_TEST_TIME_UNIT";
inline constexpr std::string_view integration_time = "HARNESS_TEST_TIME_INTEGRATION";
inline constexpr std::string_view documentation_time = "HARNESS_TEST_TIME_DOCTEST";
inline constexpr std::string_view test_threads = "HARNESS_TEST_THREADS";
inline constexpr std::string_view min_stack = "HARNESS_MIN_STACK";
inline constexpr std::string_view backtrace = "HARNESS_BACKTRACE";

}  // namespace harness::setting_names
