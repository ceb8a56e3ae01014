#pragma once
// The report formats, a row each: its name, what it asks of the rest of the
// program, and its writer. The option parser and the help screen take the
// names from here, the entry and the listing ask here where their lines go,
// and make_report_writer builds the writer of a row. A new format is a value
// of Format, its factory and a row here, and its writer in a file of its own.

#include <array>
#include <memory>
#include <string_view>

namespace harness {

enum class Format { pretty, terse, json, junit };

class ReportWriter;
class Sink;
struct WriterSettings;

using MakeWriter = std::unique_ptr<ReportWriter> (*)(Sink& out, const WriterSettings& settings);

std::unique_ptr<ReportWriter> make_pretty_writer(Sink& out, const WriterSettings& settings);
std::unique_ptr<ReportWriter> make_terse_writer(Sink& out, const WriterSettings& settings);
std::unique_ptr<ReportWriter> make_json_writer(Sink& out, const WriterSettings& settings);
std::unique_ptr<ReportWriter> make_junit_writer(Sink& out, const WriterSettings& settings);

struct ReportFormat {
    Format format;
    std::string_view name;  // the value of --format
    bool unstable;          // accepted only with -Z unstable-options
    // Standard output must parse as a whole, so a warning or banner would
    // break it: those go to standard error.
    bool parseable_stdout;
    // Whether the format lists the cases itself; a listing asked for in a
    // format that does not is written in the pretty one.
    bool own_listing;
    std::string_view help;  // its line of the help screen, after "name = "
    MakeWriter make;
};

inline constexpr std::array report_formats{
    ReportFormat{.format = Format::pretty,
                 .name = "pretty",
                 .unstable = false,
                 .parseable_stdout = false,
                 .own_listing = true,
                 .help = "Print verbose output",
                 .make = make_pretty_writer},
    ReportFormat{.format = Format::terse,
                 .name = "terse",
                 .unstable = false,
                 .parseable_stdout = false,
                 .own_listing = true,
                 .help = "Display one character per test",
                 .make = make_terse_writer},
    ReportFormat{.format = Format::json,
                 .name = "json",
                 .unstable = true,
                 .parseable_stdout = true,
                 .own_listing = true,
                 .help = "Output a json document",
                 .make = make_json_writer},
    ReportFormat{.format = Format::junit,
                 .name = "junit",
                 .unstable = true,
                 .parseable_stdout = true,
                 .own_listing = false,
                 .help = "Output a JUnit document",
                 .make = make_junit_writer},
};

// Every Format has exactly one row, at the index of its value.
constexpr bool report_formats_in_order() {
    for (std::size_t i = 0; i < report_formats.size(); ++i)
        if (static_cast<std::size_t>(report_formats[i].format) != i) return false;
    return true;
}
static_assert(report_formats_in_order(), "report_formats holds one row per Format, in the enum's order");

constexpr const ReportFormat& report_format(Format format) { return report_formats[static_cast<std::size_t>(format)]; }

}  // namespace harness
