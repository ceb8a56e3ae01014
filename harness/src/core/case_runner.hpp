#pragma once
// Runs one case body with capture and failure handling and classifies the result.

#include <cstddef>
#include <optional>

#include "core/completed_case.hpp"
#include "harness/descriptor.hpp"
#include "harness/options.hpp"

namespace harness::core {

struct CaseSettings {
    bool capture = true;
    std::optional<TimeOptions> time_options;
};

// Runs `desc.body` on the calling thread as case number `index` and returns
// what the run loop needs. Never throws a case failure.
CompletedCase run_case(std::size_t index, const TestDescriptor& desc, const CaseSettings& settings);

}  // namespace harness::core
