#!/usr/bin/env bash
# Usage: bench-pairs.sh BUILD_DIR PAIRS PAIR_REPS PAIR_MIN_TIME OUT_DIR
#
# The paired runs behind scripts/bench.sh's ratio table: PAIRS times, the whole-step
# benchmarks (BUILD_DIR/bench/liquid_bench_stages, the program's own OpenBLAS) and the
# from-scratch UMFPACK reference (BUILD_DIR/bench/liquid_bench_stages_system_blas, the
# reference BLAS put first), each PAIR_REPS repetitions of PAIR_MIN_TIME seconds.
# Writes OUT_DIR/step-<i>.json and OUT_DIR/reference-<i>.json for i from 0 to PAIRS - 1.
#
# Needs a display for the GL step: bench.sh runs it under one xvfb-run for all pairs.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 BUILD_DIR PAIRS PAIR_REPS PAIR_MIN_TIME OUT_DIR" >&2; exit 2; }
build=$1
pairs=$2
pair_reps=$3
pair_min_time=$4
pair_dir=$5

step_half() {
  "$build/bench/liquid_bench_stages" --benchmark_filter='^BM_Step_(Gl|Computation)(/|$)' \
    --benchmark_repetitions="$pair_reps" --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$pair_min_time" --benchmark_out="$pair_dir/step-$1.json" \
    --benchmark_out_format=json
}
reference_half() {
  LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack \
    "$build/bench/liquid_bench_stages_system_blas" --benchmark_filter='^BM_UmfpackFromScratch(/|$)' \
    --benchmark_repetitions="$pair_reps" --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$pair_min_time" --benchmark_out="$pair_dir/reference-$1.json" \
    --benchmark_out_format=json
}

# The order inside a pair swaps every round, so that a drift of the machine's speed
# favours neither half.
for ((i = 0; i < pairs; ++i)); do
  if ((i % 2 == 0)); then
    step_half "$i"
    reference_half "$i"
  else
    reference_half "$i"
    step_half "$i"
  fi
done
