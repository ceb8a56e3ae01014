#pragma once
// Environment settings the run loop reads itself.

#include <cstddef>
#include <optional>
#include <string_view>

namespace harness::detail {

inline constexpr std::string_view thread_count_setting = "HARNESS_TEST_THREADS";
inline constexpr std::string_view min_stack_setting = "HARNESS_MIN_STACK";
inline constexpr std::size_t default_stack_size = std::size_t{2} * 1024 * 1024;

// The thread-count setting when it is set; fails on the calling thread when its
// value is not a positive decimal integer.
std::optional<std::size_t> thread_count_from_setting();

// The stack size for case threads, read once per process.
std::size_t case_stack_size();

// Parses an unsigned decimal with an optional leading '+'.
std::optional<std::size_t> parse_unsigned(std::string_view text);

}  // namespace harness::detail
