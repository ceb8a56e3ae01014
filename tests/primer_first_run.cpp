// End-to-end test of `rook hook-check`: the first-run primer and its sentinel.

#include <array>

#include "harness/descriptor.hpp"
#include "harness/entry.hpp"

namespace {

void first_install_emits_primer_and_writes_sentinel() {}
void no_sentinel_first_install_does_not_require_perch() {}
void primer_body_contains_verbatim_blurb() {}
void rook_echo_commune_guard_skips_emission() {}
void second_invocation_does_not_re_prompt() {}
void sentinel_present_no_emit() {}
void subagent_invocation_skips_primer() {}

constexpr harness::TestDescriptor integration_case(std::string_view name, unsigned line, void (*body)()) {
    return harness::TestDescriptor{
        .name = name,
        .source_path = "tests/primer_first_run",
        .start_line = line,
        .start_col = 4,
        .end_line = line,
        .end_col = 4 + static_cast<unsigned>(name.size()),
        .test_type = harness::TestType::integration,
        .body = body,
    };
}

// Kept in ascending byte order of name: that is the order of a default run.
constexpr std::array<harness::TestDescriptor, 7> TESTS{
    integration_case("first_install_emits_primer_and_writes_sentinel", 156,
                     first_install_emits_primer_and_writes_sentinel),
    integration_case("no_sentinel_first_install_does_not_require_perch", 450,
                     no_sentinel_first_install_does_not_require_perch),
    integration_case("primer_body_contains_verbatim_blurb", 376, primer_body_contains_verbatim_blurb),
    integration_case("rook_echo_commune_guard_skips_emission", 304, rook_echo_commune_guard_skips_emission),
    integration_case("second_invocation_does_not_re_prompt", 258, second_invocation_does_not_re_prompt),
    integration_case("sentinel_present_no_emit", 221, sentinel_present_no_emit),
    integration_case("subagent_invocation_skips_primer", 341, subagent_invocation_skips_primer),
};

}  // namespace

int main(int argc, char** argv) { return harness::test_main_static(argc, argv, TESTS); }
