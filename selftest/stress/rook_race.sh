#!/usr/bin/env bash
# 64 reference-rook hook-checks released at once on one home, STRESS_ROUNDS
# times (default 50) while busy processes load every processor: each round
# must show exactly one primer and leave exactly one complete sentinel, on a
# fresh home and on one holding an older version's record. The rounds are
# rook's own race test, repeated; this script adds the load, the repetition
# and the checks that nothing is left behind.
#
#   selftest/stress/rook_race.sh [BUILD]

source "$(dirname "$0")/lib.sh"
require_built "$ROOK_SELFTEST"

rounds=${STRESS_ROUNDS:-50}
race_test='Homes/SimultaneousHookChecks.ShowExactlyOnePrimerAndLeaveOneCompleteRecord'
temp=$SCRATCH/tmp
mark="$$-race-$RANDOM"
mkdir -p "$temp"

start_load
started=$SECONDS
status=0
(cd "$SCRATCH" && exec env TMPDIR="$temp" STRESS_RUN_ID="$mark" "$ROOK_SELFTEST" \
    --gtest_filter="$race_test/*" --gtest_repeat="$rounds" >"$SCRATCH/report" 2>&1) || status=$?
stop_load

bad=0
# A renamed test would match nothing and pass; count the passes instead.
passed=$(grep -c "^\[       OK \] $race_test/" "$SCRATCH/report" || true)
failed=$(grep -c "^\[  FAILED  \] $race_test/" "$SCRATCH/report" || true)
if [[ $status != 0 || $passed != $((2 * rounds)) ]]; then
    problem "race rounds: exit status $status, $passed of $((2 * rounds)) passed, $failed failed; report in $SCRATCH/report"
    bad=1
fi
leftovers=$(marked_processes "$mark")
if [[ -n $leftovers ]]; then problem "processes left behind: $(echo $leftovers)"; bad=1; fi
if [[ -n $(ls -A "$temp") ]]; then problem "left in TMPDIR: $(ls -A "$temp")"; bad=1; fi

say "rook_race: $rounds rounds x 2 homes x 64 simultaneous hook-checks in $((SECONDS - started)) s:" \
    "$passed rounds with exactly one primer and one complete sentinel, $failed failed"
((bad == 0))
