#!/usr/bin/env bash
# Runs, as written, every command block that README.md and docs/*.md mark to
# be run, and fails naming each block that did not end with status 0, and
# each link between the pages that leads nowhere.
#
# A block is marked by its fence: ```sh run (run from the project's folder)
# or ```sh run-in-job (run from a CI job's folder, which holds the project
# checked out in primer_first_run/). A further word `wine` marks a block that
# needs Wine and a Windows rook: those run only with --with-wine.
#
#   marked_commands.sh [--with-wine] SOURCE_DIR WORK_DIR
#
# Environment: ROOK, the rook the blocks check (a reference rook); with
# --with-wine also ROOK_EXE, a Windows rook.exe.
#
# The blocks of a page run in order, in one job folder, so that a block may
# use what an earlier one of its page made (a build, an unpacked archive).
# The project in that job folder is a tree of links to SOURCE_DIR with a
# build/ folder of its own, which WORK_DIR keeps from one run to the next: the
# first run builds the program and the tool there, later runs find them
# built. Its path stays the same for the same reason (CMake ties a build
# folder to its source folder). Everything else in WORK_DIR is removed before
# each page and at the end.
set -uo pipefail

with_wine=0
if [ "${1:-}" = --with-wine ]; then
  with_wine=1
  shift
fi
[ $# -eq 2 ] || { echo "usage: $0 [--with-wine] SOURCE_DIR WORK_DIR" >&2; exit 2; }
source_dir=$(cd "$1" && pwd) || exit 2
work_dir=$2
: "${ROOK:?ROOK must name the rook that the blocks check}"
if [ $with_wine -eq 1 ]; then
  : "${ROOK_EXE:?ROOK_EXE must name the Windows rook that the Wine blocks check}"
fi
# The blocks start make themselves: nothing of a make that started this
# script (make test SANITIZE=thread hands its variables down) may reach them.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES
# Nor the caller's choice of tool, runner or settings: a block that runs the
# unpacked archive alone must check the rook beside it.
unset BUILD_EXE_rook BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER
while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(HARNESS_|PRIMER_)')

job="$work_dir/job"
project="$job/primer_first_run"
mkdir -p "$project/build"

# Leaves the job folder as a fresh checkout next to the kept build folder.
fresh_job() {
  find "$job" -mindepth 1 -maxdepth 1 ! -name primer_first_run -exec rm -rf {} +
  find "$project" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
  local entry name
  for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
    [ -e "$entry" ] || continue
    name=${entry##*/}
    case $name in
      .git | build | build-*) continue ;;
    esac
    ln -s "$entry" "$project/$name"
  done
}

# Prints each marked block of a page as: a header line "@@ LINE WHERE WINE",
# then the block's lines. Fails on a fence that names `run` in a form it does
# not know, so that a misspelt marker cannot leave its block unchecked.
marked_blocks() {
  awk -v page="$1" '
    function fail(text) { printf "%s:%d: %s\n", page, NR, text > "/dev/stderr"; bad = 1 }
    !inside && /^```/ {
      inside = 1
      n = split(substr($0, 4), words, " ")
      marked = 0
      for (i = 2; i <= n; ++i) if (words[i] ~ /run/) marked = 1
      if (!marked) next
      if (words[1] != "sh" || (words[2] != "run" && words[2] != "run-in-job") ||
          (n == 3 && words[3] != "wine") || n > 3) {
        fail("unknown marker: " $0)
        marked = 0
        next
      }
      printf "@@ %d %s %s\n", NR, words[2], (n == 3 ? "wine" : "-")
      next
    }
    inside && /^```/ { inside = 0; marked = 0; next }
    inside && marked { print }
    END { if (inside) fail("a fence is not closed"); exit bad }
  ' "$source_dir/$1"
}

# Every link from one page to another, or to a heading, must lead somewhere:
# sections move between pages. Prints each link that does not.
broken_links() {
  local page=$1 dir link target anchor
  dir=$(dirname "$source_dir/$page")
  grep -o '](\([^)#]*\)\(#[^)]*\)\?)' "$source_dir/$page" | sed 's/^](//; s/)$//' |
    while IFS= read -r link; do
      case $link in
        http://* | https://* | mailto:*) continue ;;
      esac
      target=${link%%#*}
      anchor=""
      [[ $link == *"#"* ]] && anchor=${link#*#}
      [ -n "$target" ] && target="$dir/$target" || target="$source_dir/$page"
      if [ ! -e "$target" ]; then
        echo "$page: $link: no such file"
      elif [ -n "$anchor" ] && ! headings "$target" | grep -qxF -- "$anchor"; then
        echo "$page: $link: no such heading"
      fi
    done
}

# The anchors of a page's headings, as a Markdown renderer makes them.
headings() {
  awk '
    /^```/ { fence = !fence; next }
    !fence && /^#+ / {
      text = tolower($0)
      sub(/^#+ /, "", text)
      gsub(/[^a-z0-9 _-]/, "", text)
      gsub(/ /, "-", text)
      print text
    }
  ' "$1"
}

failed=()
ran=0
skipped=0
run_block() {
  local page=$1 line=$2 where=$3 file=$4
  local dir="$project"
  [ "$where" = run-in-job ] && dir="$job"
  echo "==== $page:$line ($where)"
  sed 's/^/    /' "$file"
  local status=0
  # As a CI runs a step: errors and failed pipes end the block.
  (cd "$dir" && timeout -k 10 1200 bash --noprofile --norc -eo pipefail "$file") || status=$?
  ran=$((ran + 1))
  if [ $status -ne 0 ]; then
    echo "==== FAILED with status $status: $page:$line"
    failed+=("$page:$line")
  fi
}

pages=(README.md)
for page in "$source_dir"/docs/*.md; do pages+=("docs/${page##*/}"); done
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"; find "$job" -mindepth 1 -maxdepth 1 ! -name primer_first_run -exec rm -rf {} +; find "$project" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +' EXIT

for page in "${pages[@]}"; do
  broken_links "$page" >"$scratch/links"
  if [ -s "$scratch/links" ]; then
    cat "$scratch/links"
    failed+=("$page: links")
  fi
  marked_blocks "$page" >"$scratch/blocks" || failed+=("$page: markers")
  grep -q '^@@ ' "$scratch/blocks" || continue
  fresh_job
  block=""
  while IFS= read -r text; do
    if [[ $text == "@@ "* ]]; then
      [ -n "$block" ] && run_block "$page" "${block% *}" "${block#* }" "$scratch/block"
      read -r _ line where wine <<<"$text"
      block=""
      if [ "$wine" = wine ] && [ $with_wine -eq 0 ]; then
        echo "==== $page:$line needs Wine and a Windows rook: left to the Wine test"
        skipped=$((skipped + 1))
        : >"$scratch/block"
        continue
      fi
      block="$line $where"
      : >"$scratch/block"
    else
      printf '%s\n' "$text" >>"$scratch/block"
    fi
  done <"$scratch/blocks"
  [ -n "$block" ] && run_block "$page" "${block% *}" "${block#* }" "$scratch/block"
done

echo "==== ran $ran marked blocks, left $skipped to the Wine test"
if [ $ran -eq 0 ]; then
  echo "error: no marked block ran" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
