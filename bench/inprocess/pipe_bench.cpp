// Throughput of run_hook_check when the tool writes a flood to both output
// streams at once, against a parent that only drains the two pipes, and
// against one that drains them and keeps the bytes as cheaply as memory
// allows. FLOOD_BYTES_PER_STREAM sets the size (bench/run passes it on).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "common/bare_spawn.hpp"
#include "fixtures.hpp"
#include "support/hook_check.hpp"

extern char** environ;

namespace {

std::size_t bytes_per_stream() {
    const char* setting = std::getenv("FLOOD_BYTES_PER_STREAM");
    return setting ? std::strtoull(setting, nullptr, 10) : 0;
}

void record(benchmark::State& state, long faults_before) {
    state.SetBytesProcessed(static_cast<std::int64_t>(2 * bytes_per_stream() * state.iterations()));
    state.counters["faults"] = static_cast<double>(bench::minor_faults() - faults_before);
}

void run_hook_check_flood(benchmark::State& state) {
    const auto& home = bench::primed_home();
    bench::use_tool(FLOOD_PATH);
    const long faults = bench::minor_faults();
    for (auto _ : state) {
        auto out = support::run_hook_check(home, "{}");
        if (!out.status.success() || out.stdout_bytes.size() != bytes_per_stream() ||
            out.stderr_bytes.size() != bytes_per_stream())
            state.SkipWithError("the flood did not arrive whole");
        benchmark::DoNotOptimize(out);
    }
    record(state, faults);
}

void pipe_floor(benchmark::State& state, bench::Drain drain) {
    char* argv[] = {const_cast<char*>(FLOOD_PATH), nullptr};
    const long faults = bench::minor_faults();
    for (auto _ : state) {
        bench::BareResult result;
        bench::bare_run(FLOOD_PATH, argv, environ, "{}", drain, result);
        if (result.wait_status != 0 || result.out_bytes != bytes_per_stream() || result.err_bytes != bytes_per_stream())
            state.SkipWithError("the flood did not arrive whole");
        benchmark::DoNotOptimize(result.out_bytes);
    }
    record(state, faults);
}

void pipe_floor_draining(benchmark::State& state) { pipe_floor(state, bench::Drain::discard); }
void pipe_floor_keeping(benchmark::State& state) { pipe_floor(state, bench::Drain::keep); }

}  // namespace

BENCHMARK(run_hook_check_flood)->Iterations(1)->UseRealTime();
BENCHMARK(pipe_floor_draining)->Iterations(1)->UseRealTime();
BENCHMARK(pipe_floor_keeping)->Iterations(1)->UseRealTime();
