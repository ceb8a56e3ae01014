#include "harness/report_writer.hpp"
#include "report/writers.hpp"

namespace harness {

std::unique_ptr<ReportWriter> make_report_writer(Format format, Sink& out, const WriterSettings& settings) {
    switch (format) {
        case Format::terse: return report::make_terse_writer(out, settings);
        case Format::json: return report::make_json_writer(out, settings);
        case Format::junit: return report::make_junit_writer(out, settings);
        case Format::pretty: break;
    }
    return report::make_pretty_writer(out, settings);
}

}  // namespace harness
