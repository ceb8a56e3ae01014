#!/usr/bin/env bash
# The program, run STRESS_RUNS times (default 500) in a row while busy
# processes keep every processor loaded, must give the verdict the tool
# deserves every time and leave nothing behind. Every fifth run uses a tool
# that breaks one promise, so a harness that merely passes everything under
# load is caught too. Runs vary the case-thread count (1 to 4) and the
# shuffle seed; a wrong verdict names the run's arguments.
#
#   selftest/stress/repeat_under_load.sh [BUILD]

source "$(dirname "$0")/lib.sh"
require_built "$PROGRAM" "$ROOK" "$FAULT_TOOL" "$ENV_AT_EXIT"

runs=${STRESS_RUNS:-500}
wrong=0
left_behind=0
broken_tool_runs=0
start_load
say "repeat_under_load: $runs runs with $(nproc) busy processes"
started=$SECONDS
for ((i = 1; i <= runs; i++)); do
    args=(-Z unstable-options --test-threads $((1 + i % 4)) --shuffle-seed "$RANDOM$RANDOM")
    clean=1 right=1
    if ((i % 5 == 0)); then
        broken_tool_runs=$((broken_tool_runs + 1))
        run_program "$FAULT_TOOL" STRESS_FAULT=no_stdin HARNESS_UNSTABLE=1 -- "${args[@]}" || clean=0
        check_verdict "subagent_invocation_skips_primer=subagent must NOT see primer (RHW-06); got: " || right=0
    else
        run_program "$ROOK" HARNESS_UNSTABLE=1 -- "${args[@]}" || clean=0
        check_verdict || right=0
    fi
    ((clean)) || left_behind=$((left_behind + 1))
    ((right)) || wrong=$((wrong + 1))
    ((clean && right)) || say "  run $i (${args[*]}) went wrong" >&2
done
stop_load
say "repeat_under_load: $runs runs ($broken_tool_runs against a broken tool) in $((SECONDS - started)) s:" \
    "$wrong wrong verdicts, $left_behind left something behind"
((wrong == 0 && left_behind == 0))
