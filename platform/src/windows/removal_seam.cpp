/*
 * Lets a Replacement install a function that before_open() calls with an entry's path; with none
 * installed the call does nothing.
 */
#include "platform/windows/removal_seam.hpp"

#include <atomic>
#include <string>

namespace platform::windows::removal_seam {
namespace seam {

std::atomic<Step> step_in_place{nullptr};

}  // namespace seam

void before_open(const std::string& entry) {
    const Step step = seam::step_in_place.load(std::memory_order_relaxed);
    if (step) step(entry);
}

Replacement::Replacement(Step step) { seam::step_in_place.store(step, std::memory_order_relaxed); }

// Goes back to no step, not to an earlier one, so Replacements do not nest.
Replacement::~Replacement() { seam::step_in_place.store(nullptr, std::memory_order_relaxed); }

}  // namespace platform::windows::removal_seam
