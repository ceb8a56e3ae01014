// The whole run as one JUnit document on one line, written at the end.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/internal/report_writer.hpp"
#include "report/common_lines.hpp"
#include "report/junit_cdata.hpp"
#include "report/time_format.hpp"

namespace harness::report {
namespace {

struct StoredResult {
    std::string name;
    TestType test_type;
    Outcome outcome;
    Duration time;
    std::string captured;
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
            const std::size_t cut = name.rfind("::");
            if (cut == std::string_view::npos) return {"unit", std::string(name)};
            return {std::string(name.substr(0, cut)), std::string(name.substr(cut + 2))};
        }
        case TestType::documentation: return {"documentation", std::string(name)};
        case TestType::unknown: break;
    }
    return {"unknown", std::string(name)};
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + xml_attribute(value) + "\"";
}

class JunitWriter final : public ReportWriter {
public:
    JunitWriter(Sink& out, const WriterSettings& settings) : out_(out), settings_(settings) {}

    void run_start(std::size_t, std::optional<std::uint64_t>) override {
        out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }

    void case_started(const TestDescriptor&) override {}
    void case_timeout(const TestDescriptor&) override {}

    void case_result(const TestDescriptor& desc, const Outcome& outcome, std::optional<Duration> exec_time,
                     std::string_view captured, const RunState&) override {
        results_.push_back({std::string(desc.name), desc.test_type, outcome, exec_time.value_or(Duration::zero()),
                            std::string(captured)});
    }

    bool run_finish(const RunState& state) override {
        std::string doc = "<testsuites><testsuite" + attribute("name", "test") + attribute("package", "test") +
                          attribute("id", "0") + attribute("errors", "0") +
                          attribute("failures", std::to_string(state.failed)) +
                          attribute("tests", std::to_string(state.total)) +
                          attribute("skipped", std::to_string(state.ignored)) + " >";
        for (const StoredResult& result : results_) doc += testcase(result);
        doc += "<system-out/><system-err/></testsuite></testsuites>\n";
        out_.write(doc);
        return state.failed == 0;
    }

private:
    std::string testcase(const StoredResult& result) const {
        const JunitNames names = junit_names(result.name, result.test_type);
        const std::string time = shortest_seconds(result.time);
        std::string start = "<testcase" + attribute("classname", names.classname) + attribute("name", names.name) +
                            attribute("time", time);
        const std::string out =
            result.captured.empty() ? std::string() : "<system-out>" + junit_cdata(result.captured) + "</system-out>";

        switch (result.outcome.kind) {
            case Outcome::Kind::ok:
                if (out.empty() || !settings_.show_output) return start + "/>";
                return start + ">" + out + "</testcase>";
            case Outcome::Kind::failed:
                return start + "><failure" + attribute("type", "assert") + "/>" + out + "</testcase>";
            case Outcome::Kind::failed_with_message:
                return start + "><failure" + attribute("message", result.outcome.text) + attribute("type", "assert") +
                       "/>" + out + "</testcase>";
            case Outcome::Kind::time_failed:
                return start + "><failure" + attribute("type", "timeout") + "/></testcase>";
            case Outcome::Kind::ignored: return {};
            case Outcome::Kind::bench:
                return "<testcase" + attribute("classname", "benchmark::" + names.classname) +
                       attribute("name", names.name) + attribute("time", time) + " />";
        }
        return {};
    }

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
