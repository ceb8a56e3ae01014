#pragma once
// One line of the benchmark table. Every program of the suite prints its
// lines as "ROW" + tab-separated fields on stdout; bench/run_benchmarks collects them
// into one table.

#include <string>

namespace bench {

struct Row {
    std::string benchmark;
    std::string ours;
    std::string floor;
    std::string ratio;
    std::string goal;
    std::string verdict;  // "met", "MISSED", or "info" for figures without a goal
    std::string rounds;
};

void emit(const Row& row);

std::string fixed(double value, int decimals);
// Seconds in the unit that suits them: "812 us", "41.3 ms", "2.41 s".
std::string duration(double seconds);
std::string verdict(bool met);

}  // namespace bench
