#!/usr/bin/env bash
# Takes the README's picture: builds the demo if needed (Release, into BUILD_DIR,
# default build-release), runs it from data/ under Xvfb, lets it run WAIT seconds
# (default 3), grabs its 512 x 512 window with ImageMagick and writes it as a JPEG of
# quality QUALITY (default 85) to the path given (default doc/screenshot.jpg).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-release}
output=$(realpath -m "${1:-$top/doc/screenshot.jpg}")
wait_seconds=${WAIT:-3}
quality=${QUALITY:-85}

for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || "$top/scripts/install-deps.sh"
done
if [ ! -d "$build" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIQUID_BUILD_TESTS=OFF \
    -DLIQUID_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" --target liquid -j 4 >/dev/null
mkdir -p "$(dirname "$output")"

cd "$top/data"
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$top/scripts/grab-window.sh" "$build/liquid" "$wait_seconds" "$quality" "$output"
echo "screenshot: $output ($(du -k "$output" | cut -f1) KB)"
