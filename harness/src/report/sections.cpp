#include "report/sections.hpp"

#include <algorithm>

#include "report/colour.hpp"
#include "report/time_format.hpp"
#include "text/utf8.hpp"

namespace harness::report {

std::string section(std::string_view title, const std::vector<CaseRecord>& records) {
    const std::string heading = "\n" + std::string(title) + ":\n";
    std::string block;
    for (const CaseRecord& record : records) {
        if (record.captured.empty()) continue;
        block += "---- " + std::string(record.desc->name) + " stdout ----\n";
        block += text::decode_lossy(record.captured);
        block += "\n";
    }

    std::vector<std::string_view> names;
    names.reserve(records.size());
    for (const CaseRecord& record : records) names.push_back(record.desc->name);
    std::sort(names.begin(), names.end());  // string_view compares bytes

    std::string out = heading;
    if (!block.empty()) out += "\n" + block;
    out += heading;
    for (const std::string_view name : names) out += "    " + std::string(name) + "\n";
    return out;
}

std::string summary(const RunState& state, bool colour) {
    const bool ok = state.failed == 0;
    return "\ntest result: " + (ok ? paint("ok", green, colour) : paint("FAILED", red, colour)) + ". " +
           std::to_string(state.passed) + " passed; " + std::to_string(state.failed) + " failed; " +
           std::to_string(state.ignored) + " ignored; " + std::to_string(state.measured) + " measured; " +
           std::to_string(state.filtered_out) + " filtered out; finished in " + fixed_seconds(state.elapsed, 2) +
           "s\n\n";
}

}  // namespace harness::report
