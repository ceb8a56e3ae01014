#!/usr/bin/env bash
# The program against tools that fail in the ways real tools do: killed by a
# signal from outside, crashing, never reading stdin, writing a flood to both
# streams. Each fault runs STRESS_ROUNDS times (default 3), the flood
# STRESS_FLOOD_ROUNDS times (default 1); every run must give exactly the
# verdict the tool deserves and leave nothing behind. STRESS_FLOOD_MIB sets
# the flood per stream (default 1024). A flood that passes the cap of what is
# kept of stdout (16 MiB) stops each tool run there, and its case fails,
# naming the cap.
#
#   selftest/stress/tool_faults.sh [BUILD]

source "$(dirname "$0")/lib.sh"
require_built "$PROGRAM" "$ROOK" "$FAULT_TOOL" "$ENV_AT_EXIT"

rounds=${STRESS_ROUNDS:-3}
flood_mib=${STRESS_FLOOD_MIB:-1024}

# died_of SIGNAL STDOUT: every case fails at its exit-status check; the
# first quotes both streams too, and the second run's case words it its own way.
died_of() {
    local status="exit non-zero: ExitStatus(ExitStatus(signal: $1))" name
    for name in "${CASES[@]}"; do
        case $name in
            first_install_*) printf '%s\n' "$name=$status stderr= stdout=$2" ;;
            second_invocation_*) printf '%s\n' "$name=assertion failed: out1.status.success()" ;;
            *) printf '%s\n' "$name=$status" ;;
        esac
    done
}
mapfile -t killed_verdict < <(died_of "9 (SIGKILL)" waiting)
mapfile -t crash_verdict < <(died_of "11 (SIGSEGV)" half)
# Past 16 MiB of flood every case fails at the cap; at exactly 16 MiB only
# the runs whose answer comes after the flood pass it (silent runs add nothing).
flood_verdict=()
for name in "${CASES[@]}"; do
    case $name in
        rook_echo_commune_* | sentinel_present_* | subagent_*) ((flood_mib > 16)) || continue ;;
        *) ((flood_mib >= 16)) || continue ;;
    esac
    flood_verdict+=("$name=rook hook-check wrote more than 16 MiB to stdout, the most that is kept of a stream")
done

wrong=0
for fault in killed crash no_stdin flood; do
    runs=$rounds
    case $fault in
        killed) verdict=("${killed_verdict[@]}") ;;
        crash) verdict=("${crash_verdict[@]}") ;;
        no_stdin) verdict=("subagent_invocation_skips_primer=subagent must NOT see primer (RHW-06); got: ") ;;
        flood) verdict=("${flood_verdict[@]}") runs=${STRESS_FLOOD_ROUNDS:-1} ;;
    esac
    started=$SECONDS
    failures=0
    for ((round = 1; round <= runs; round++)); do
        ok=1
        run_program "$FAULT_TOOL" STRESS_FAULT=$fault STRESS_FLOOD_MIB="$flood_mib" -- || ok=0
        check_verdict "${verdict[@]}" || ok=0
        ((ok)) || failures=$((failures + 1))
    done
    detail=""
    [[ $fault != flood ]] || detail=" ($flood_mib MiB per stream per tool run)"
    say "tool_faults: $fault$detail: $runs runs in $((SECONDS - started)) s, $failures wrong or left something behind"
    wrong=$((wrong + failures))
done
((wrong == 0))
