// The harness over a table of empty cases (10,000 unless SYNTHETIC_CASES asks
// for fewer), so that what it spends per case stands out from what the cases
// do. The table is constant data built by the compiler, as a real program's
// table is: built at run time it would cost page faults the harness is not
// to blame for.

#include <array>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "harness/descriptor.hpp"
#include "harness/entry.hpp"

namespace {

constexpr std::size_t most_cases = 10'000;
constexpr std::size_t name_length = 10;  // "case_" and five digits

void empty_case() {}

using Names = std::array<std::array<char, name_length>, most_cases>;

consteval Names make_names() {
    Names names{};
    for (std::size_t i = 0; i < most_cases; ++i) {
        auto& name = names[i];
        const std::string_view prefix = "case_";
        for (std::size_t k = 0; k < prefix.size(); ++k) name[k] = prefix[k];
        std::size_t number = i;
        for (std::size_t k = name_length; k > prefix.size(); --k, number /= 10)
            name[k - 1] = static_cast<char>('0' + number % 10);
    }
    return names;
}

constexpr Names names = make_names();

consteval std::array<harness::TestDescriptor, most_cases> make_table() {
    std::array<harness::TestDescriptor, most_cases> table{};
    for (std::size_t i = 0; i < most_cases; ++i) {
        table[i].name = std::string_view(names[i].data(), name_length);
        table[i].source_path = "bench/synthetic_table";
        table[i].start_line = 1;
        table[i].start_col = 4;
        table[i].end_line = 1;
        table[i].end_col = 4 + name_length;
        table[i].test_type = harness::TestType::unit;
        table[i].body = empty_case;
    }
    return table;
}

constexpr std::array<harness::TestDescriptor, most_cases> table = make_table();

}  // namespace

int main(int argc, char** argv) {
    const char* count_setting = std::getenv("SYNTHETIC_CASES");
    std::size_t count = count_setting ? std::strtoul(count_setting, nullptr, 10) : most_cases;
    if (count > most_cases) count = most_cases;
    return harness::test_main_static(argc, argv, harness::TestTable(table.data(), count));
}
