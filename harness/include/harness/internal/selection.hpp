#pragma once
// Which cases a run or a listing covers, and in what order.

#include <cstdint>
#include <vector>

#include "harness/descriptor.hpp"
#include "harness/internal/options.hpp"

namespace harness {

// The kept cases in table order, with ignore flags already settled by the
// run-ignored mode.
std::vector<TestDescriptor> select_cases(TestTable table, const Options& options);

// SipHash-1-3 with both keys 0.
std::uint64_t siphash13(const void* data, std::size_t size);

// Permutes `cases` in place by the shuffle rule for `seed`.
void shuffle_cases(std::vector<TestDescriptor>& cases, std::uint64_t seed);

}  // namespace harness
