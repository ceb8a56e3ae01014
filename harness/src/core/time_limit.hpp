/*
 * Maps a kind of test to its threshold in the time options; the unknown kind gets a fixed
 * threshold that the options cannot change.
 */
#pragma once

#include "harness/descriptor.hpp"
#include "harness/options.hpp"

namespace harness::detail {

inline TimeThreshold threshold_for(TestType type, const TimeOptions& options) {
    switch (type) {
        case TestType::unit: return options.unit;
        case TestType::integration: return options.integration;
        case TestType::documentation: return options.documentation;
        case TestType::unknown: break;
    }
    return unknown_kind_threshold;
}

}  // namespace harness::detail
