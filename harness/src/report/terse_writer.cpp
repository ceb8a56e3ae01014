// One character per passing or ignored case, one line per failure.

#include <memory>
#include <string>

#include "harness/internal/report_writer.hpp"
#include "report/colour.hpp"
#include "report/common_lines.hpp"
#include "report/sections.hpp"

namespace harness::report {
namespace {

// Progress marks per line; the count after them ends the line.
constexpr std::size_t line_width = 87;

// Two counters drive the layout: count_ is the number of results shown so far, column_ the number
// of marks on the line still open. A mark raises both, a failure raises count_ and closes the
// line, and a bench changes neither. run_start must come before the results, since it sets the
// total that progress() prints.
class TerseWriter final : public ReportWriter {
public:
    TerseWriter(Sink& out, const WriterSettings& settings) : out_(out), settings_(settings) {}

    void discovered(const TestDescriptor& desc, EntryKind kind) override { out_.write(listing_entry(desc.name, kind)); }

    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override {
        total_ = count;
        out_.write(running_line(count, shuffle_seed));
    }

    void case_started(const TestDescriptor&) override {}

    void case_timeout(const TestDescriptor& desc) override { out_.write(timeout_line(desc.name)); }

    // The run state and the time are not used: progress comes from this writer's own counters.
    void case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration>, std::string_view,
                     const RunState&) override {
        switch (outcome.kind) {
            case Outcome::Kind::ok: mark(".", green); return;
            case Outcome::Kind::ignored: mark("i", yellow); return;
            case Outcome::Kind::bench: bench(desc, outcome); return;
            case Outcome::Kind::failed:
            case Outcome::Kind::failed_with_message:
            case Outcome::Kind::time_failed: failure(desc); return;
        }
    }

    // Sections come first and the summary after them, all through one PiecewiseWrite that is
    // finished before returning. The result is true when no case failed.
    bool run_finish(const RunState& state) override {
        PiecewiseWrite end(out_);
        if (settings_.show_output) section(end, "successes", state.successes);
        if (state.failed != 0) section(end, "failures", state.failures);
        end.append(summary(state, settings_.color));
        // A run of one ignored case also tells why it was ignored. The size check keeps front()
        // off an empty list.
        if (state.total == 1 && state.ignored == 1 && state.ignores.size() == 1) {
            const TestDescriptor& only = *state.ignores.front().desc;
            if (only.ignore_message) {
                end.append("test: " + std::string(only.name) + ", ignore_message: " + only.ignore_message + "\n\n");
            }
        }
        end.finish();
        return state.failed == 0;
    }

private:
    std::string progress() const { return " " + std::to_string(count_) + "/" + std::to_string(total_) + "\n"; }

    // The 87th mark on a line takes the count with it: with 200 cases and no failure so far, "
    // 87/200" follows it and the next mark opens a new line.
    void mark(std::string_view symbol, std::string_view colour) {
        std::string text = paint(symbol, colour, settings_.color);
        ++column_;
        ++count_;
        if (column_ == line_width) {
            text += progress();
            column_ = 0;
        }
        out_.write(text);
    }

    void failure(const TestDescriptor& desc) {
        std::string text;
        // An open line is ended first, so the name starts at the left edge. After 10 marks of 20
        // cases this writes " 10/20", then the failure; at column 0 the count is already out, or
        // there are no marks to count.
        if (column_ != 0) {
            text += progress();
            column_ = 0;
        }
        // Raised after progress() has run, so the count printed above covers only the marks before
        // this failure. The failure itself shows in the next count.
        ++count_;
        text += std::string(desc.name) + " --- " + paint("FAILED", red, settings_.color) + "\n";
        out_.write(text);
    }

    void bench(const TestDescriptor& desc, const Outcome& outcome) {
        std::string text;
        if (settings_.multithreaded) text += "test " + std::string(desc.name) + " ... ";
        text += paint("bench", cyan, settings_.color) + ": " + outcome.text + "\n";
        out_.write(text);
    }

    Sink& out_;
    WriterSettings settings_;
    std::size_t total_ = 0;
    std::size_t count_ = 0;
    std::size_t column_ = 0;
};

}  // namespace
}  // namespace harness::report

namespace harness {

// The writer keeps a reference to `out` but its own copy of the settings, so the sink must outlive
// it.
std::unique_ptr<ReportWriter> make_terse_writer(Sink& out, const WriterSettings& settings) {
    return std::make_unique<report::TerseWriter>(out, settings);
}

}  // namespace harness
