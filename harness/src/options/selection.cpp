/*
 * Picks the cases to run from the test table, in table order, and returns them as copies. A case
 * must pass the name filters, the skip list, the should-panic exclusion and the ignored-only mode.
 */
#include "harness/internal/selection.hpp"

#include <algorithm>
#include <string_view>

namespace harness {

namespace {

bool matches(std::string_view name, std::string_view filter, bool exact) {
    // In substring mode an empty filter matches every name; in exact mode it matches only an empty
    // name.
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
    return std::any_of(filters.begin(), filters.end(),
                       [&](const std::string& filter) { return matches(name, filter, exact); });
}

bool kept(const TestDescriptor& test, const Options& options) {
    if (!options.filters.empty() && !matches_any(test.name, options.filters, options.exact)) return false;
    if (matches_any(test.name, options.skip, options.exact)) return false;
    if (options.exclude_should_panic && test.should_panic != ShouldPanic::no) return false;
    if (options.run_ignored == RunIgnored::only && !test.ignore) return false;
    return true;
}

}  // namespace

std::vector<TestDescriptor> select_cases(TestTable table, const Options& options) {
    std::vector<TestDescriptor> selected;
    for (const TestDescriptor& test : table) {
        if (!kept(test, options)) continue;
        selected.push_back(test);
        // Clears the mark on the copy once ignored cases were asked for; the table entry keeps its
        // own.
        if (options.run_ignored != RunIgnored::no) selected.back().ignore = false;
    }
    return selected;
}

}  // namespace harness
