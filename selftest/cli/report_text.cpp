/*
 * Builds the expected report from case names, counts and messages. The pieces bring their own line
 * ends and blank lines, so a test joins header, result lines, failure sections and summary by
 * plain concatenation. Marks such as ID, L:C and Ts match only output that went through the
 * placeholder step.
 */
#include "report_text.hpp"

#include <algorithm>
#include <iterator>

#include "fake_rook_script.hpp"

namespace cli_test {

std::string stale_wording_message() {
    return "additionalContext must contain literal `/list-agents`; got: " +
           fake_rook::first_run_context("stale_wording", "9.9.9");
}

// The match is case-sensitive, and an empty text selects every case.
std::vector<std::string> containing(const std::string& text) {
    std::vector<std::string> names;
    std::ranges::copy_if(all, std::back_inserter(names),
                         [&](const std::string& name) { return name.find(text) != std::string::npos; });
    return names;
}

// Compares whole names, unlike the substring match above; a name that is not in the list leaves
// nothing out.
std::vector<std::string> all_but(const std::vector<std::string>& left_out) {
    std::vector<std::string> names;
    std::ranges::copy_if(all, std::back_inserter(names),
                         [&](const std::string& name) { return std::ranges::find(left_out, name) == left_out.end(); });
    return names;
}

std::string running(std::size_t count, std::optional<std::uint64_t> seed) {
    // Only a count of one is singular; zero gives "running 0 tests".
    std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) line += " (shuffle seed: " + std::to_string(*seed) + ")";
    return line + "\n";
}

std::string result_lines(const std::vector<std::string>& names, const std::string& word) {
    std::string out;
    for (const auto& name : names) out += "test " + name + " ... " + word + "\n";
    return out;
}

std::string summary(const std::string& word, Counts c) {
    return "\ntest result: " + word + ". " + std::to_string(c.passed) + " passed; " + std::to_string(c.failed) +
           " failed; " + std::to_string(c.ignored) + " ignored; 0 measured; " + std::to_string(c.filtered_out) +
           " filtered out; finished in Ts\n\n";
}

// Only failures decide the word: a run in which nothing passed and nothing failed still says "ok".
std::string summary(Counts counts) { return summary(counts.failed ? "FAILED" : "ok", counts); }

std::string failure_report(const std::string& name, const std::string& message, bool first) {
    return "\nthread '" + name + "' (ID) panicked at tests/primer_first_run.cpp:L:C:\n" + message + "\n" +
           (first ? backtrace_note : "");
}

// Output blocks keep the order of the entries, while the closing names are sorted. An entry with
// empty output gets no block but is still named: a single entry P without output gives the title,
// an empty line, the title again and "    P".
std::string section(const std::string& title, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string block;
    std::vector<std::string> names;
    for (const auto& [name, output] : entries) {
        if (!output.empty()) block += "---- " + name + " stdout ----\n" + output + "\n";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string out = "\n" + title + ":\n" + (block.empty() ? "" : "\n" + block) + "\n" + title + ":\n";
    for (const auto& name : names) out += "    " + name + "\n";
    return out;
}

}  // namespace cli_test
