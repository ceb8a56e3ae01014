#pragma once
// The measured time of the case running on a thread, on a clock that a test
// can replace with one it moves by hand.

#include <chrono>

#include "harness/internal/outcome.hpp"

namespace harness::core {

using CaseTimePoint = std::chrono::steady_clock::time_point;
using ClockSource = CaseTimePoint (*)();

class CaseClock {
public:
    explicit CaseClock(ClockSource now) : now_(now), started_(now()) {}
    void restart() { started_ = now_(); }
    Duration elapsed() const { return now_() - started_; }

private:
    ClockSource now_;
    CaseTimePoint started_;
};

}  // namespace harness::core
