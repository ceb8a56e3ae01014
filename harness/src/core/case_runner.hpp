#pragma once
// Runs one case body with capture and failure handling and classifies the result.

#include <chrono>
#include <cstddef>
#include <optional>

#include "core/case_clock.hpp"
#include "core/completed_case.hpp"
#include "harness/descriptor.hpp"
#include "harness/internal/options.hpp"

namespace harness::core {

struct CaseSettings {
    bool capture = true;
    std::optional<TimeOptions> time_options;
    ClockSource now = [] { return std::chrono::steady_clock::now(); };
};

// Runs `desc.body` on the calling thread as case number `index` and returns
// what the run loop needs. Never throws a case failure. The case's time runs
// from the start of its body, or from its last call of restart_case_clock.
CompletedCase run_case(std::size_t index, const TestDescriptor& desc, const CaseSettings& settings);

}  // namespace harness::core
