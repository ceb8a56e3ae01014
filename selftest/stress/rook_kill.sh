#!/usr/bin/env bash
# The reference rook killed at any point of its run must never leave a
# partial sentinel: afterwards the sentinel is absent, the old record or the
# complete new one, byte for byte. The only other thing a kill may leave is
# rook's own temporary file (counted and shown, not a failure: rook never
# reads it and overwrites it on its next write). Every killed run is followed
# by a normal run on the same home, which must finish the job: exit 0,
# complete sentinel, and at most one primer over both runs.
#
# Two ways to kill, each on a fresh home and on a home with an older record:
#  - at every system call of a clean run, through strace's fault injection
#    (skipped without strace): every state the file system can be left in;
#  - STRESS_KILLS times (default 200) after a random delay of up to 1.25 times
#    the median run time: kills that land inside system calls, at full speed.
#
#   selftest/stress/rook_kill.sh [BUILD]

source "$(dirname "$0")/lib.sh"
require_built "$ROOK" "$KILL_AFTER"

kills=${STRESS_KILLS:-200}
PAYLOAD=$SCRATCH/payload
printf '%s' '{"session_id":"sess-kill"}' >"$PAYLOAD"
NEW_RECORD='{"version":"9.9.9"}'
OLD_RECORD='{"version":"1.0.0"}'
SENTINEL=last-seen-version.json
TEMP=.last-seen-version.json.tmp

declare -A found=()  # what the killed runs left, by kind
HOME_COUNT=0

# fresh_home OLD: a new home holding OLD as its sentinel (none when empty).
fresh_home() {
    HOME_COUNT=$((HOME_COUNT + 1))
    HOME_DIR=$SCRATCH/home$HOME_COUNT
    mkdir "$HOME_DIR"
    [[ -z $1 ]] || printf '%s' "$1" >"$HOME_DIR/$SENTINEL"
}

# rook_env COMMAND...: runs COMMAND in the environment a host gives rook.
rook_env() {
    env -i PATH="$PATH" MAV_HOME="$HOME_DIR" CLAUDE_PLUGIN_ROOT="$HOME_DIR" HOME="$HOME_DIR" \
        USERPROFILE="$HOME_DIR" MAV_OVERRIDE_PKG_VERSION=9.9.9 MAV_TRAMPOLINE_GUARD=1 "$@" <"$PAYLOAD"
}

# check_after_kill OLD KILLED_OUT: judges the home a killed run left, then
# lets a normal run finish the job.
check_after_kill() {
    local old=$1 killed_out=$2 entry sentinel="" state
    if [[ -e $HOME_DIR/$SENTINEL ]]; then sentinel=$(<"$HOME_DIR/$SENTINEL"); fi
    if [[ ! -e $HOME_DIR/$SENTINEL ]]; then
        state=absent
        [[ -z $old ]] || problem "home $HOME_COUNT: the old sentinel vanished"
    elif [[ $sentinel == "$NEW_RECORD" ]]; then
        state=complete
    elif [[ -n $old && $sentinel == "$old" ]]; then
        state=old
    else
        state=partial
        problem "home $HOME_COUNT: partial sentinel: '$sentinel'"
    fi
    found[sentinel $state]=$((${found[sentinel $state]:-0} + 1))
    for entry in "$HOME_DIR"/* "$HOME_DIR"/.[!.]*; do
        [[ -e $entry ]] || continue
        case ${entry##*/} in
            "$SENTINEL") ;;
            "$TEMP") found[temp left]=$((${found[temp left]:-0} + 1)) ;;
            *) problem "home $HOME_COUNT: unexpected ${entry##*/}" ;;
        esac
    done

    local out status=0
    out=$(rook_env "$ROOK" hook-check) || status=$?
    local primers=0
    [[ $killed_out != *"<mav-primer>"* ]] || primers=$((primers + 1))
    [[ $out != *"<mav-primer>"* ]] || primers=$((primers + 1))
    if [[ $status != 0 ]]; then problem "home $HOME_COUNT: the run after the kill exited $status"; fi
    if [[ $(<"$HOME_DIR/$SENTINEL") != "$NEW_RECORD" ]]; then problem "home $HOME_COUNT: no complete sentinel after the next run"; fi
    if ((primers > 1)); then problem "home $HOME_COUNT: the primer was shown twice"; fi
    if ((primers == 0)); then found[primer lost]=$((${found[primer lost]:-0} + 1)); fi
    if [[ -e $HOME_DIR/$TEMP ]]; then found[temp after next run]=$((${found[temp after next run]:-0} + 1)); fi
    rm -rf "$HOME_DIR"
}

report() {
    local kind line=""
    for kind in "sentinel absent" "sentinel old" "sentinel complete" "sentinel partial" "temp left" \
        "temp after next run" "primer lost"; do
        line+=" $kind: ${found[$kind]:-0};"
    done
    say "  $1 ->${line%;}"
    found=()
}

started=$SECONDS
if command -v strace >/dev/null; then
    for old in "" "$OLD_RECORD"; do
        fresh_home "$old"
        rook_env strace -qq -o "$SCRATCH/trace" "$ROOK" hook-check >/dev/null
        rm -rf "$HOME_DIR"
        # Each call is named by its syscall and which call of that syscall it is.
        declare -A seen=()
        points=()
        while IFS= read -r line; do
            [[ $line =~ ^([a-z0-9_]+)\( ]] || continue
            name=${BASH_REMATCH[1]}
            seen[$name]=$((${seen[$name]:-0} + 1))
            points+=("$name:${seen[$name]}")
        done <"$SCRATCH/trace"
        unset seen
        for point in "${points[@]}"; do
            fresh_home "$old"
            killed_out=$(rook_env strace -qq -o /dev/null -e inject="${point%%:*}:signal=KILL:when=${point#*:}" \
                "$ROOK" hook-check 2>/dev/null) || true
            check_after_kill "$old" "$killed_out"
        done
        report "killed at each of ${#points[@]} system calls, $([[ -z $old ]] && echo fresh || echo older-record) home"
    done
else
    say "  strace not found: no kills at system-call boundaries"
fi

# The median time of a clean run sets the range of the random delays.
times=()
for ((i = 0; i < 21; i++)); do
    fresh_home ""
    result=$(rook_env "$KILL_AFTER" 10000000 "$ROOK" hook-check)
    times+=("${result##* }")
    rm -rf "$HOME_DIR"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 11p)
longest=$((median * 5 / 4))
for old in "" "$OLD_RECORD"; do
    landed=0
    for ((i = 0; i < kills; i++)); do
        fresh_home "$old"
        delay=$(((RANDOM * 32768 + RANDOM) % (longest + 1)))
        result=$(rook_env "$KILL_AFTER" "$delay" "$ROOK" hook-check 2>/dev/null)
        # The tool's stdout comes first, kill_after's line last.
        [[ ${result##*$'\n'} != killed* ]] || landed=$((landed + 1))
        check_after_kill "$old" "$result"
    done
    report "$kills kills after 0-$longest us ($landed before the end), $([[ -z $old ]] && echo fresh || echo older-record) home"
done
say "rook_kill: done in $((SECONDS - started)) s, $([[ $KEEP_SCRATCH == 0 ]] && echo "no partial sentinel" || echo PROBLEMS)"
((KEEP_SCRATCH == 0))
