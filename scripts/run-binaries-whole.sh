#!/usr/bin/env bash
# Usage: run-binaries-whole.sh BINARY...
#
# Runs each GoogleTest binary whole, once, in one process, with its cases shuffled
# (--gtest_shuffle): CTest gives every case a process of its own, and each binary must
# also pass with its cases together and in any order. Prints one line per binary,
# "--- BINARY --gtest_shuffle: passed (with a seed of N)", or the binary's log and a
# "failed" line; then "whole: N passed, M failed". Exits 1, naming the binaries that
# failed, if any did.
#
# Run it from the build's tests/ directory, as CTest runs the binaries, and with a
# display for the GL tests: scripts/test.sh runs it there under xvfb-run. gtest prints
# the seed of each shuffle, so a failing order can be rerun with --gtest_random_seed.
[ $# -gt 0 ] || { echo "usage: $0 BINARY..." >&2; exit 2; }

passed=0
failed=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for binary in "$@"; do
  if "$binary" --gtest_shuffle >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "--- $binary --gtest_shuffle: passed ($(grep -o "with a seed of [0-9]*" "$log" | head -1))"
  else
    failed+=("$binary")
    cat "$log"
    echo "--- $binary --gtest_shuffle: failed (seed above)"
  fi
done
echo "whole: $passed passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ] || { echo "--- failed when run whole: ${failed[*]}"; exit 1; }
