/*
 * Sends each selected case to the report writers as it is found and closes with the totals.
 */
#include "core/listing.hpp"

#include <memory>

#include "harness/internal/report_formats.hpp"
#include "harness/internal/report_writer.hpp"
#include "harness/internal/selection.hpp"

namespace harness::core {

void list_cases(const Options& options, TestTable table, Sink& out) {
    // A format without a listing of its own falls back to pretty.
    const Format format = report_format(options.format).own_listing ? options.format : Format::pretty;
    const auto writer = make_report_writers(format, out, WriterSettings{}, options.logfile);

    writer->discovery_start();
    std::size_t tests = 0, ignored = 0;
    for (const TestDescriptor& desc : select_cases(table, options)) {
        writer->discovered(desc, EntryKind::test);
        ++tests;
        // An ignored case counts in both totals: three cases with one ignored finish as 3, 0, 1.
        if (desc.ignore) ++ignored;
    }
    writer->discovery_finish(tests, 0, ignored);
}

}  // namespace harness::core
