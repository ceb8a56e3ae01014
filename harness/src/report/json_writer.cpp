// One JSON object per line, each written at once, for machine readers.

#include <memory>
#include <string>

#include "harness/internal/report_writer.hpp"
#include "report/json_escape.hpp"
#include "report/time_format.hpp"
#include "text/pass_check.hpp"
#include "text/utf8.hpp"

namespace harness::report {
namespace {

// "{ "a": 1, "b": "x" }\n", members in the order they are added. A line
// is written in one piece unless it grows long: a case's output, escaped,
// can take six times its size, so a long text goes out a piece at a time
// instead of being held whole.
class JsonLine {
public:
    // `out`: where a long line goes while it is being made.
    explicit JsonLine(Sink* out = nullptr) : out_(out) {}

    JsonLine& text(std::string_view key, std::string_view value) {
        begin_member(key);
        line_ += '"';
        for (std::size_t at = 0; at < value.size(); at += piece) {
            line_ += json_escape(value.substr(at, piece));
            if (line_.size() >= piece) spill();
        }
        line_ += '"';
        return *this;
    }
    // The text of `bytes` decoded, a piece at a time.
    JsonLine& decoded_text(std::string_view key, std::string_view bytes) {
        begin_member(key);
        line_ += '"';
        std::string piece_text;
        text::PassSteps steps;
        while (!bytes.empty()) {
            const std::string_view part = text::decodable_start(bytes, piece);
            piece_text.clear();
            text::append_decoded(piece_text, part);
            line_ += json_escape(piece_text);
            if (line_.size() >= piece) spill();
            bytes.remove_prefix(part.size());
            steps.went(part.size());
        }
        line_ += '"';
        return *this;
    }
    JsonLine& number(std::string_view key, std::uint64_t value) { return raw(key, std::to_string(value)); }
    JsonLine& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    JsonLine& raw(std::string_view key, std::string_view value) {
        begin_member(key);
        line_.append(value);
        return *this;
    }
    void write_to(Sink& out) {
        line_ += " }\n";
        spill_to(out);
    }

private:
    static constexpr std::size_t piece = std::size_t{64} << 10;

    void begin_member(std::string_view key) {
        line_ += started_ ? ", " : "{ ";
        started_ = true;
        line_.append("\"").append(key).append("\": ");
    }
    void spill() {
        if (out_ != nullptr) spill_to(*out_);
    }
    void spill_to(Sink& out) {
        out.write(line_);
        line_.clear();
    }

    Sink* out_;
    bool started_ = false;
    std::string line_;
};

class JsonWriter final : public ReportWriter {
public:
    JsonWriter(Sink& out, const WriterSettings& settings) : out_(out), settings_(settings) {}

    void discovery_start() override { write(JsonLine().text("type", "suite").text("event", "discovery")); }

    void discovered(const TestDescriptor& desc, EntryKind kind) override {
        // The ignore message is escaped like every other text: left raw, a
        // quotation mark or line feed in it would break the line for readers.
        write(JsonLine()
                  .text("type", kind == EntryKind::benchmark ? "benchmark" : "test")
                  .text("event", "discovered")
                  .text("name", desc.name)
                  .boolean("ignore", desc.ignore)
                  .text("ignore_message", desc.ignore_message ? desc.ignore_message : "")
                  .text("source_path", desc.source_path)
                  .number("start_line", desc.start_line)
                  .number("start_col", desc.start_col)
                  .number("end_line", desc.end_line)
                  .number("end_col", desc.end_col));
    }

    void discovery_finish(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override {
        write(JsonLine()
                  .text("type", "suite")
                  .text("event", "completed")
                  .number("tests", tests)
                  .number("benchmarks", benchmarks)
                  .number("total", tests + benchmarks)
                  .number("ignored", ignored));
    }

    void run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override {
        JsonLine line;
        line.text("type", "suite").text("event", "started").number("test_count", count);
        if (shuffle_seed) line.number("shuffle_seed", *shuffle_seed);
        write(line);
    }

    void case_started(const TestDescriptor& desc) override {
        write(JsonLine().text("type", "test").text("event", "started").text("name", desc.name));
    }

    void case_timeout(const TestDescriptor& desc) override {
        write(JsonLine().text("type", "test").text("event", "timeout").text("name", desc.name));
    }

    void case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time,
                     std::string_view captured, const RunState&) override {
        if (outcome.kind == Outcome::Kind::bench) {
            // A benchmark outcome carries only its summary text, no figures.
            write(JsonLine().text("type", "bench").text("name", desc.name).number("median", 0).number("deviation", 0));
            return;
        }
        JsonLine line(&out_);
        line.text("type", "test").text("name", desc.name).text("event", event_word(outcome));
        if (exec_time) line.raw("exec_time", shortest_seconds(*exec_time));
        const bool show = outcome.kind != Outcome::Kind::ok || settings_.show_output;
        if (!captured.empty() && show) line.decoded_text("stdout", captured);
        switch (outcome.kind) {
            case Outcome::Kind::failed_with_message: line.text("message", outcome.text); break;
            case Outcome::Kind::time_failed: line.text("reason", "time limit exceeded"); break;
            case Outcome::Kind::ignored:
                if (desc.ignore_message) line.text("message", desc.ignore_message);
                break;
            default: break;
        }
        write(line);
    }

    bool run_finish(const RunState& state) override {
        const bool ok = state.failed == 0;
        write(JsonLine()
                  .text("type", "suite")
                  .text("event", ok ? "ok" : "failed")
                  .number("passed", state.passed)
                  .number("failed", state.failed)
                  .number("ignored", state.ignored)
                  .number("measured", state.measured)
                  .number("filtered_out", state.filtered_out)
                  .raw("exec_time", shortest_seconds(state.elapsed)));
        return ok;
    }

    // Each result line carries its output; the end needs only the counts.
    bool reads_kept_output() const override { return false; }

private:
    static std::string_view event_word(const Outcome& outcome) {
        if (outcome.kind == Outcome::Kind::ok) return "ok";
        if (outcome.kind == Outcome::Kind::ignored) return "ignored";
        return "failed";
    }

    void write(JsonLine& line) { line.write_to(out_); }

    Sink& out_;
    WriterSettings settings_;
};

}  // namespace
}  // namespace harness::report

namespace harness {

std::unique_ptr<ReportWriter> make_json_writer(Sink& out, const WriterSettings& settings) {
    return std::make_unique<report::JsonWriter>(out, settings);
}

}  // namespace harness
