#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Xvfb:
# first the unit and GL tests with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the whole suite (unit, GL, the real program end to end, and the soak runs),
# and last every unit and GL test binary whole, its cases shuffled.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# -noreset: the tests start and end many clients at once, and a server that resets
# whenever its last client leaves may refuse one that connects meanwhile. The
# server's own log is shown if a run fails.
xvfb_log=$(mktemp)
trap 'rm -f "$xvfb_log"' EXIT
xvfb=(xvfb-run -a -e "$xvfb_log" -s "-screen 0 1024x768x24 -noreset")
run_tests() {
  if ! "${xvfb[@]}" ctest --output-on-failure -j "$jobs" "$@"; then
    echo "--- Xvfb's log:"
    cat "$xvfb_log"
    return 1
  fi
}
# Every unit and GL test binary of a built tree (labels unit or gl, as CTest knows
# them), each once.
unit_and_gl_binaries() {
  ctest -N -V -L '^(unit|gl)$' |
    sed -n 's/^[0-9]*: Test command: \(.*\) "--gtest_filter=.*/\1/p' | awk '!seen[$0]++'
}
# CTest gives every case a process of its own; each binary must also pass whole, with
# its cases in any order (scripts/run-binaries-whole.sh). From the tests directory, as
# CTest runs them.
run_binaries_whole() {
  local binaries
  mapfile -t binaries < <(unit_and_gl_binaries)
  [ "${#binaries[@]}" -gt 0 ] || { echo "no unit or GL test binaries found"; return 1; }
  if ! (cd tests && "${xvfb[@]}" "$top/scripts/run-binaries-whole.sh" "${binaries[@]}"); then
    echo "--- Xvfb's log:"
    cat "$xvfb_log"
    return 1
  fi
}

"$top/scripts/install-deps.sh"
"$top/scripts/format.sh"

cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DLIQUID_SANITIZE=ON -DLIQUID_BUILD_BENCHMARKS=OFF
cmake --build "$top/build-asan" -j "$jobs"
(cd "$top/build-asan" && run_tests -L 'unit|gl|program')

cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build-test" -j "$jobs"
(cd "$top/build-test" && run_tests && run_binaries_whole)
