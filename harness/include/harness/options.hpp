/*
 * Holds the settings as plain values for case selection, the run and the reports. Options carries
 * an optional TimeOptions, whose presence alone makes run_case measure time; threshold then gives
 * the limits for a case's test type, and enforce decides whether the critical one can fail it.
 */
#pragma once
// The options record a command line turns into. Defaults are those of a run
// started without arguments.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/descriptor.hpp"

namespace harness {

enum class RunIgnored { no, yes, only };
enum class ColorMode { automatic, always, never };
// The values index report_formats, so their order must match its rows; a static_assert there
// checks it.
enum class Format { pretty, terse, json, junit };

struct TimeThreshold {
    std::chrono::milliseconds warn;
    // Reaching this limit is already too long: run_case compares with >=, so under enforce a
    // passing unit case of exactly 100 ms at the default limits becomes a time failure.
    std::chrono::milliseconds critical;
};

// Thresholds for a test kind the harness does not know.
inline constexpr TimeThreshold unknown_kind_threshold{std::chrono::milliseconds(60'000),
                                                      std::chrono::milliseconds(120'000)};

struct TimeOptions {
    bool enforce = false;  // --ensure-time
    TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold documentation{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

    TimeThreshold threshold(TestType type) const {
        switch (type) {
            case TestType::unit: return unit;
            case TestType::integration: return integration;
            case TestType::documentation: return documentation;
            // Breaks out to the fallback return, so such a case gets 60 s and 120 s.
            case TestType::unknown: break;
        }
        return unknown_kind_threshold;
    }
};

struct Options {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    RunIgnored run_ignored = RunIgnored::no;
    bool run_tests = true;
    bool bench = false;
    std::optional<std::string> logfile;
    bool nocapture = false;
    ColorMode color = ColorMode::automatic;
    Format format = Format::pretty;
    bool show_output = false;
    std::optional<std::size_t> test_threads;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    bool fail_fast = false;
    bool exclude_should_panic = false;
    bool force_run_in_process = false;
    std::optional<TimeOptions> time_options;  // set by --report-time / --ensure-time
};

}  // namespace harness
