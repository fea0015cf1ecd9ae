#!/usr/bin/env bash
# Times one step of the demo, whole and stage by stage, on the recorded mid-run state
# (bench/state/midrun.txt), and the from-scratch UMFPACK solve of that step's height
# system; prints a markdown table of medians, then the ratio of the whole step to that
# solve on the reference BLAS (the step's target is a ratio below 1).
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

# The pairs. One X server for all of them; the step binary brings its OpenBLAS, the
# reference binary gets the reference BLAS put first. The order inside a pair swaps
# every round, so that a drift of the machine's speed favours neither half.
pair_dir=$build/bench-pairs
rm -rf "$pair_dir"
mkdir -p "$pair_dir"
export build pairs pair_reps pair_min_time pair_dir
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  step_half() {
    "$build/bench/liquid_bench_stages" --benchmark_filter="^BM_Step_(Gl|Computation)(/|\$)" \
      --benchmark_repetitions="$pair_reps" --benchmark_report_aggregates_only=true \
      --benchmark_min_time="$pair_min_time" --benchmark_out="$pair_dir/step-$1.json" \
      --benchmark_out_format=json
  }
  reference_half() {
    LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack \
      "$build/bench/liquid_bench_stages_system_blas" --benchmark_filter="^BM_UmfpackFromScratch(/|\$)" \
      --benchmark_repetitions="$pair_reps" --benchmark_report_aggregates_only=true \
      --benchmark_min_time="$pair_min_time" --benchmark_out="$pair_dir/reference-$1.json" \
      --benchmark_out_format=json
  }
  for ((i = 0; i < pairs; ++i)); do
    if ((i % 2 == 0)); then
      step_half "$i"
      reference_half "$i"
    else
      reference_half "$i"
      step_half "$i"
    fi
  done
' >>"$log" 2>&1 || {
  cat "$log" >&2
  echo "bench: the paired ratio run failed; log above" >&2
  exit 1
}

python3 - "$out" "$ref_out" "$pair_dir" "$pairs" "$pair_reps" <<'PY'
import json, sys

with open(sys.argv[1]) as f:
    data = json.load(f)
with open(sys.argv[2]) as f:
    reference_run = json.load(f)
for b in reference_run["benchmarks"]:
    b["run_name"] = b["run_name"].replace("BM_UmfpackFromScratch", "BM_UmfpackReferenceBlas")
    b["name"] = b["name"].replace("BM_UmfpackFromScratch", "BM_UmfpackReferenceBlas")
data["benchmarks"] += reference_run["benchmarks"]

scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
median, cv, counters, failed = {}, {}, {}, []
for b in data["benchmarks"]:
    name = b["run_name"].split("/")[0]
    if b.get("error_occurred"):
        failed.append("%s: %s" % (name, b.get("error_message", "")))
        continue
    kind = b.get("aggregate_name")
    if kind == "median":
        median[name] = b["real_time"] * scale[b["time_unit"]]
        counters[name] = {k: b[k] for k in ("unknowns", "nonzeros", "vertices", "faces") if k in b}
    elif kind == "cv":
        cv[name] = b["real_time"]
if failed:
    print("bench: benchmarks failed (wrong answer or no GL):\n  " + "\n  ".join(sorted(set(failed))),
          file=sys.stderr)
    sys.exit(1)

rows = [
    ("BM_Step_Gl", "whole step, GL (surface and upload included)"),
    ("BM_Step_Computation", "whole step, computation only"),
    ("BM_NeighbourSearch", "neighbour search"),
    ("BM_Projection", "density projection"),
    ("BM_Splat", "splat"),
    ("BM_Contours", "contours"),
    ("BM_Classification", "classification"),
    ("BM_RegionMesh", "region mesh (vertices + faces)"),
    ("BM_Assembly", "matrix assembly (classify + assemble)"),
    ("BM_FactorizeSolve", "factorisation and solve (solver layer)"),
    ("BM_Relaxation", "relaxation"),
    ("BM_Averaging", "averaging over time"),
    ("BM_Normals", "normals"),
    ("BM_Upload", "upload (GL)"),
    ("BM_DisplayFrame", "one display frame (GL, Xvfb)"),
    ("BM_UmfpackFromScratch", "from-scratch UMFPACK solve alone, program's BLAS"),
    ("BM_UmfpackReferenceBlas", "from-scratch UMFPACK solve alone, reference BLAS (the target)"),
    ("BM_ResetParticles", "particle reset (outside every step's timing)"),
]
step = median.get("BM_Step_Gl") or median.get("BM_Step_Computation")
ctx = data["context"]
print("Release build; medians of %s repetitions on %s CPUs (load average %s at the start); "
      "program's BLAS: %s; reference run's BLAS: %s"
      % (data["benchmarks"][0].get("repetitions", "?") if data["benchmarks"] else "?",
         ctx.get("num_cpus", "?"), ", ".join("%.1f" % x for x in ctx.get("load_avg", [])),
         ctx.get("blas", "?"), reference_run["context"].get("blas", "?")))
