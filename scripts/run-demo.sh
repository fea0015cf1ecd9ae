#!/usr/bin/env bash
# Installs what is missing, builds the demo and runs it from data/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DLIQUID_BUILD_TESTS=OFF -DLIQUID_BUILD_BENCHMARKS=OFF
cmake --build "$top/build" --target liquid -j "$(nproc)"

cd "$top/data"
if [ -n "${DISPLAY:-}" ]; then
  exec "$top/build/liquid" "$@"
else
  echo "no DISPLAY: running under xvfb-run (close with Ctrl-C)"
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$top/build/liquid" "$@"
fi
