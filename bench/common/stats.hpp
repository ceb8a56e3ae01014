#pragma once
// Figures from interleaved rounds. Absolute times here drift by up to 1.6x
// between batches while a ratio taken within one round holds to a few
// percent, so every comparison is made round by round and then summarised by
// the median.

#include <vector>

namespace bench {

double median(std::vector<double> values);

// Samples of two programs or functions taken alternately: ours[i] and
// floor[i] come from round i.
struct Rounds {
    std::vector<double> ours;
    std::vector<double> floor;
};

// Median over the rounds of ours[i] / floor[i].
double median_ratio(const Rounds& rounds);

}  // namespace bench