print()
print("| stage | median ms | share of step | cv % |")
print("|---|---:|---:|---:|")
for key, label in rows:
    if key not in median:
        continue
    share = "%.1f %%" % (100.0 * median[key] / step) if step and not key.startswith(
        ("BM_Step", "BM_DisplayFrame", "BM_Umfpack", "BM_Reset")) else ""
    print("| %s | %.3f | %s | %.1f |" % (label, median[key], share, 100.0 * cv.get(key, 0.0)))

stages = ["BM_NeighbourSearch", "BM_Projection", "BM_Splat", "BM_Contours", "BM_Classification",
          "BM_RegionMesh", "BM_Assembly", "BM_FactorizeSolve", "BM_Relaxation", "BM_Averaging",
          "BM_Normals", "BM_Upload"]
if all(s in median for s in stages):
    print("| sum of the stages above | %.3f | %s | |"
          % (sum(median[s] for s in stages),
             "%.1f %%" % (100.0 * sum(median[s] for s in stages) / step) if step else ""))
print()
system = counters.get("BM_UmfpackFromScratch", {})
mesh = counters.get("BM_RegionMesh", {})
if system or mesh:
    print("Height system: %d unknowns, %d non-zeros; region mesh: %d vertices, %d faces."
          % (system.get("unknowns", 0), system.get("nonzeros", 0), mesh.get("vertices", 0),
             mesh.get("faces", 0)))


def medians(path):
    with open(path) as f:
        run = json.load(f)
    found = {}
    for b in run["benchmarks"]:
        if b.get("error_occurred"):
            print("bench: %s failed in %s: %s" % (b["run_name"], path, b.get("error_message", "")),
                  file=sys.stderr)
            sys.exit(1)
        if b.get("aggregate_name") == "median":
            found[b["run_name"].split("/")[0]] = b["real_time"] * scale[b["time_unit"]]
    return found, run["context"]


def quantile(sorted_values, q):
    # Linear interpolation between the closest ranks.
    position = q * (len(sorted_values) - 1)
    low = int(position)
    high = min(low + 1, len(sorted_values) - 1)
    return sorted_values[low] + (sorted_values[high] - sorted_values[low]) * (position - low)


pair_dir, pair_count = sys.argv[3], int(sys.argv[4])
if pair_count:
    ratios = {"BM_Step_Gl": [], "BM_Step_Computation": []}
    loads = []
    for i in range(pair_count):
        step_medians, step_context = medians("%s/step-%d.json" % (pair_dir, i))
        reference_medians, _ = medians("%s/reference-%d.json" % (pair_dir, i))
        loads.append(step_context.get("load_avg", [0.0])[0])
        reference = reference_medians["BM_UmfpackFromScratch"]
        for key in ratios:
            ratios[key].append(step_medians[key] / reference)
    print()
    print("Ratio to the from-scratch UMFPACK solve alone (reference BLAS), measured in %d pairs "
          "(per pair: step median / reference median, each of %s repetitions; one-minute load "
          "average %.1f to %.1f during the pairs):"
          % (pair_count, sys.argv[5], min(loads), max(loads)))
    print()
    print("| whole step | median ratio | min – max | interquartile range |")
    print("|---|---:|---:|---:|")
    for key, label in (("BM_Step_Gl", "GL (surface and upload included)"),
                       ("BM_Step_Computation", "computation only")):
        values = sorted(ratios[key])
        print("| %s | %.2f | %.2f – %.2f | %.2f – %.2f |"
              % (label, quantile(values, 0.5), values[0], values[-1], quantile(values, 0.25),
                 quantile(values, 0.75)))
PY
