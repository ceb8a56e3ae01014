/*
 * Builds the text lines that reports have in common and returns them as strings or views, leaving
 * the writing to the caller. The singular is used for exactly 1, so a count of 0 reads "0 tests".
 */
#include "report/common_lines.hpp"

namespace harness::report {
namespace {

std::string plural(std::size_t n, std::string_view word) {
    std::string out = std::to_string(n) + " " + std::string(word);
    if (n != 1) out += "s";
    return out;
}

}  // namespace

std::string running_line(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
    std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (shuffle_seed) line += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
    return line + "\n";
}

std::string timeout_line(std::string_view name) {
    // The run loop warns once, after a fixed 60 seconds; the figure is not a setting.
    return "test " + std::string(name) + " has been running for over 60 seconds\n";
}

std::string_view entry_kind_word(EntryKind kind) { return kind == EntryKind::benchmark ? "benchmark" : "test"; }

std::string listing_entry(std::string_view name, EntryKind kind) {
    return std::string(name) + ": " + std::string(entry_kind_word(kind)) + "\n";
}

std::string listing_counts(std::size_t tests, std::size_t benchmarks) {
    // The leading line feed sets the counts apart from the entries above, so it is left out when
    // nothing was listed: 1 and 2 give "\n1 test, 2 benchmarks\n", 0 and 0 give "0 tests, 0
    // benchmarks\n".
    std::string out = tests + benchmarks > 0 ? "\n" : "";
    return out + plural(tests, "test") + ", " + plural(benchmarks, "benchmark") + "\n";
}

}  // namespace harness::report
