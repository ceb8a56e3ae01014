#pragma once
// One factory per report format; make_report_writer picks among them.

#include <memory>

#include "harness/report_writer.hpp"

namespace harness::report {

std::unique_ptr<ReportWriter> make_pretty_writer(Sink& out, const WriterSettings& settings);
std::unique_ptr<ReportWriter> make_terse_writer(Sink& out, const WriterSettings& settings);
std::unique_ptr<ReportWriter> make_json_writer(Sink& out, const WriterSettings& settings);
std::unique_ptr<ReportWriter> make_junit_writer(Sink& out, const WriterSettings& settings);

}  // namespace harness::report
