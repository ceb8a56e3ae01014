// The harness over a table of empty cases (10,000 unless told otherwise), so
// that what it spends per case stands out from what the cases do.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/descriptor.hpp"
#include "harness/entry.hpp"

namespace {
void empty_case() {}
}  // namespace

int main(int argc, char** argv) {
    const char* count_setting = std::getenv("SYNTHETIC_CASES");
    const std::size_t count = count_setting ? std::strtoul(count_setting, nullptr, 10) : 10'000;
    // Names live as long as the process, as a static table's would.
    static std::vector<std::string> names;
    static std::vector<harness::TestDescriptor> table;
    names.reserve(count);
    table.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string digits = std::to_string(i);
        names.push_back("case_" + std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits);
        table.push_back({.name = names.back(),
                         .source_path = "bench/synthetic_table",
                         .start_line = 1,
                         .start_col = 4,
                         .end_line = 1,
                         .end_col = 4 + static_cast<unsigned>(names.back().size()),
                         .test_type = harness::TestType::unit,
                         .body = empty_case});
    }
    return harness::test_main_static(argc, argv, table);
}
