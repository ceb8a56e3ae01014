/*
 * Restarts the calling thread's case clock, or does nothing where none is set.
 */
#include "harness/case_clock.hpp"

#include "core/case_clock.hpp"
#include "core/thread_context.hpp"

namespace harness {

void restart_case_clock() {
    if (core::CaseClock* clock = core::this_thread().clock) clock->restart();
}

}  // namespace harness
