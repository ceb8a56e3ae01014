#pragma once
// What one case yields, and the counters and lists of one run: the run loop
// counts each result, the report writers read the counts.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "harness/descriptor.hpp"
#include "harness/internal/stored_output.hpp"

namespace harness {

using Duration = std::chrono::nanoseconds;

struct Outcome {
    enum class Kind { ok, failed, failed_with_message, ignored, bench, time_failed };
    Kind kind = Kind::ok;
    std::string text;  // the message of failed_with_message, the summary of bench

    static Outcome ok() { return {Kind::ok, {}}; }
    static Outcome failed() { return {Kind::failed, {}}; }
    static Outcome failed_with(std::string message) { return {Kind::failed_with_message, std::move(message)}; }
    static Outcome ignored() { return {Kind::ignored, {}}; }
    static Outcome time_failed() { return {Kind::time_failed, {}}; }
    bool is_failure() const {
        return kind == Kind::failed || kind == Kind::failed_with_message || kind == Kind::time_failed;
    }
};

struct CaseRecord {
    const TestDescriptor* desc;
    StoredOutput captured;  // raw bytes the case wrote while captured
};

struct RunState {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    Duration elapsed{};
    std::vector<CaseRecord> failures;
    std::vector<CaseRecord> successes;
    std::vector<CaseRecord> ignores;
    std::vector<CaseRecord> time_failures;

    // Counts one result and files the case's output under it; a failure's
    // message is noted at the end of its output.
    void count(const TestDescriptor& desc, const Outcome& outcome, std::string captured) {
        switch (outcome.kind) {
            case Outcome::Kind::ok:
                ++passed;
                successes.push_back({&desc, StoredOutput(std::move(captured))});
                break;
            case Outcome::Kind::failed:
                ++failed;
                failures.push_back({&desc, StoredOutput(std::move(captured))});
                break;
            case Outcome::Kind::failed_with_message:
                ++failed;
                captured += "note: " + outcome.text;
                failures.push_back({&desc, StoredOutput(std::move(captured))});
                break;
            case Outcome::Kind::ignored:
                ++ignored;
                ignores.push_back({&desc, StoredOutput(std::move(captured))});
                break;
            case Outcome::Kind::bench: ++measured; break;
            case Outcome::Kind::time_failed:
                ++failed;
                time_failures.push_back({&desc, StoredOutput(std::move(captured))});
                break;
        }
    }
};

}  // namespace harness
