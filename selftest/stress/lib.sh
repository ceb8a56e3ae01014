# Shared by the stress scripts; sourced, not run. The scripts take the build
# folder as their only argument (default: build/ at the top of the repository).
#
# Every program run gets a fresh working directory and a fresh TMPDIR, an
# environment holding nothing but what this file puts there, and afterwards
# must have left nothing: no file in either directory, no process carrying the
# run's mark, and the three variables that the cases change exactly as the
# program got them (read from its memory as it exits, by env_at_exit).

set -euo pipefail
ulimit -c 0  # a crashing tool must not leave a core file behind

STRESS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=$(cd "${1:-$STRESS_DIR/../../build}" && pwd)
PROGRAM=$BUILD/primer_first_run
ROOK=$BUILD/rook
FAULT_TOOL=$BUILD/selftest/stress/stress_fault_tool
KILL_AFTER=$BUILD/selftest/stress/stress_kill_after
ENV_AT_EXIT=$BUILD/selftest/stress/stress_env_at_exit
ROOK_SELFTEST=$BUILD/selftest/rook/rook_test

# The program's cases as the self-tests list them, in byte order.
mapfile -t CASES < <(sed -n 's/^inline const std::string [A-Z] = "\([^"]*\)";$/\1/p' \
                         "$STRESS_DIR/../common/case_names.hpp" | LC_ALL=C sort)
