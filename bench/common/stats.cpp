/*
 * Reduces paired samples to one figure: a ratio for each round first, then the median of those
 * ratios.
 */
#include "common/stats.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bench {

double median(std::vector<double> values) {
    // No samples give NaN, not an error.
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // An even count averages the middle pair: 1, 2, 4, 9 gives 3.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

namespace {

template <typename Combine>
std::vector<double> per_round(const Rounds& rounds, Combine combine) {
    if (rounds.ours.size() != rounds.floor.size()) throw std::logic_error("rounds of unequal length");
    std::vector<double> out;
    for (std::size_t i = 0; i < rounds.ours.size(); ++i) out.push_back(combine(rounds.ours[i], rounds.floor[i]));
    return out;
}

}  // namespace

double median_ratio(const Rounds& rounds) {
    return median(per_round(rounds, [](double ours, double floor) { return ours / floor; }));
}

}  // namespace bench
