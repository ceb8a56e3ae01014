// The measured time of a case, on a clock the test moves by hand: a restart
// from the case's own thread moves its start, and nothing else does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "core/case_runner.hpp"
#include "harness/capture.hpp"
#include "harness/case_clock.hpp"

namespace {

using std::chrono::seconds;

std::atomic<harness::core::CaseTimePoint> now{};
harness::core::CaseTimePoint manual_now() { return now.load(); }
void advance(seconds by) { now = now.load() + by; }

harness::Duration time_of(void (*body)()) {
    harness::core::CaseSettings settings{.capture = false, .time_options = harness::TimeOptions{}, .now = manual_now};
    const harness::TestDescriptor desc{.name = "timed", .test_type = harness::TestType::integration, .body = body};
    return harness::core::run_case(0, desc, settings).exec_time.value();
}

TEST(CaseClock, ARestartOnTheCaseThreadMovesTheStartAndNothingElseDoes) {
    const struct {
        const char* label;
        void (*body)();
        seconds expected;
    } rows[] = {
        {"no restart", [] { advance(seconds(2)); }, seconds(2)},
        {"restart after waiting",
         [] {
             advance(seconds(5));
             harness::restart_case_clock();
             advance(seconds(1));
         },
         seconds(1)},
        // A thread the case starts has no clock of its own to restart.
        {"restart on a helper thread",
         [] {
             advance(seconds(1));
             harness::CapturingThread helper([] { harness::restart_case_clock(); });
             EXPECT_TRUE(helper.join());
             advance(seconds(1));
         },
         seconds(2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(time_of(row.body), row.expected);
    }
    // Outside any case: nothing to restart, and no harm done.
    harness::restart_case_clock();
    EXPECT_EQ(time_of(rows[0].body), seconds(2));
}

}  // namespace
