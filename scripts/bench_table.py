#!/usr/bin/env python3
"""Prints scripts/bench.sh's markdown tables from its Google Benchmark JSON files.

Reads:
  STAGES     the stage run of liquid_bench_stages (aggregates only: median and cv
             of every benchmark, the program's BLAS);
  REFERENCE  the BM_UmfpackFromScratch run of liquid_bench_stages_system_blas on the
             reference BLAS, shown as its own row, "BM_UmfpackReferenceBlas";
  PAIR_DIR   the paired runs, step-<i>.json (BM_Step_Gl and BM_Step_Computation) and
             reference-<i>.json (BM_UmfpackFromScratch on the reference BLAS) for i
             from 0 to PAIRS - 1;
  PAIRS, PAIR_REPS  how many pairs there are and how many repetitions each half ran.

Prints to standard output a line naming the build, the repetitions, the load average
and both BLAS libraries; the table of stage medians in milliseconds with each stage's
share of the whole step and its coefficient of variation; the height system's and the
region mesh's sizes; and, when PAIRS is not 0, the table of the whole step's ratio to
the reference solve over the pairs (median, range, interquartile range).

Exits 1, naming them on standard error, if any benchmark reported an error.
"""
import argparse
import json
import sys

# Google Benchmark's time units, in milliseconds.
SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

ROWS = [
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

# The step's parts, which together should come close to the whole step; the rows not
# listed here are wholes, references or outside the step, and get no share.
STAGES = ["BM_NeighbourSearch", "BM_Projection", "BM_Splat", "BM_Contours",
          "BM_Classification", "BM_RegionMesh", "BM_Assembly", "BM_FactorizeSolve",
          "BM_Relaxation", "BM_Averaging", "BM_Normals", "BM_Upload"]
NO_SHARE = ("BM_Step", "BM_DisplayFrame", "BM_Umfpack", "BM_Reset")


def load(path):
    with open(path) as f:
        return json.load(f)


def print_stage_table(data, reference_run):
    """Prints the stage table; exits 1 if any benchmark failed."""
    for b in reference_run["benchmarks"]:
        b["run_name"] = b["run_name"].replace("BM_UmfpackFromScratch", "BM_UmfpackReferenceBlas")
        b["name"] = b["name"].replace("BM_UmfpackFromScratch", "BM_UmfpackReferenceBlas")
    data["benchmarks"] += reference_run["benchmarks"]

    median, cv, counters, failed = {}, {}, {}, []
    for b in data["benchmarks"]:
        name = b["run_name"].split("/")[0]
        if b.get("error_occurred"):
            failed.append("%s: %s" % (name, b.get("error_message", "")))
            continue
        kind = b.get("aggregate_name")
        if kind == "median":
            median[name] = b["real_time"] * SCALE[b["time_unit"]]
            counters[name] = {k: b[k] for k in ("unknowns", "nonzeros", "vertices", "faces")
                              if k in b}
        elif kind == "cv":
            cv[name] = b["real_time"]
    if failed:
        print("bench: benchmarks failed (wrong answer or no GL):\n  "
              + "\n  ".join(sorted(set(failed))), file=sys.stderr)
        sys.exit(1)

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
    for key, label in ROWS:
        if key not in median:
            continue
        share = ("%.1f %%" % (100.0 * median[key] / step)
                 if step and not key.startswith(NO_SHARE) else "")
        print("| %s | %.3f | %s | %.1f |" % (label, median[key], share, 100.0 * cv.get(key, 0.0)))
    if all(s in median for s in STAGES):
        total = sum(median[s] for s in STAGES)
        print("| sum of the stages above | %.3f | %s | |"
              % (total, "%.1f %%" % (100.0 * total / step) if step else ""))
    print()
    system = counters.get("BM_UmfpackFromScratch", {})
    mesh = counters.get("BM_RegionMesh", {})
    if system or mesh:
        print("Height system: %d unknowns, %d non-zeros; region mesh: %d vertices, %d faces."
              % (system.get("unknowns", 0), system.get("nonzeros", 0), mesh.get("vertices", 0),
                 mesh.get("faces", 0)))


def pair_medians(path):
    """Median time in ms of each benchmark of one half of a pair, and the run's context;
    exits 1 if a benchmark failed."""
    run = load(path)
    found = {}
    for b in run["benchmarks"]:
        if b.get("error_occurred"):
            print("bench: %s failed in %s: %s" % (b["run_name"], path, b.get("error_message", "")),
                  file=sys.stderr)
            sys.exit(1)
        if b.get("aggregate_name") == "median":
            found[b["run_name"].split("/")[0]] = b["real_time"] * SCALE[b["time_unit"]]
    return found, run["context"]


def quantile(sorted_values, q):
    # Linear interpolation between the closest ranks.
    position = q * (len(sorted_values) - 1)
    low = int(position)
    high = min(low + 1, len(sorted_values) - 1)
    return sorted_values[low] + (sorted_values[high] - sorted_values[low]) * (position - low)


def print_ratio_table(pair_dir, pair_count, pair_reps):
    ratios = {"BM_Step_Gl": [], "BM_Step_Computation": []}
    loads = []
    for i in range(pair_count):
        step_medians, step_context = pair_medians("%s/step-%d.json" % (pair_dir, i))
        reference_medians, _ = pair_medians("%s/reference-%d.json" % (pair_dir, i))
        loads.append(step_context.get("load_avg", [0.0])[0])
        reference = reference_medians["BM_UmfpackFromScratch"]
        for key in ratios:
            ratios[key].append(step_medians[key] / reference)
    print()
    print("Ratio to the from-scratch UMFPACK solve alone (reference BLAS), measured in %d pairs "
          "(per pair: step median / reference median, each of %s repetitions; one-minute load "
          "average %.1f to %.1f during the pairs):"
          % (pair_count, pair_reps, min(loads), max(loads)))
    print()
    print("| whole step | median ratio | min – max | interquartile range |")
    print("|---|---:|---:|---:|")
    for key, label in (("BM_Step_Gl", "GL (surface and upload included)"),
                       ("BM_Step_Computation", "computation only")):
        values = sorted(ratios[key])
        print("| %s | %.2f | %.2f – %.2f | %.2f – %.2f |"
              % (label, quantile(values, 0.5), values[0], values[-1], quantile(values, 0.25),
                 quantile(values, 0.75)))


def main():
    parser = argparse.ArgumentParser(
        description="Prints scripts/bench.sh's tables from its benchmark JSON files.")
    parser.add_argument("stages", metavar="STAGES", help="JSON of the stage run")
    parser.add_argument("reference", metavar="REFERENCE",
                        help="JSON of the reference-BLAS UMFPACK run")
    parser.add_argument("pair_dir", metavar="PAIR_DIR",
                        help="folder of step-<i>.json and reference-<i>.json")
    parser.add_argument("pairs", metavar="PAIRS", type=int, help="number of pairs (0: none)")
    parser.add_argument("pair_reps", metavar="PAIR_REPS", type=int,
                        help="repetitions of each half of a pair")
    args = parser.parse_args()

    print_stage_table(load(args.stages), load(args.reference))
    if args.pairs:
        print_ratio_table(args.pair_dir, args.pairs, args.pair_reps)


if __name__ == "__main__":
    main()
