#include "core/case_runner.hpp"

#include <exception>
#include <memory>
#include <string>

#include "core/failure_report.hpp"
#include "core/interruption.hpp"
#include "core/thread_context.hpp"
#include "harness/failure.hpp"
#include "text/pass_check.hpp"

namespace harness::core {
namespace {

// Between the steps of a long pass over a text (text/pass_check.hpp): once
// the program is stopping, the case ends there instead of finishing a check
// whose verdict nobody will report.
void end_case_if_stopping() {
    if (stop_requested()) fail("the program is stopping: the case ended in the middle of a check");
}

// Runs the body; returns the failure message, or nothing when it returned.
std::optional<std::string> call_body(void (*body)()) {
    try {
        body();
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure.message;
    } catch (const std::exception& error) {
        // Not a failed check but an escaped error: report it like one, without
        // a location the harness could know.
        write_failure_report("<unknown>", error.what(), 0);
        return std::string(error.what());
    } catch (...) {
        write_failure_report("<unknown>", "a non-standard exception escaped the test", 0);
        return std::string("a non-standard exception escaped the test");
    }
}

Outcome classify(const TestDescriptor& desc, const std::optional<std::string>& failure) {
    switch (desc.should_panic) {
        case ShouldPanic::no: return failure ? Outcome::failed() : Outcome::ok();
        case ShouldPanic::yes: return failure ? Outcome::ok() : Outcome::failed_with("test did not fail as expected");
        case ShouldPanic::yes_with_message: {
            if (!failure) return Outcome::failed_with("test did not fail as expected");
            const std::string expected = desc.expected_panic ? desc.expected_panic : "";
            if (failure->find(expected) != std::string::npos) return Outcome::ok();
            return Outcome::failed_with("failure message did not contain the expected text\n  failure message: \"" +
                                        *failure + "\"\n  expected text: \"" + expected + "\"");
        }
    }
    return Outcome::failed();
}

}  // namespace

CompletedCase run_case(std::size_t index, const TestDescriptor& desc, const CaseSettings& settings) {
    ThreadContext& context = this_thread();
    const auto capture = settings.capture ? std::make_shared<CaptureBuffer>() : nullptr;
    context.capture = capture.get();

    CaseClock clock(settings.now);
    context.clock = &clock;
    const text::PassCheck stop_check(end_case_if_stopping);
    const std::optional<std::string> failure = call_body(desc.body);
    context.clock = nullptr;
    std::optional<Duration> exec_time;
    if (settings.time_options) exec_time = clock.elapsed();

    context.capture = nullptr;  // capture ends here
    CompletedCase completed{index, classify(desc, failure), exec_time, capture ? capture->take() : std::string()};
    if (completed.outcome.kind == Outcome::Kind::ok && settings.time_options && settings.time_options->enforce &&
        *exec_time >= settings.time_options->threshold(desc.test_type).critical)
        completed.outcome = Outcome::time_failed();
    return completed;
}

}  // namespace harness::core
