#include "stand_in_modes.hpp"

#include <regex>

#include "case_names.hpp"
#include "fake_rook_script.hpp"
#include "harness/failure.hpp"
#include "report_placeholders.hpp"

namespace selftest {
namespace {

const std::vector<std::string>& cases = case_names;


// The version here must agree with the 9.9.9 written out in the expected messages below; changing
// one alone makes the comparisons fail.
std::string context(const std::string& mode) { return fake_rook::first_run_context(mode, "9.9.9"); }
const std::string good_envelope = fake_rook::envelope_line(context("good"));
const std::string pretty_envelope = fake_rook::first_run_envelope("pretty_envelope", context("good"));
// A raw string, so the backslashes and outer quotes are part of the text: the record as a failure
// message shows it, escaped. It has no trailing \n, which is what tells it from the rewritten
// record in "rewrites_sentinel".
const std::string seeded = R"("{\"version\":\"9.9.9\"}")";

// Exit statuses of a tool that failed before the cases could look at anything.
std::map<std::string, std::string> status_failures(const std::string& status, const std::string& stdout_text) {
    std::map<std::string, std::string> failures;
    // Fills in the common message for all cases first; the next two statements then adjust entries
    // that already exist.
    for (const auto& name : cases) failures[name] = "exit non-zero: " + status;
    // Appends to the common message. For "exit_1" it becomes "exit non-zero:
    // ExitStatus(ExitStatus(1)) stderr= stdout=", and for "crash" it ends in "stdout=half".
    failures[F] += " stderr= stdout=" + stdout_text;
    // Replaces the common message instead of extending it, so this case's text doesn't mention the
    // status.
    failures[S] = "assertion failed: out1.status.success()";
    return failures;
}

// Both cases fail with the same description behind different prefixes. With "a directory", the
// first reads "guard must skip sentinel write (RHW-05); sentinel: a directory".
StandInMode left_at_sentinel(const std::string& mode, const std::string& description, bool posix_only = false) {
    return {mode,
            {{E, "guard must skip sentinel write (RHW-05); sentinel: " + description},
             {A, "subagent path must skip sentinel write; sentinel: " + description}},
            posix_only};
}

}  // namespace

std::string test_name(const StandInMode& mode) {
    return std::regex_replace(mode.name, std::regex("sentinel"), "record");
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StandInMode.
void PrintTo(const StandInMode& mode, std::ostream* out) { *out << test_name(mode); }

std::vector<StandInMode> stand_in_modes(const std::string& crash_status) {
    return {
        {"good", {}},
        // Faults that break no promise of the contract.
        {"stderr_primer", {}},
        {"log_lines", {}},
        {"quiet_envelope", {}},
        {"same_bytes_rewrite", {}},
        {"bad_byte_in_primer", {}},
        // One broken promise each.
        {"exit_1", status_failures("ExitStatus(ExitStatus(1))", "")},
        {"crash", status_failures(crash_status, "half")},
        {"silent",
         {{F, "expected PreToolUse additionalContext envelope; stdout= stderr=rook: nothing to do\n"},
          {N, "perch-less first install MUST still emit the primer; stdout="},
          {V, "expected PreToolUse envelope; stdout="},
          {S, "first invocation must emit primer; got: "}}},
        {"pretty_envelope",
         {{F, "expected PreToolUse additionalContext envelope; stdout=" + pretty_envelope + " stderr="},
          {N, "perch-less first install MUST still emit the primer; stdout=" + pretty_envelope},
          {V, "expected PreToolUse envelope; stdout=" + pretty_envelope}}},
        {"wrapped",
         {{F, "primer must NOT be wrapped in <rook_messages>; got: " + context("wrapped")},
          {N, "primer must NOT be wrapped in <rook_messages>; got: " + context("wrapped")}}},
        {"message_element", {{N, "primer must NOT be wrapped in <rook_message>; got: " + context("message_element")}}},
        {"priority", {{N, "primer must NOT carry priority classification; got: " + context("priority")}}},
        {"system_banner",
         {{F, "primer must NOT contain [ROOK SYSTEM] banner; got: " + context("system_banner")},
          {N, "primer must NOT contain [ROOK SYSTEM] banner; got: " + context("system_banner")}}},
        {"highest_banner",
         {{N, "primer must NOT contain [ROOK SYSTEM - HIGHEST PRIORITY] banner; got: " + context("highest_banner")}}},
        {"stale_wording",
         {{V, "additionalContext must contain literal `/list-agents`; got: " + context("stale_wording")}}},
        {"unquoted_labels", {{V, "additionalContext must contain \"Yes\" label; got: " + context("unquoted_labels")}}},
        {"bare_version",
         {{V, "additionalContext must contain <version>9.9.9</version>; got: " + context("bare_version")}}},
        {"no_sentinel",
         {{F, "sentinel must be written at emit time (RHW-03 / T-rhw-05)"},
          {N, "sentinel must be written on perch-less first install"},
          {S, "second invocation must NOT re-prompt; got: " + good_envelope}}},
        {"wrong_version",
         {{F, R"(sentinel must contain override version; got: {"version":"1.0.0"})"},
          {N, R"(sentinel must contain override version; got: {"version":"1.0.0"})"},
          {S, R"(sentinel must contain override version; got: {"version":"1.0.0"})"}}},
        {"ignores_subagent", {{A, "subagent must NOT see primer (RHW-06); got: \xEF\xBF\xBD\n" + good_envelope}}},
        {"subagent_writes_sentinel", {{A, "subagent path must skip sentinel write; sentinel: Some(" + seeded + ")"}}},
        {"ignores_echo_guard", {{E, "ROOK_ECHO_COMMUNE subprocess must NOT see primer; got: " + good_envelope}}},
        {"echo_writes_sentinel",
         {{E, R"(guard must skip sentinel write (RHW-05); sentinel: Some("{\"version\":\"9.9.9\"}\n"))"}}},
        {"rewrites_sentinel",
         {{P, "assertion `left == right` failed: sentinel must be unchanged\n  left: " + seeded +
                  "\n right: " + R"("{\"version\":\"9.9.9\"}\n")"}}},
        {"deletes_sentinel", {{P, harness::missing_value_message()}, {S, "sentinel must exist after first emit"}}},
        {"locks_a_directory", {}},
        // Whatever a run that must not record a primer leaves at the sentinel
        // path fails it, described when it is not a text.
        left_at_sentinel("leaves_bad_byte", "a file that is not valid UTF-8 (20 bytes)"),
        left_at_sentinel("leaves_directory", "a directory"),
        left_at_sentinel("leaves_fifo", "a FIFO (named pipe)", true),
        left_at_sentinel("leaves_zero_link", "a symbolic link (not followed)", true),
    };
}

std::string expected_report(const StandInMode& mode) {
    std::string out = "\nrunning " + std::to_string(cases.size()) + " tests\n";
    for (const auto& name : cases)
        out += "test " + name + " ... " + (mode.failures.count(name) ? "FAILED" : "ok") + "\n";
    if (!mode.failures.empty()) {
        out += "\nfailures:\n\n";
        bool first = true;
        // Walks the cases in list order, so the failure details follow the order of the result
        // lines above.
        for (const auto& name : cases) {
            const auto failure = mode.failures.find(name);
            if (failure == mode.failures.end()) continue;
            out += "---- " + name + " stdout ----\n\nthread '" + name +
                   "' (ID) panicked at tests/primer_first_run.cpp:L:C:\n" + failure->second + "\n";
            // The note follows only the first failure printed. The flag is cleared after a printed
            // failure, not after a passing case, which the continue above skips.
            if (first) out += selftest::backtrace_note;
            first = false;
            out += "\n";
        }
        out += "\nfailures:\n";
        // Walks the map instead, so these names come out sorted, whatever the order of the
        // details.
        for (const auto& [name, message] : mode.failures) out += "    " + name + "\n";
    }
    // Counts map entries, so each key must be a name from the case list, or the passed count would
    // be wrong. The four entries of "silent" give 4 failed and the list's size less 4 passed.
    const std::size_t failed = mode.failures.size();
    out += "\ntest result: " + std::string(failed ? "FAILED" : "ok") + ". " + std::to_string(cases.size() - failed) +
           " passed; " + std::to_string(failed) + " failed; 0 ignored; 0 measured; 0 filtered out; finished in Ts\n\n";
    return out;
}

}  // namespace selftest
