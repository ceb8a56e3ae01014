#include "core/listing.hpp"

#include <memory>

#include "harness/log_file.hpp"
#include "harness/report_formats.hpp"
#include "harness/report_writer.hpp"
#include "harness/selection.hpp"

namespace harness::core {

void list_cases(const Options& options, TestTable table, Sink& out) {
    std::unique_ptr<LogFile> log;
    if (options.logfile) log = std::make_unique<LogFile>(*options.logfile);
    const Format format = report_format(options.format).own_listing ? options.format : Format::pretty;
    const auto writer = make_report_writer(format, out, WriterSettings{});

    writer->discovery_start();
    std::size_t tests = 0, ignored = 0;
    for (const TestDescriptor& desc : select_cases(table, options)) {
        writer->discovered(desc, EntryKind::test);
        if (log) log->listed(EntryKind::test, desc.name);
        ++tests;
        if (desc.ignore) ++ignored;
    }
    writer->discovery_finish(tests, 0, ignored);
}

}  // namespace harness::core
