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
#include "harness/internal/report_formats.hpp"

namespace harness {

enum class RunIgnored { no, yes, only };
enum class ColorMode { automatic, always, never };
// What a failure report shows after its message: a note on how to get a
// backtrace (once per process), a backtrace without the harness's own
// frames, or every frame with its address.
enum class Backtrace { off, short_form, full };

inline constexpr std::size_t default_case_stack_size = std::size_t{2} * 1024 * 1024;

struct TimeThreshold {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;

    bool operator==(const TimeThreshold&) const = default;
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
            case TestType::unknown: break;
        }
        return unknown_kind_threshold;
    }

    bool operator==(const TimeOptions&) const = default;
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
    std::optional<std::size_t> test_threads;  // --test-threads, else the setting
    // A bad thread-count setting: a run, and only a run, fails with this
    // message when it starts.
    std::optional<std::string> test_threads_failure;
    std::size_t case_stack_size = default_case_stack_size;
    Backtrace backtrace = Backtrace::off;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    bool fail_fast = false;
    bool exclude_should_panic = false;
    bool force_run_in_process = false;
    std::optional<TimeOptions> time_options;  // set by --report-time / --ensure-time

    // Every field, so that a field added here is compared without a word more.
    bool operator==(const Options&) const = default;
};

}  // namespace harness
