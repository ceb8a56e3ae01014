#pragma once
// Whole programs run and timed from outside, the way a user meets them.

#include <string>
#include <vector>

#include "common/stats.hpp"

namespace bench {

struct Command {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // "NAME=value" set over this process's environment
    int exit_code = 0;              // the run must end with this code
};

struct Measured {
    double seconds = 0;   // wall clock from spawn to reaped
    double peak_kib = 0;  // maximum resident set size
    double faults = 0;    // minor page faults
};

// Runs the command with its output thrown away and ends the whole benchmark
// when it does not exit with the command's code (its output is then shown
// once).
Measured run_measured(const Command& command);

struct PairSamples {
    std::vector<Measured> ours;
    std::vector<Measured> floor;
};

// `rounds` rounds of ours and floor, taking turns at going first, after two
// rounds that are not counted.
PairSamples alternate(const Command& ours, const Command& floor, int rounds);

Rounds seconds_of(const PairSamples& samples);
Rounds peak_kib_of(const PairSamples& samples);
Rounds faults_of(const PairSamples& samples);

int scaled_rounds(int rounds);

}  // namespace bench
