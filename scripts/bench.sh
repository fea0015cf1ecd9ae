#!/usr/bin/env bash
# Times one step of the demo, whole and stage by stage, on the recorded mid-run state
# (bench/state/midrun.txt), and the from-scratch UMFPACK solve of that step's height
# system; prints a markdown table of medians and the ratio of the whole step to that
# solve (the step's target is a ratio below 1).
#
# Builds Release into BUILD_DIR (default build-bench-release) and runs everything under
# xvfb-run, since the upload, the GL step and the frame need a GL context. Environment:
# REPS (repetitions, default 10), MIN_TIME (seconds per repetition, default 0.5).
# Extra arguments go to the benchmark binary (e.g. --benchmark_filter=Step).
# Re-record the state with: BUILD_DIR/bench/liquid_record_midrun [steps] [output].
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench-release}
reps=${REPS:-10}
min_time=${MIN_TIME:-0.5}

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

python3 - "$out" "$ref_out" <<'PY'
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
reference = median.get("BM_UmfpackReferenceBlas")
if reference:
    for key, label in (("BM_Step_Gl", "whole step (GL)"),
                       ("BM_Step_Computation", "whole step (computation only)")):
        if key in median:
            print("Ratio %s / from-scratch UMFPACK solve alone (reference BLAS): %.2f"
                  % (label, median[key] / reference))
PY
