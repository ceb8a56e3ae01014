/*
 * Builds the text that closes a run from the records and counters gathered in RunState. A section
 * goes out piece by piece through the writer, while the summary comes back as a string for the
 * caller to append.
 */
#include "report/sections.hpp"

#include <algorithm>

#include "report/colour.hpp"
#include "report/time_format.hpp"

namespace harness::report {

// With b having written "x" and a nothing, "failures" gives the heading, a blank line, "---- b
// stdout ----", "x", then the heading again with a before b.
void section(PiecewiseWrite& out, std::string_view title, const std::vector<CaseRecord>& records) {
    const std::string heading = "\n" + std::string(title) + ":\n";
    out.append(heading);
    const bool any_output =
        std::any_of(records.begin(), records.end(), [](const CaseRecord& record) { return !record.captured.empty(); });
    if (any_output) out.append("\n");
    for (const CaseRecord& record : records) {
        if (record.captured.empty()) continue;
        out.append("---- " + std::string(record.desc->name) + " stdout ----\n");
        // Passed on as it is decoded, so a large output is never joined into one string here. A
        // failed read throws OutputError with the heading already appended.
        record.captured.decoded_pieces([&](std::string_view text) { out.append(text); });
        out.append("\n");
    }

    std::vector<std::string_view> names;
    names.reserve(records.size());
    for (const CaseRecord& record : records) names.push_back(record.desc->name);
    std::sort(names.begin(), names.end());  // string_view compares bytes

    out.append(heading);
    for (const std::string_view name : names) out.append("    " + std::string(name) + "\n");
}

// Only `failed` decides the verdict, so a run in which nothing ran is still ok.
std::string summary(const RunState& state, bool colour) {
    const bool ok = state.failed == 0;
    return "\ntest result: " + (ok ? paint("ok", green, colour) : paint("FAILED", red, colour)) + ". " +
           std::to_string(state.passed) + " passed; " + std::to_string(state.failed) + " failed; " +
           std::to_string(state.ignored) + " ignored; " + std::to_string(state.measured) + " measured; " +
           std::to_string(state.filtered_out) + " filtered out; finished in " + fixed_seconds(state.elapsed, 2) +
           "s\n\n";
}

}  // namespace harness::report
