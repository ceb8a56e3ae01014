// Runs the in-process benchmarks in strict alternation, one benchmark at a
// time through Google Benchmark (ours, its floor, its floor, ours, ...), and
// prints one table row per comparison.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/row.hpp"
#include "common/stats.hpp"

namespace {

// Keeps the wall-clock time per iteration of the last run of each benchmark
// instead of printing it.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            if (run.error_occurred) {
                std::fprintf(stderr, "bench_inprocess: %s: %s\n", run.benchmark_name().c_str(),
                             run.error_message.c_str());
                std::exit(1);
            }
            last[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
    std::map<std::string, double> last;
};

double rounds_scale() {
    const char* setting = std::getenv("BENCH_ROUNDS_SCALE");
    return setting ? std::atof(setting) : 1.0;
}

int scaled(int rounds) { return std::max(3, static_cast<int>(std::lround(rounds * rounds_scale()))); }

// Samples per benchmark, taken in turn round after round. One round before
// them warms caches and builds the inputs and is not counted.
std::map<std::string, std::vector<double>> alternate(const std::vector<std::string>& names, int rounds) {
    Collector collector;
    std::map<std::string, std::vector<double>> samples;
    std::vector<std::string> order = names;
    for (int round = -1; round < rounds; ++round) {
        // Each round runs them in the opposite order of the one before, so
        // that going first or last favours none of them.
        std::reverse(order.begin(), order.end());
        for (const auto& name : order) {
            if (benchmark::RunSpecifiedBenchmarks(&collector, "^" + name + "(/|$)") != 1) {
                std::fprintf(stderr, "bench_inprocess: no benchmark named %s\n", name.c_str());
                std::exit(1);
            }
            if (round >= 0) samples[name].push_back(collector.last.at(name));
        }
    }
    return samples;
}

std::string throughput(double bytes, double seconds) { return bench::fixed(bytes / seconds / 1e9, 2) + " GB/s"; }

void compare_runner_with_bare_spawn() {
    const int rounds = scaled(200);
    auto samples = alternate({"run_hook_check_call", "bare_spawn_call"}, rounds);
    const bench::Rounds paired{samples["run_hook_check_call"], samples["bare_spawn_call"]};
    const double ratio = bench::median_ratio(paired);
    bench::emit({"one run_hook_check call vs one bare spawn with three pipes (rook, primed home)",
                 bench::duration(bench::median(paired.ours)), bench::duration(bench::median(paired.floor)),
                 bench::fixed(ratio, 3), "<= 1.05", bench::verdict(ratio <= 1.05),
                 std::to_string(rounds) + " rounds AB/BA"});
}

void compare_tool_with_stdin_floor() {
    const int rounds = scaled(200);
    auto samples = alternate({"bare_spawn_call", "bare_spawn_stdin_floor"}, rounds);
    const bench::Rounds paired{samples["bare_spawn_call"], samples["bare_spawn_stdin_floor"]};
    bench::emit({"rook hook-check (static, primed home) vs a static C program that only reads stdin, bare spawns",
                 bench::duration(bench::median(paired.ours)), bench::duration(bench::median(paired.floor)),
                 bench::fixed(bench::median_ratio(paired), 3), "-", "info", std::to_string(rounds) + " rounds AB/BA"});
}

void compare_envelope_reader_with_scan() {
    const int rounds = scaled(30);
    auto samples = alternate({"extract_additional_context_log", "scan_floor"}, rounds);
    const bench::Rounds paired{samples["extract_additional_context_log"], samples["scan_floor"]};
    const double bytes = 200e6;
    const double ours_rate = bytes / bench::median(paired.ours) / 1e9;
    const double ratio = 1.0 / bench::median_ratio(paired);
    bench::emit({"extract_additional_context, 200 MB of JSON log lines, envelope last: throughput vs memchr line split",
                 throughput(bytes, bench::median(paired.ours)), throughput(bytes, bench::median(paired.floor)),
                 bench::fixed(ratio, 3), ">= 1 GB/s and >= 0.10", bench::verdict(ours_rate >= 1.0 && ratio >= 0.10),
                 std::to_string(rounds) + " rounds AB/BA"});
}

}  // namespace

// With no arguments every comparison runs; otherwise those named
// (spawn, tool, scan), in the order given.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::map<std::string, void (*)()> comparisons = {
        {"spawn", compare_runner_with_bare_spawn},
        {"tool", compare_tool_with_stdin_floor},
        {"scan", compare_envelope_reader_with_scan},
    };
    std::vector<std::string> chosen(argv + 1, argv + argc);
    if (chosen.empty()) chosen = {"spawn", "tool", "scan"};
    for (const auto& name : chosen) {
        const auto found = comparisons.find(name);
        if (found == comparisons.end()) {
            std::fprintf(stderr, "bench_inprocess: unknown comparison %s\n", name.c_str());
            return 2;
        }
        found->second();
    }
    return 0;
}
