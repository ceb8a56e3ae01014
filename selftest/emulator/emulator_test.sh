#!/usr/bin/env bash
# The emulator script starts a program once more only when the loader failed
# in one of Wine's own ways, and passes on all else as it came: arguments,
# output, status. A stand-in loader plays one line of a row per start.
set -u
emulator=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cat >"$work/loader" <<'LOADER'
#!/usr/bin/env bash
started=$(($(cat "$work/starts") + 1))
echo "$started" >"$work/starts"
eval "$(sed -n "${started}p" "$work/plays")"
LOADER
chmod +x "$work/loader"
export work

ld_so='echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!" >&2'
failures=0
# name | what each start does, one per line | status | starts | standard
# output; a second start also says why on standard error.
check() {
  local name=$1 plays=$2 status=$3 starts=$4 out=$5
  printf '%s\n' "$plays" >"$work/plays"
  echo 0 >"$work/starts"
  local got_out got_status
  got_out=$("$emulator" "$work/loader" 'an argument' second 2>"$work/err")
  got_status=$?
  local got_starts
  got_starts=$(cat "$work/starts")
  local said=1
  grep -q "Wine's loader failed (status [0-9]*), not the program; once more" "$work/err" && said=2
  if [ "$got_status" != "$status" ] || [ "$got_starts" != "$starts" ] || [ "$got_out" != "$out" ] ||
    [ "$said" != "$starts" ]; then
    echo "FAILED $name: status $got_status (want $status), starts $got_starts (want $starts)"
    echo "  output: '$got_out' (want '$out'); standard error: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}
check passes 'printf "%s|" "$@"' 0 1 'an argument|second|'
check "the program's failure" 'echo failed; exit 1' 1 1 failed
check "the program's failure without output" 'echo failed >&2; exit 1' 1 1 ''
check "status 127 of the program" 'echo out; echo gone >&2; exit 127' 127 1 out
check "silent loader failure" $'exit 1\nprintf "%s|" "$@"' 0 2 'an argument|second|'
check "loader stopped as it ended" $'echo out; '"$ld_so"$'; exit 127\necho out' 0 2 $'out\nout'
check "loader failure twice" $'exit 1\nexit 1' 1 2 ''
check "passes after a silent start" 'exit 0' 0 1 ''
[ "$failures" -eq 0 ] && echo "all rows passed"
exit "$failures"
