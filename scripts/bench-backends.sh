#!/usr/bin/env bash
# Compares the direct-solver backends of the height solve (UMFPACK, KLU, CHOLMOD) and
# the program's own solver layer (surface/pardiso.cpp) on systems captured from a real
# run, under the reference BLAS and under OpenBLAS with one and with more threads, in one
# go, and prints one table of medians. The layer always runs OpenBLAS on one thread, so
# its row is empty in the runs with more (the binary leaves it out of their timing).
#
# The same benchmark binary runs once per BLAS variant; the loader picks libblas.so.3
# and liblapack.so.3 from LD_LIBRARY_PATH, so the variants do not depend on which BLAS
# the system's alternatives point at. Every run first checks each backend's answer
# against UMFPACK's and stops the script if one is wrong.
#
# Environment: BUILD_DIR (default build-bench), REPS (repetitions per benchmark,
# default 12), MIN_TIME (seconds per repetition, default 0.1), STEPS (steps of the run
# to capture, default 100,200,300,400,500), THREADS (OpenBLAS thread counts besides 1,
# default "4 unset"; "unset" leaves OpenBLAS to take every core). A last run starts
# OpenBLAS unpinned and pins it to one thread from inside the process.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench}
reps=${REPS:-12}
min_time=${MIN_TIME:-0.1}
steps=${STEPS:-100,200,300,400,500}
threads=${THREADS:-4 unset}
libdir=/usr/lib/x86_64-linux-gnu
reference_blas=$libdir/blas:$libdir/lapack
openblas=$libdir/openblas-pthread

"$top/scripts/install-deps.sh"
if [ ! -e "$openblas/libblas.so.3" ] || [ ! -e "$libdir/blas/libblas.so.3" ]; then
  echo "bench-backends: needs the reference BLAS ($libdir/blas) and OpenBLAS ($openblas);" \
       "install libblas3 liblapack3 libopenblas0-pthread" >&2
  exit 1
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target liquid_bench_backends -j 3 >/dev/null
bin=$build/bench/backends/liquid_bench_backends
out=$build/bench-backends
mkdir -p "$out"
rm -f "$out"/*.json

# variant label, then the environment it runs under; extra_args go to the binary
extra_args=()
run() {
  local label=$1
  shift
  echo "=== $label" >&2
  env "$@" "$bin" --steps="$steps" "${extra_args[@]}" \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time" \
    --benchmark_out="$out/$label.json" --benchmark_out_format=json >"$out/$label.log" 2>&1 || {
    cat "$out/$label.log" >&2
    echo "bench-backends: the $label run failed (a wrong answer stops it); log above" >&2
    exit 1
  }
  grep -E "^(BLAS|Real systems|Thread settings):" "$out/$label.log" >&2
}

run reference LD_LIBRARY_PATH="$reference_blas" OPENBLAS_NUM_THREADS=1
run openblas-t1 LD_LIBRARY_PATH="$openblas" OPENBLAS_NUM_THREADS=1
for t in $threads; do
  if [ "$t" = unset ]; then
    run "openblas-t$(nproc)-unpinned" -u OPENBLAS_NUM_THREADS LD_LIBRARY_PATH="$openblas"
  else
    run "openblas-t$t" LD_LIBRARY_PATH="$openblas" OPENBLAS_NUM_THREADS="$t"
  fi
done
# The pin as the program itself would make it: OpenBLAS starts with every core and the
# process calls openblas_set_num_threads(1) before its first solve.
extra_args=(--pin-blas-threads=1)
run openblas-pinned-in-code -u OPENBLAS_NUM_THREADS LD_LIBRARY_PATH="$openblas"
extra_args=()

"$top/scripts/backends_table.py" "$out"
