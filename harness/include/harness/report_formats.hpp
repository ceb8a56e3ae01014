#pragma once
// The report formats, a row each with what the format asks of the rest of the
// program. The option parser takes the names from here, the entry and the
// listing ask here where their lines go, and make_report_writer builds the
// writer of a row. A new format is a row here, its writer, and its case in
// make_report_writer.

#include <array>
#include <string_view>

#include "harness/options.hpp"

namespace harness {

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
};

inline constexpr std::array report_formats{
    ReportFormat{
        .format = Format::pretty, .name = "pretty", .unstable = false, .parseable_stdout = false, .own_listing = true},
    ReportFormat{
        .format = Format::terse, .name = "terse", .unstable = false, .parseable_stdout = false, .own_listing = true},
    ReportFormat{
        .format = Format::json, .name = "json", .unstable = true, .parseable_stdout = true, .own_listing = true},
    ReportFormat{
        .format = Format::junit, .name = "junit", .unstable = true, .parseable_stdout = true, .own_listing = false},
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
