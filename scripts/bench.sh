#!/usr/bin/env bash
# Times one step of the demo, whole and stage by stage, on the recorded mid-run state
# (bench/state/midrun.txt), and the from-scratch UMFPACK solve of that step's height
# system; prints a markdown table of medians, then the ratio of the whole step to that
# solve on the reference BLAS (the step's target is a ratio below 1). The pairs run in
# scripts/bench-pairs.sh; scripts/bench_table.py makes the tables from the JSON output.
#
# The ratio is measured in pairs: the whole-step benchmarks and the reference solve
# run alternately, PAIRS times, each pair a few repetitions apart, and every pair gives
# its own ratio (step median / reference median). A busy spell of the machine then
# slows both halves of a pair alike instead of moving the ratio; the script prints the
# median of the pairs' ratios with their range and interquartile range.
#
# Builds Release into BUILD_DIR (default build-bench-release) and runs everything under
# xvfb-run, since the upload, the GL step and the frame need a GL context. Environment:
# REPS (repetitions of the table's run, default 10), MIN_TIME (seconds per repetition,
# default 0.5), PAIRS (pairs for the ratio, default 12), PAIR_REPS (repetitions per
# half of a pair, default 3), PAIR_MIN_TIME (seconds per repetition, default 0.2).
# Extra arguments go to the table's benchmark run (e.g. --benchmark_filter=Step).
# Re-record the state with: BUILD_DIR/bench/liquid_record_midrun [steps] [output].
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench-release}
reps=${REPS:-10}
min_time=${MIN_TIME:-0.5}
pairs=${PAIRS:-12}
pair_reps=${PAIR_REPS:-3}
pair_min_time=${PAIR_MIN_TIME:-0.2}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIQUID_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target liquid_bench_stages liquid_bench_stages_system_blas \
  liquid_record_midrun -j 3 >/dev/null

out=$build/bench-stages.json
log=$build/bench-stages.log
# Repetitions in random order, so that a slow spell of the machine spreads over all
# stages instead of landing on one.
xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/liquid_bench_stages" \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time" \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >"$log" 2>&1 || {
  cat "$log" >&2
  echo "bench: the benchmark run failed; log above" >&2
  exit 1
}

# The reference: UMFPACK from scratch on the reference BLAS. The program brings its own
# OpenBLAS, so the reference runs in a binary of its own with the reference BLAS and
# LAPACK put first, in the same run of this script.
ref_out=$build/bench-reference.json
LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/liquid_bench_stages_system_blas" \
  --benchmark_filter='BM_UmfpackFromScratch' \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_min_time="$min_time" --benchmark_out="$ref_out" --benchmark_out_format=json \
  >>"$log" 2>&1 || {
  cat "$log" >&2
  echo "bench: the reference run failed; log above" >&2
  exit 1
}

# The pairs (scripts/bench-pairs.sh), all under one X server.
pair_dir=$build/bench-pairs
rm -rf "$pair_dir"
mkdir -p "$pair_dir"
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$top/scripts/bench-pairs.sh" "$build" "$pairs" "$pair_reps" "$pair_min_time" "$pair_dir" \
  >>"$log" 2>&1 || {
  cat "$log" >&2
  echo "bench: the paired ratio run failed; log above" >&2
  exit 1
}

"$top/scripts/bench_table.py" "$out" "$ref_out" "$pair_dir" "$pairs" "$pair_reps"
