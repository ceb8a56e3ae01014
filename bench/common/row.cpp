/*
 * Formats figures as text and prints a result row as tab-separated fields, flushing each row so
 * that a reader on a pipe gets it at once.
 */
#include "common/row.hpp"

#include <cstdio>

namespace bench {

void emit(const Row& row) {
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", row.benchmark.c_str(), row.ours.c_str(), row.floor.c_str(),
                row.ratio.c_str(), row.goal.c_str(), row.verdict.c_str(), row.rounds.c_str());
    std::fflush(stdout);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string duration(double seconds) {
    // Small values in a unit get two decimals: 0.0000081 gives "8.10 us", 0.0413 gives "41.3 ms".
    if (seconds < 1e-3) return fixed(seconds * 1e6, seconds < 1e-5 ? 2 : 1) + " us";
    if (seconds < 1.0) return fixed(seconds * 1e3, seconds < 1e-2 ? 2 : 1) + " ms";
    return fixed(seconds, 2) + " s";
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace bench
