#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Xvfb:
# first the unit and GL tests with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the whole suite (unit, GL, the real program end to end, and the soak run).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24")

"$top/scripts/install-deps.sh"

cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DLIQUID_SANITIZE=ON -DLIQUID_BUILD_BENCHMARKS=OFF
cmake --build "$top/build-asan" -j "$jobs"
(cd "$top/build-asan" && "${xvfb[@]}" ctest --output-on-failure -j "$jobs" -L 'unit|gl|program')

cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build-test" -j "$jobs"
(cd "$top/build-test" && "${xvfb[@]}" ctest --output-on-failure -j "$jobs")
