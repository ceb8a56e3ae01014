#pragma once
// The program's cases, each name written here and nowhere else in the
// self-tests. It is no copy of the program's table: a listing test checks the
// two against each other, so that a case dropped, renamed or added on one
// side alone fails. Counts in expected reports derive from case_names.
//
// Scripts read the names from this file: each stays on a line of its own as
// `inline const std::string X = "name";`, X a capital letter.

#include <string>
#include <vector>

namespace selftest {

// One letter each, as expected reports spell the cases.
inline const std::string F = "first_install_emits_primer_and_writes_sentinel";
inline const std::string N = "no_sentinel_first_install_does_not_require_perch";
inline const std::string V = "primer_body_contains_verbatim_blurb";
inline const std::string E = "rook_echo_commune_guard_skips_emission";
inline const std::string S = "second_invocation_does_not_re_prompt";
inline const std::string P = "sentinel_present_no_emit";
inline const std::string A = "subagent_invocation_skips_primer";

// In the order of a default run, which is ascending byte order.
inline const std::vector<std::string> case_names = {F, N, V, E, S, P, A};

}  // namespace selftest
