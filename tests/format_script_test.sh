#!/usr/bin/env bash
# Runs scripts/format.sh on small trees of its own, laid out like the project: with
# and without a git checkout it checks the same sources, never those of a build tree,
# fails on a misformatted one, and refuses an empty list rather than passing it.
# Usage: format_script_test.sh <source dir>. Exits 77 (skipped) without clang-format.
set -uo pipefail
src=$(cd "${1:?source dir}" && pwd)
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
command -v git >/dev/null || { echo "git is not installed"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/format-script.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A tree as an unpacked source archive has it: the script, the style, the ignore
# list, one clean source in each of three source folders, and misformatted files in
# build trees at the top and inside a source folder.
make_tree() {
  local tree=$1
  mkdir -p "$tree/scripts" "$tree/shell" "$tree/surface" "$tree/tests" "$tree/build" \
    "$tree/build-test/tests" "$tree/tests/build-x"
  cp "$src/scripts/format.sh" "$tree/scripts/"
  cp "$src/.clang-format" "$src/.gitignore" "$tree/"
  printf '#pragma once\n\nint answer();\n' >"$tree/shell/answer.h"
  printf '#include "shell/answer.h"\n\nint answer() { return 42; }\n' >"$tree/shell/answer.cpp"
  printf '#include "shell/answer.h"\n\nint twice() { return 2 * answer(); }\n' \
    >"$tree/surface/twice.cpp"
  for junk in build/junk.cpp build-test/tests/junk.cpp tests/build-x/junk.h; do
    printf 'int   junk( ){return 0;}\n' >"$tree/$junk"
  done
}

# run <tree>: the script's output (both streams) in $out and its status in $status.
run() {
  out=$(cd "$1" && scripts/format.sh 2>&1 </dev/null)
  status=$?
}

expect_pass() {
  local what=$1 tree=$2
  run "$tree"
  [ "$status" -eq 0 ] || fail "$what: exit status $status, output: $out"
  grep -qx 'format: 3 files follow .clang-format' <<<"$out" ||
    fail "$what: expected 3 files checked, output: $out"
}

expect_fail() {
  local what=$1 tree=$2 message=$3
  run "$tree"
  [ "$status" -ne 0 ] || fail "$what: passed, output: $out"
  grep -q -- "$message" <<<"$out" || fail "$what: no '$message' in output: $out"
}

archive="$scratch/archive"
make_tree "$archive"
expect_pass "unpacked archive" "$archive"
printf 'int   bad( ){return 0;}\n' >"$archive/surface/bad.cpp"
expect_fail "unpacked archive with a misformatted source" "$archive" "surface/bad.cpp"
rm "$archive/surface/bad.cpp"

checkout="$scratch/checkout"
make_tree "$checkout"
git -C "$checkout" init -q && git -C "$checkout" add -A ||
  fail "could not make a checkout"
expect_pass "git checkout" "$checkout"
# Tracked sources are the list there: a file git does not know is not checked.
printf 'int   bad( ){return 0;}\n' >"$checkout/surface/bad.cpp"
expect_pass "git checkout with an untracked misformatted file" "$checkout"
git -C "$checkout" add surface/bad.cpp
expect_fail "git checkout with a misformatted source" "$checkout" "surface/bad.cpp"

empty="$scratch/empty"
mkdir -p "$empty/scripts"
cp "$src/scripts/format.sh" "$empty/scripts/"
cp "$src/.clang-format" "$empty/"
expect_fail "a tree with no sources" "$empty" "no C++ sources"
mkdir -p "$empty/shell" "$empty/build"
printf 'int   junk( ){return 0;}\n' >"$empty/build/junk.cpp"
expect_fail "a tree whose only source is in a build tree" "$empty" "no C++ sources"

if [ "$failures" -gt 0 ]; then
  echo "format script: $failures check(s) failed"
  exit 1
fi
echo "format script: every check passed"
