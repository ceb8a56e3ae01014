#pragma once
// Lines that several formats write alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harness/internal/report_writer.hpp"

namespace harness::report {

// "\nrunning 3 tests\n", with " (shuffle seed: S)" before the line end when shuffled.
std::string running_line(std::size_t count, std::optional<std::uint64_t> shuffle_seed);

// The warning for a case still running after its deadline.
std::string timeout_line(std::string_view name);

std::string_view entry_kind_word(EntryKind kind);  // "test" or "benchmark"

// One entry of a listing: "name: test\n".
std::string listing_entry(std::string_view name, EntryKind kind);

// The end of a human-readable listing: an empty line after any entries, then
// "N tests, M benchmarks\n" (singular for 1).
std::string listing_counts(std::size_t tests, std::size_t benchmarks);

}  // namespace harness::report
