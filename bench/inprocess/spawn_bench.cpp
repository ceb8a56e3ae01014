// One run of the tool through run_hook_check against the bare spawn it is
// built on: whatever lies between them is the runner's own cost.

#include <benchmark/benchmark.h>

#include <string>

#include "common/bare_spawn.hpp"
#include "fixtures.hpp"
#include "support/hook_check.hpp"

namespace {

constexpr const char* payload = R"({"session_id":"sess-bench"})";

void run_hook_check_call(benchmark::State& state) {
    const auto& home = bench::primed_home();
    bench::use_tool(FAST_ROOK_PATH);
    for (auto _ : state) {
        auto out = support::run_hook_check(home, payload);
        if (!out.status.success()) state.SkipWithError("the tool failed");
        benchmark::DoNotOptimize(out);
    }
}

void bare_spawn_call(benchmark::State& state) {
    const std::string home = bench::primed_home().native();
    std::vector<std::string> set = {"MAV_HOME=" + home, "CLAUDE_PLUGIN_ROOT=" + home, "HOME=" + home,
                                    "USERPROFILE=" + home, "MAV_OVERRIDE_PKG_VERSION=9.9.9", "MAV_TRAMPOLINE_GUARD=1"};
    std::vector<char*> added;
    for (auto& entry : set) added.push_back(entry.data());
    const auto envp = bench::environment_with(
        {"MAV_HOME", "CLAUDE_PLUGIN_ROOT", "HOME", "USERPROFILE", "MAV_OVERRIDE_PKG_VERSION", "MAV_TRAMPOLINE_GUARD",
         "ROOK_ECHO_COMMUNE", "ROOK_SESSION_ID", "ROOK_HANDOFF_CHILD", "ROOK_SKIP_RESUME"},
        added);
    char hook_check[] = "hook-check";
    char* argv[] = {const_cast<char*>(FAST_ROOK_PATH), hook_check, nullptr};
    for (auto _ : state) {
        bench::BareResult result;
        bench::bare_run(FAST_ROOK_PATH, argv, envp.data(), payload, bench::Drain::keep, result);
        if (result.wait_status != 0) state.SkipWithError("the tool failed");
        benchmark::DoNotOptimize(result.out_bytes);
    }
}

}  // namespace

BENCHMARK(run_hook_check_call)->Iterations(1)->UseRealTime();
BENCHMARK(bare_spawn_call)->Iterations(1)->UseRealTime();
