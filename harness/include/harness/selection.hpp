#pragma once
// Which cases a run or a listing covers, and in what order.

#include <cstdint>
#include <forward_list>
#include <vector>

#include "harness/descriptor.hpp"
#include "harness/options.hpp"

namespace harness {

// The cases a run or a listing covers, with ignore flags already settled by
// the run-ignored mode. Entries point into the table, which stays untouched:
// copying every descriptor would cost a large table a page fault per 4 KiB.
// Only a case whose flag the mode changes is copied, into `adjusted`, whose
// elements never move, so a moved Selection keeps its pointers valid; a copy
// would point into the original, hence none.
struct Selection {
    Selection() = default;
    Selection(Selection&&) = default;
    Selection& operator=(Selection&&) = default;
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    std::vector<const TestDescriptor*> cases;
    std::forward_list<TestDescriptor> adjusted;
};

// The kept cases in table order.
Selection select_cases(TestTable table, const Options& options);

// SipHash-1-3 with both keys 0.
std::uint64_t siphash13(const void* data, std::size_t size);

// Permutes `cases` in place by the shuffle rule for `seed`.
void shuffle_cases(std::vector<const TestDescriptor*>& cases, std::uint64_t seed);

}  // namespace harness
