#!/usr/bin/env bash
# The checker of the docs' commands, on pages made to break it: a block that
# fails stops at its failing line and is named, a misspelt marker and a link
# that leads nowhere fail the run, and the blocks around them still run, each
# from the folder its marker names.
#
#   checker_test.sh MARKED_COMMANDS_SCRIPT
set -uo pipefail
checker=$1
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
src="$scratch/src"
mkdir -p "$src/docs"
touch "$src/Makefile"
cat >"$src/README.md" <<'PAGE'
# Title

```sh run
echo "ran in $(basename "$PWD")"
```

```sh run
false
echo not reached
```

```sh runn
echo misspelt marker ran
```

```sh
echo shown only
```

```sh run-in-job
test -L primer_first_run/Makefile && echo "job sees the project"
```
PAGE
cat >"$src/docs/page.md" <<'PAGE'
# Page

[fine](../README.md#title) [broken](#no-such-heading) [gone](missing.md)

```sh run wine
echo wine block ran
```
PAGE

ROOK=/bin/true bash "$checker" "$src" "$scratch/work" >"$scratch/out" 2>&1
status=$?

fail=0
expect() {  # expect present|absent TEXT
  if grep -qxF -- "$2" "$scratch/out"; then found=present; else found=absent; fi
  if [ "$found" != "$1" ]; then
    echo "expected the line to be $1: $2"
    fail=1
  fi
}
[ $status -eq 1 ] || { echo "expected status 1, got $status"; fail=1; }
expect present "ran in primer_first_run"
expect present "==== FAILED with status 1: README.md:7"
expect absent "not reached"
expect present 'README.md:12: unknown marker: ```sh runn'
expect absent "misspelt marker ran"
expect absent "shown only"
expect present "job sees the project"
expect present "docs/page.md: #no-such-heading: no such heading"
expect present "docs/page.md: missing.md: no such file"
expect absent "docs/page.md: ../README.md#title: no such heading"
expect absent "wine block ran"
expect present "failed: README.md: markers"
expect present "failed: README.md:7"
expect present "failed: docs/page.md: links"
if [ $fail -ne 0 ]; then
  echo "---- the checker said:"
  cat "$scratch/out"
fi
exit $fail
