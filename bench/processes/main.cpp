// Whole-program benchmarks: each of our programs against its floor program,
// run alternately from this driver (A B, then B A), one table row per comparison.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/row.hpp"
#include "common/stats.hpp"
#include "instruction_count.hpp"
#include "measured_run.hpp"

namespace {

const std::string tool_variable = std::string("BUILD_EXE_rook=") + ROOK_PATH;

// Temporary homes go on tmpfs when there is one: on this machine's ext4
// (mounted with online discard) each rmdir takes 2 to 8 ms, noise that both
// sides pay and that would bury the differences between them.
std::string tmpfs_or_tmp() { return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

bench::PairSamples full_run_samples(const std::string& tmpdir, int rounds) {
    const std::vector<std::string> env = {tool_variable, "TMPDIR=" + tmpdir};
    return bench::alternate({{PRIMER_FIRST_RUN_PATH}, env}, {{FLOOR_FULL_RUN_PATH}, env}, rounds);
}

void full_run() {
    const int rounds = bench::scaled_rounds(100);
    const std::string tmpdir = tmpfs_or_tmp();
    const auto samples = full_run_samples(tmpdir, rounds);
    const std::string note = std::to_string(rounds) + " rounds AB/BA, TMPDIR=" + tmpdir;

    const auto seconds = bench::seconds_of(samples);
    const double ratio = bench::median_ratio(seconds);
    bench::emit({"full default run, every case", bench::duration(bench::median(seconds.ours)),
                 bench::duration(bench::median(seconds.floor)), bench::fixed(ratio, 3), "<= 1.02",
                 bench::verdict(ratio <= 1.02), note});

    const auto peak = bench::peak_kib_of(samples);
    const double peak_ratio = bench::median(peak.ours) / bench::median(peak.floor);
    bench::emit({"  peak memory of the default run (max RSS)",
                 bench::fixed(bench::median(peak.ours) / 1024, 2) + " MiB",
                 bench::fixed(bench::median(peak.floor) / 1024, 2) + " MiB", bench::fixed(peak_ratio, 3), "<= 1.2",
                 bench::verdict(peak_ratio <= 1.2), note});

    const auto faults = bench::faults_of(samples);
    bench::emit({"  minor page faults of the default run (wait4)", bench::fixed(bench::median(faults.ours), 0),
                 bench::fixed(bench::median(faults.floor), 0),
                 bench::fixed(bench::median(faults.ours) / bench::median(faults.floor), 3), "-", "info",
                 "deterministic"});

    if (tmpdir == "/tmp") return;
    const auto on_disk = bench::seconds_of(full_run_samples("/tmp", rounds));
    bench::emit({"  same run with TMPDIR=/tmp (ext4)", bench::duration(bench::median(on_disk.ours)),
                 bench::duration(bench::median(on_disk.floor)), bench::fixed(bench::median_ratio(on_disk), 3), "-",
                 "info", std::to_string(rounds) + " rounds AB/BA"});
}

// The tool floods both streams with control bytes, the worst case for what
// the program keeps and reports: its peak memory, for information, as the
// default run's is the floor. Every case fails, as the tool's stdout passes
// the cap of what is kept. The JSON report writes each case's output as the
// case ends and escapes each byte to six; the default one shows every failed
// case's output at its end.
void flood() {
    const int rounds = bench::scaled_rounds(3);
    // The peak is the same for any flood past the cap: the short form moves less.
    const std::string mib = std::getenv("BENCH_ROUNDS_SCALE") ? "64" : "1024";
    const std::string tmpdir = tmpfs_or_tmp();
    const std::vector<std::string> env = {std::string("BUILD_EXE_rook=") + FLOOD_TOOL_PATH, "FLOOD_MIB=" + mib,
                                          "PRIMER_HOST_CHECKS=1", "HARNESS_UNSTABLE=1", "TMPDIR=" + tmpdir};
    const bench::Command plain{{PRIMER_FIRST_RUN_PATH}, {tool_variable, "TMPDIR=" + tmpdir}};
    const auto row = [&](const std::string& label, const std::vector<std::string>& args, const std::string& format) {
        std::vector<std::string> command = {PRIMER_FIRST_RUN_PATH};
        command.insert(command.end(), args.begin(), args.end());
        const auto peak = bench::peak_kib_of(bench::alternate({command, env, 101}, plain, rounds));
        const double ours = bench::median(peak.ours) / 1024, floor = bench::median(peak.floor) / 1024;
        bench::emit({label, bench::fixed(ours, 2) + " MiB", bench::fixed(floor, 2) + " MiB",
                     bench::fixed(ours / floor, 3), "<= 256 MiB", "info",
                     std::to_string(rounds) + " rounds AB/BA, " + mib + " MiB of 0x01 per stream, " + format +
                         ", host checks on; floor: the default run"});
    };
    row("peak memory, tool flooding both streams (max RSS)",
        {"-Z", "unstable-options", "--format", "json", "--show-output"}, "--format json --show-output");
    row("  the same in the default (pretty) format", {}, "default format");
}

void start_up(const std::string& label, const char* program, const char* option, const char* floor, bool goal) {
    const int rounds = bench::scaled_rounds(200);
    const auto samples = bench::alternate({{program, option}, {}}, {{floor}, {}}, rounds);
    const auto seconds = bench::seconds_of(samples);
    const double ratio = bench::median_ratio(seconds);
    bench::emit({label, bench::duration(bench::median(seconds.ours)), bench::duration(bench::median(seconds.floor)),
                 bench::fixed(ratio, 3), goal ? "<= 1.15" : "-", goal ? bench::verdict(ratio <= 1.15) : "info",
                 std::to_string(rounds) + " rounds AB/BA"});
    const auto faults = bench::faults_of(samples);
    bench::emit({"  minor page faults", bench::fixed(bench::median(faults.ours), 0),
                 bench::fixed(bench::median(faults.floor), 0),
                 bench::fixed(bench::median(faults.ours) / bench::median(faults.floor), 3), "-", "info",
                 "deterministic"});
    const auto ours = bench::instructions_of({{program, option}, {}});
    const auto floor_count = bench::instructions_of({{floor}, {}});
    if (ours && floor_count)
        bench::emit({"  instructions (callgrind)", std::to_string(*ours), std::to_string(*floor_count),
                     bench::fixed(static_cast<double>(*ours) / static_cast<double>(*floor_count), 3), "-", "info",
                     "deterministic"});
}

void start_up() {
    for (const char* option : {"--list", "--help"})
        start_up(std::string("primer_first_run ") + option + " vs an empty main built alike", PRIMER_FIRST_RUN_PATH,
                 option, FLOOR_EMPTY_MAIN_PATH, true);
    // Not what the build makes: the same pair linked dynamically, and the
    // program so linked against the empty main as built, which is what the
    // static link saves.
    start_up("  variant linked dynamically: --list vs an empty main linked alike", PRIMER_FIRST_RUN_DYNAMIC_PATH,
             "--list", FLOOR_EMPTY_MAIN_DYNAMIC_PATH, false);
    start_up("  variant linked dynamically: --list vs the empty main as built", PRIMER_FIRST_RUN_DYNAMIC_PATH, "--list",
             FLOOR_EMPTY_MAIN_PATH, false);
    // The same static link without dropping and ordering the sections, which
    // is what keeps the start-up code on few pages.
    for (const char* option : {"--list", "--help"})
        start_up(std::string("  variant with its sections unordered: ") + option + " vs the empty main as built",
                 PRIMER_FIRST_RUN_UNORDERED_PATH, option, FLOOR_EMPTY_MAIN_PATH, false);
}

}  // namespace

// With no arguments every comparison runs; otherwise those named
// (full, start-up, flood), in the order given.
int main(int argc, char** argv) {
    const std::map<std::string, void (*)()> comparisons = {{"full", full_run},
                                                           {"start-up", start_up},
                                                           {"flood", flood}};
    std::vector<std::string> chosen(argv + 1, argv + argc);
    if (chosen.empty()) chosen = {"full", "start-up", "flood"};
    for (const auto& name : chosen) {
        const auto found = comparisons.find(name);
        if (found == comparisons.end()) {
            std::fprintf(stderr, "bench_processes: unknown comparison %s\n", name.c_str());
            return 2;
        }
        found->second();
    }
    return 0;
}
