#pragma once
// Pieces of the expected report, written as the program must print them, with
// the marks that `selftest::with_placeholders` puts in place of what varies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "case_names.hpp"
#include "report_placeholders.hpp"

namespace cli_test {

using selftest::A;
using selftest::E;
using selftest::F;
using selftest::N;
using selftest::P;
using selftest::S;
using selftest::V;
// Every case, in the order of a default run; counts derive from its size.
inline const std::vector<std::string>& all = selftest::case_names;
// The cases that a run of exactly one filters out.
inline const std::size_t all_but_one = all.size() - 1;
// The cases whose name holds `text`, as a filter selects them, and every case
// but `left_out`, both in the order of a default run: what a filter or a skip
// selects follows the case list.
std::vector<std::string> containing(const std::string& text);
std::vector<std::string> all_but(const std::vector<std::string>& left_out);

// What the first case reports when the stand-in tool writes no sentinel.
inline const std::string no_sentinel_message = "sentinel must be written at emit time (RHW-03 / T-rhw-05)";
// What the verbatim-blurb case reports against the tool's stale wording.
std::string stale_wording_message();

// What `--logfile` prints first: with no line end of its own before a run's
// text report, as a line of its own on stderr otherwise.
inline const std::string logfile_warning = "warning: `--logfile` is deprecated";

using selftest::backtrace_note;

// "\nrunning N tests\n", with the shuffle seed when there is one.
std::string running(std::size_t count, std::optional<std::uint64_t> seed = std::nullopt);

// "test NAME ... WORD\n" for each name.
std::string result_lines(const std::vector<std::string>& names, const std::string& word);

struct Counts {
    std::size_t passed = 0, failed = 0, ignored = 0, filtered_out = 0;
};
// The summary with its surrounding empty lines; `word` may carry colour.
std::string summary(const std::string& word, Counts counts);
std::string summary(Counts counts);  // "ok" or "FAILED" by the failed count

// The failure report a case's check leaves in its output; the first one in the
// process carries the backtrace note.
std::string failure_report(const std::string& name, const std::string& message, bool first);

// A report section: title, the captured output of each entry that has any,
// the title again and the names in byte order.
std::string section(const std::string& title, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace cli_test
