// One run of the tool through run_hook_check against the bare spawn it is
// built on: whatever lies between them is the runner's own cost. The bare
// spawn of the tool against that of a program that only reads stdin: the
// tool's own cost.

#include <benchmark/benchmark.h>

#include <string>

#include "common/bare_spawn.hpp"
#include "fixtures/run_hook_check.hpp"
#include "primed_home.hpp"

namespace {

constexpr const char* payload = R"({"session_id":"sess-bench"})";

void run_hook_check_call(benchmark::State& state) {
    const auto& home = bench::primed_home();
    bench::use_tool(ROOK_PATH);
    for (auto _ : state) {
        auto out = fixtures::run_hook_check(home, payload);
        if (!out.status.success()) state.SkipWithError("the tool failed");
        benchmark::DoNotOptimize(out);
    }
}

void bare_spawn_call(benchmark::State& state) {
    const std::string home = bench::primed_home().native();
    const bench::HookCheckEnvironment environment(home, false);
    char hook_check[] = "hook-check";
    char* argv[] = {const_cast<char*>(ROOK_PATH), hook_check, nullptr};
    for (auto _ : state) {
        bench::BareResult result = bench::bare_run(ROOK_PATH, argv, environment.envp(), payload);
        if (result.wait_status != 0) state.SkipWithError("the tool failed");
        benchmark::DoNotOptimize(result);
    }
}

// The same bare spawn of a program that only reads its stdin: what is left
// of bare_spawn_call beyond it is the tool's own start-up and work.
void bare_spawn_stdin_floor(benchmark::State& state) {
    const std::string home = bench::primed_home().native();
    const bench::HookCheckEnvironment environment(home, false);
    char* argv[] = {const_cast<char*>(FLOOR_READ_STDIN_PATH), nullptr};
    for (auto _ : state) {
        bench::BareResult result = bench::bare_run(FLOOR_READ_STDIN_PATH, argv, environment.envp(), payload);
        if (result.wait_status != 0) state.SkipWithError("the floor failed");
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace

BENCHMARK(run_hook_check_call)->Iterations(1)->UseRealTime();
BENCHMARK(bare_spawn_call)->Iterations(1)->UseRealTime();
BENCHMARK(bare_spawn_stdin_floor)->Iterations(1)->UseRealTime();
