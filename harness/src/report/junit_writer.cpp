// The whole run as one JUnit document on one line, written at the end.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/internal/report_writer.hpp"
#include "harness/internal/stored_output.hpp"
#include "report/common_lines.hpp"
#include "report/junit_cdata.hpp"
#include "report/piecewise_write.hpp"
#include "report/time_format.hpp"

namespace harness::report {
namespace {

// One case as kept until run_finish writes the document. The name is an owned copy, so an entry
// does not depend on the descriptor or the captured view staying alive after case_result returns.
struct StoredResult {
    std::string name;
    TestType test_type;
    Outcome outcome;
    Duration time;
    StoredOutput captured;  // only what the document shows
};

struct JunitNames {
    std::string classname;
    std::string name;
};

// Integration tests share the class "integration". A unit test's name is a
// path: its class is everything before the last "::" and its name the last
// part, or the class "unit" when the name has no path. Documentation and
// unknown tests are classed by their kind and keep their whole name.
JunitNames junit_names(std::string_view name, TestType type) {
    switch (type) {
        case TestType::integration: return {"integration", std::string(name)};
        case TestType::unit: {
            // The last separator decides: "a::b::c" gives class "a::b" and name "c". The 2 added
            // to the cut skips the separator itself.
            const std::size_t cut = name.rfind("::");
            if (cut == std::string_view::npos) return {"unit", std::string(name)};
            return {std::string(name.substr(0, cut)), std::string(name.substr(cut + 2))};
        }
        case TestType::documentation: return {"documentation", std::string(name)};
        case TestType::unknown: break;
    }
    return {"unknown", std::string(name)};
}

// Starts with a space so that calls can be chained right after a tag name. Only the value is
// escaped; the name goes in as it is and must already be a valid attribute name.
std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + xml_attribute(value) + "\"";
}

// Collects results while the cases run and writes them out at the end: case_result adds to
// results_, run_finish turns each entry into a testcase element. Case starts and timeout warnings
// leave no trace in the document.
class JunitWriter final : public ReportWriter {
public:
    JunitWriter(Sink& out, const WriterSettings& settings) : out_(out), settings_(settings) {}

    // The XML declaration must be the very first thing in the document, so this has to run before
    // run_finish. No line end follows, since the document stays on one line.
    void run_start(std::size_t, std::optional<std::uint64_t>) override {
        out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }

    void case_started(const TestDescriptor&) override {}
    void case_timeout(const TestDescriptor&) override {}

    void case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time,
                     std::string_view captured, const RunState&) override {
        // A case without a measured time is stored as zero, so the time attribute is present on
        // every element written. Output that will not be shown is dropped here rather than held
        // until the end.
        results_.push_back({std::string(desc.name), desc.test_type, outcome, exec_time.value_or(Duration::zero()),
                            shows_output(outcome) ? StoredOutput(std::string(captured)) : StoredOutput()});
    }

    bool run_finish(const RunState& state) override {
        PiecewiseWrite doc(out_);
        // The totals stand in the opening tag, before any testcase, which is why the document has
        // to wait for the final counts in `state`.
        doc.append("<testsuites><testsuite" + attribute("name", "test") + attribute("package", "test") +
                   attribute("id", "0") + attribute("errors", "0") +
                   attribute("failures", std::to_string(state.failed)) +
                   attribute("tests", std::to_string(state.total)) +
                   attribute("skipped", std::to_string(state.ignored)) + " >");
        for (const StoredResult& result : results_) testcase(doc, result);
        doc.append("<system-out/><system-err/></testsuite></testsuites>\n");
        doc.finish();
        return state.failed == 0;
    }

    // Its own results hold what it shows, in the order they came.
    bool reads_kept_output() const override { return false; }

private:
    // Must agree with testcase: the kinds that give false here are those for which it writes no
    // system-out element. For a passed case the setting decides, for a failed one the output is
    // always kept.
    bool shows_output(const Outcome& outcome) const {
        switch (outcome.kind) {
            case Outcome::Kind::ok: return settings_.show_output;
            case Outcome::Kind::failed:
            case Outcome::Kind::failed_with_message: return true;
            case Outcome::Kind::time_failed:
            case Outcome::Kind::ignored:
            case Outcome::Kind::bench: return false;
        }
        return false;
    }

    // Moves the output through `text` a piece at a time, so the escaped form is never held whole.
    // Empty output gives no element at all.
    static void system_out(PiecewiseWrite& doc, const StoredOutput& captured) {
        if (captured.empty()) return;
        doc.append("<system-out>");
        std::string text;
        // Keeps a reference to `text`, which therefore has to be declared first. The constructor
        // already puts the opening "<![CDATA[" there, and it goes out with the first piece.
        CdataSections sections(text);
        captured.decoded_pieces([&](std::string_view piece) {
            sections.add(piece);
            doc.append(text);
            // Already handed to `doc`; without clearing, the next append would write this piece
            // again.
            text.clear();
        });
        // Needed after the last piece: it releases characters held back as a possible start of
        // "]]>" or "<?" and closes the section, so `text` must be appended once more.
        sections.finish();
        doc.append(text);
        doc.append("</system-out>");
    }

    void testcase(PiecewiseWrite& doc, const StoredResult& result) const {
        const JunitNames names = junit_names(result.name, result.test_type);
        const std::string time = shortest_seconds(result.time);
        const std::string start = "<testcase" + attribute("classname", names.classname) +
                                  attribute("name", names.name) + attribute("time", time);

        switch (result.outcome.kind) {
            case Outcome::Kind::ok:
                // Empty either because the case printed nothing or because shows_output turned it
                // away; both give a self-closing element.
                if (result.captured.empty()) {
                    doc.append(start + "/>");
                    return;
                }
                doc.append(start + ">");
                system_out(doc, result.captured);
                doc.append("</testcase>");
                return;
            case Outcome::Kind::failed:
                doc.append(start + "><failure" + attribute("type", "assert") + "/>");
                system_out(doc, result.captured);
                doc.append("</testcase>");
                return;
            case Outcome::Kind::failed_with_message:
                doc.append(start + "><failure" + attribute("message", result.outcome.text) +
                           attribute("type", "assert") + "/>");
                system_out(doc, result.captured);
                doc.append("</testcase>");
                return;
            case Outcome::Kind::time_failed:
                doc.append(start + "><failure" + attribute("type", "timeout") + "/></testcase>");
                return;
            // An ignored case gets no element of its own and shows up only in the "skipped" count
            // of the suite.
            case Outcome::Kind::ignored: return;
            case Outcome::Kind::bench:
                // The prefix goes before the class that junit_names found: a unit benchmark "a::b"
                // gets class "benchmark::a" and name "b". The outcome's summary text is not
                // written.
                doc.append("<testcase" + attribute("classname", "benchmark::" + names.classname) +
                           attribute("name", names.name) + attribute("time", time) + " />");
                return;
        }
    }

    // Held by reference, so the sink must outlive the writer; the settings are a copy.
    Sink& out_;
    WriterSettings settings_;
    std::vector<StoredResult> results_;
};

}  // namespace
}  // namespace harness::report

namespace harness {

std::unique_ptr<ReportWriter> make_junit_writer(Sink& out, const WriterSettings& settings) {
    return std::make_unique<report::JunitWriter>(out, settings);
}

}  // namespace harness