((${#CASES[@]})) || { printf 'no case names in %s\n' "$STRESS_DIR/../common/case_names.hpp" >&2; exit 2; }

# What the program starts with; env_at_exit must report exactly this at its
# exit. One variable set (with a space), one unset, one empty.
MARKER_HOME="/nonexistent/stress marker home"
EXPECTED_ENV_REPORT="MAV_HOME=$MARKER_HOME
CLAUDE_PLUGIN_ROOT unset
MAV_OVERRIDE_PKG_VERSION="

LOAD_PIDS=()
SCRATCH=""
KEEP_SCRATCH=0

say() { printf '%s\n' "$*"; }
# Any problem keeps the scratch folder, with the reports in it, for a look.
problem() { printf 'PROBLEM: %s\n' "$*" >&2; KEEP_SCRATCH=1; }

require_built() {
    local file
    for file in "$@"; do
        [[ -e $file ]] || { say "missing $file; build first: cmake --build $BUILD" >&2; exit 2; }
    done
}

stop_load() {
    local pid
    for pid in "${LOAD_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${LOAD_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    LOAD_PIDS=()
}

cleanup() {
    stop_load
    [[ -z $SCRATCH ]] && return
    if ((KEEP_SCRATCH)); then say "kept $SCRATCH for inspection" >&2; else rm -rf "$SCRATCH"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/stress.XXXXXX")

# One busy process per processor, until stop_load or the script's end.
start_load() {
    local i
    for ((i = 0; i < $(nproc); i++)); do
        sh -c 'while :; do :; done' &
        LOAD_PIDS+=("$!")
    done
}

# Processes that carry the mark of run $1 (inherited through the environment).
marked_processes() {
    local entry
    for entry in $(grep -slzx "STRESS_RUN_ID=$1" /proc/[0-9]*/environ); do
        entry=${entry#/proc/}
        printf '%s\n' "${entry%/environ}"
    done
}

RUN_COUNT=0
ENVIRON_ADDRESS=""

# Where the program keeps its environment, for env_at_exit; looked up once.
find_environ() {
    [[ -z $ENVIRON_ADDRESS ]] || return 0
    ENVIRON_ADDRESS=$(nm "$PROGRAM" | awk '$3 == "__environ" { print $1; exit }')
    [[ -n $ENVIRON_ADDRESS ]] || { say "no __environ symbol in $PROGRAM (stripped?)" >&2; exit 2; }
}

# run_program TOOL [NAME=VALUE...] -- [ARGS...]
# Runs the program against TOOL in a fresh, empty environment and sets
# RUN_DIR, RUN_STATUS, RUN_OUT (stdout file) and RUN_ERR (stderr file).
# With STRESS_FAULT=killed, tools that record their pid in RUN_DIR/pids are
# killed as they appear.
# Returns 1 (after saying why) when the run left anything behind.
run_program() {
    local tool=$1
    shift
    local assignments=()
    while [[ $1 != -- ]]; do assignments+=("$1"); shift; done
    shift

    RUN_COUNT=$((RUN_COUNT + 1))
    RUN_DIR=$SCRATCH/run$RUN_COUNT
    RUN_OUT=$RUN_DIR/out
    RUN_ERR=$RUN_DIR/err
    local work=$RUN_DIR/cwd temp=$RUN_DIR/tmp pids=$RUN_DIR/pids report=$RUN_DIR/env-report
    local mark="$$-$RUN_COUNT-$RANDOM"
    mkdir -p "$work" "$temp" "$pids"

    local pid
    find_environ
    (cd "$work" && exec env -i PATH="$PATH" TMPDIR="$temp" BUILD_EXE_rook="$tool" \
        MAV_HOME="$MARKER_HOME" MAV_OVERRIDE_PKG_VERSION= \
        STRESS_RUN_ID="$mark" STRESS_PID_DIR="$pids" STRESS_REAL_ROOK="$ROOK" "${assignments[@]}" \
        "$ENV_AT_EXIT" "$report" "$ENVIRON_ADDRESS" "$PROGRAM" "$@" >"$RUN_OUT" 2>"$RUN_ERR") &
    pid=$!
    local record
    # Only the waiting fault tool records its pid; other runs need no polling.
    while [[ " ${assignments[*]} " == *" STRESS_FAULT=killed "* ]] && kill -0 "$pid" 2>/dev/null; do
        for record in "$pids"/*; do
            [[ -e $record ]] || continue
            kill -KILL "${record##*/}" 2>/dev/null || true
            rm -f "$record"
        done
        sleep 0.01
    done
    RUN_STATUS=0
    wait "$pid" || RUN_STATUS=$?

    local left=0 leftovers
    leftovers=$(marked_processes "$mark")
    if [[ -n $leftovers ]]; then
        problem "run $RUN_COUNT left processes behind: $(echo $leftovers)"
        # They are ours; end them by id so the next run starts clean.
        for pid in $leftovers; do kill -KILL "$pid" 2>/dev/null || true; done
        left=1
    fi
    if [[ -n $(ls -A "$temp") ]]; then problem "run $RUN_COUNT left in TMPDIR: $(ls -A "$temp")"; left=1; fi
    if [[ -n $(ls -A "$work") ]]; then problem "run $RUN_COUNT left in its working directory: $(ls -A "$work")"; left=1; fi
    if [[ -n $(ls -A "$pids") ]]; then problem "run $RUN_COUNT: a tool recorded a pid after the program ended"; left=1; fi
    if [[ ! -f $report ]]; then
        problem "run $RUN_COUNT: the program did not exit normally (no environment report)"
        left=1
    elif [[ $(<"$report") != "$EXPECTED_ENV_REPORT" ]]; then
        problem "run $RUN_COUNT changed variables: $(tr '\n' ' ' <"$report")"
        left=1
    fi
    return $left
}

# check_verdict FAILED_CASE=MESSAGE...
# The last run's report must show exactly these cases failed, each with its
# message, every other case ok, the matching summary and exit status.
check_verdict() {
    local -A expected=()
    local pair name bad=0
    for pair in "$@"; do expected[${pair%%=*}]=${pair#*=}; done

    local failed=${#expected[@]}
    local want_status=$((failed == 0 ? 0 : 101))
    if [[ $RUN_STATUS != "$want_status" ]]; then problem "run $RUN_COUNT: exit status $RUN_STATUS, expected $want_status"; bad=1; fi
    # Only the result and summary lines, so a report that quotes a huge
    # output is searched once.
    local lines
    lines=$'\n'$(grep -E '^test (.* \.\.\. |result: )' "$RUN_OUT" || true)$'\n'
    for name in "${CASES[@]}"; do
        local word=ok
        [[ -z ${expected[$name]+set} ]] || word=FAILED
        if [[ $lines != *$'\n'"test $name ... $word"$'\n'* ]]; then problem "run $RUN_COUNT: no line 'test $name ... $word'"; bad=1; fi
        if [[ $word == FAILED ]] && ! grep -qF -- "${expected[$name]}" "$RUN_OUT"; then
            problem "run $RUN_COUNT: $name failed without the message '${expected[$name]}'"
            bad=1
        fi
    done
    local summary="test result: $([[ $failed == 0 ]] && echo ok || echo FAILED). $((${#CASES[@]} - failed)) passed; $failed failed; 0 ignored; 0 measured; 0 filtered out; "
    if [[ $lines != *$'\n'"$summary"* ]]; then problem "run $RUN_COUNT: wrong summary line"; bad=1; fi
    if ((bad)); then say "  report of run $RUN_COUNT kept in $RUN_OUT" >&2; fi
    return $bad
}
