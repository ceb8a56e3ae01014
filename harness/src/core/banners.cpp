/*
 * Sends the banner lines to standard error or into the report's own stream, depending on the
 * format.
 */
#include "core/banners.hpp"

#include "harness/internal/report_formats.hpp"

namespace harness::core {

void write_banners(const Options& options, const std::vector<std::string>& banners, Sink& out) {
    if (report_format(options.format).parseable_stdout) {
        FdSink err(2);
        for (const std::string& line : banners) err.write(line + "\n");
        return;
    }
    bool line_open = options.logfile.has_value();  // the warning has no line end
    for (const std::string& line : banners) {
        // Without a logfile, banners A and B go out as "A" then "\nB", leaving B unended.
        out.write(line_open ? "\n" + line : line);
        line_open = true;
    }
}

}  // namespace harness::core
