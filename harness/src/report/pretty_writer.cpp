// The default report: one line per case, then the sections and the summary.

#include <memory>
#include <string>

#include "harness/internal/report_writer.hpp"
#include "report/colour.hpp"
#include "report/common_lines.hpp"
#include "report/sections.hpp"
#include "report/time_format.hpp"

namespace harness::report {
namespace {

// Writes each case's line as the run goes and the sections and summary in run_finish. A case's
// line is made by two events that share the work according to `multithreaded`: serially
// case_started writes "test a ... " and case_result completes it with "ok\n"; in parallel
// case_result writes it all.
class PrettyWriter final : public ReportWriter {
public:
    PrettyWriter(Sink& out, const WriterSettings& settings) : out_(out), settings_(settings) {}

    void discovery_start() override {}

    void discovered(const TestDescriptor& desc, EntryKind kind) override { out_.write(listing_entry(desc.name, kind)); }

    void discovery_finish(std::size_t tests, std::size_t benchmarks, std::size_t) override {
        out_.write(listing_counts(tests, benchmarks));
    }

    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override {
        out_.write(running_line(count, shuffle_seed));
    }

    void case_started(const TestDescriptor& desc) override {
        // Serially the name goes out before the case runs, so a case that
        // hangs shows which one it is. In parallel, lines from cases that
        // finish in another order would tear this one apart.
        if (!settings_.multithreaded) out_.write(result_prefix(desc));
    }

    void case_timeout(const TestDescriptor& desc) override { out_.write(timeout_line(desc.name)); }

    void case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time,
                     std::string_view, const RunState&) override {
        // The counterpart of the test in case_started: both read the same setting, so the name
        // goes out exactly once per case. Changing only one of them would print it twice or not at
        // all.
        std::string line = settings_.multithreaded ? result_prefix(desc) : std::string();
        line += outcome_word(desc, outcome);
        if (exec_time) line += time_text(desc, *exec_time);
        line += "\n";
        // Written in one call, so in parallel mode a case's line reaches the sink whole.
        out_.write(line);
    }

    bool run_finish(const RunState& state) override {
        PiecewiseWrite end(out_);
        // This section depends on the setting alone and is requested even when the list is empty,
        // while the two failure sections below are left out when they have no entries.
        if (settings_.show_output) section(end, "successes", state.successes);
        if (state.failed != 0) {
            if (!state.failures.empty()) section(end, "failures", state.failures);
            if (!state.time_failures.empty()) section(end, "failures (time limit exceeded)", state.time_failures);
        }
        // The summary comes last, below sections that may be long, and finish() must follow it, or
        // text still pending in `end` would never reach the sink.
        end.append(summary(state, settings_.color));
        end.finish();
        return state.failed == 0;
    }

private:
    // Ends in a space and no line feed, because the result word continues the same line.
    static std::string result_prefix(const TestDescriptor& desc) { return "test " + std::string(desc.name) + " ... "; }

    std::string outcome_word(const TestDescriptor& desc, const Outcome& outcome) const {
        const bool on = settings_.color;
        switch (outcome.kind) {
            case Outcome::Kind::ok: return paint("ok", green, on);
            case Outcome::Kind::failed:
            case Outcome::Kind::failed_with_message: return paint("FAILED", red, on);
            case Outcome::Kind::time_failed: return paint("FAILED (time limit exceeded)", red, on);
            case Outcome::Kind::ignored:
                if (desc.ignore_message) return paint("ignored, " + std::string(desc.ignore_message), yellow, on);
                return paint("ignored", yellow, on);
            // Only the word is coloured; the figures after the colon stay plain.
            case Outcome::Kind::bench: return paint("bench", cyan, on) + ": " + outcome.text;
        }
        return {};
    }

    std::string time_text(const TestDescriptor& desc, Duration time) const {
        // Options that were not set fall back to their defaults, so a threshold for the colour
        // exists even then. The threshold depends on the test type, which is why the descriptor is
        // passed in.
        const TimeOptions options = settings_.time_options.value_or(TimeOptions{});
        // The leading space separates the time from the result word, which ends without one.
        const std::string text = " <" + fixed_seconds(time, 3) + "s>";
        return paint(text, time_colour(time, options.threshold(desc.test_type)), settings_.color);
    }

    // Not owned: the sink must stay alive until run_finish has returned.
    Sink& out_;
    WriterSettings settings_;
};

}  // namespace
}  // namespace harness::report

namespace harness {

std::unique_ptr<ReportWriter> make_pretty_writer(Sink& out, const WriterSettings& settings) {
    return std::make_unique<report::PrettyWriter>(out, settings);
}

}  // namespace harness
