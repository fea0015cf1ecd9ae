#!/usr/bin/env python3
"""Prints the backend comparison tables of scripts/bench-backends.sh.

Reads every <label>.json (Google Benchmark output with repetitions) in the folder
given and prints, for each BLAS set-up, the median milliseconds of one from-scratch
cycle per backend and its ratio to UMFPACK on the reference BLAS, first as a mean
over the recorded run systems and then system by system.

Usage: scripts/backends_table.py OUT_DIR
"""
import glob, json, os, re, statistics, sys

if len(sys.argv) != 2:
    sys.exit(__doc__.strip().splitlines()[-1])
out = sys.argv[1]
order = ["reference", "openblas-t1", "openblas-pinned-in-code"]
files = sorted(glob.glob(os.path.join(out, "*.json")))
labels = [os.path.basename(f)[:-5] for f in files]
labels = [l for l in order if l in labels] + sorted(
    (l for l in labels if l not in order), key=lambda l: int(re.search(r"t(\d+)", l).group(1)))

# medians[label][(benchmark, system)] = median time in ms
medians, contexts = {}, {}
for label in labels:
    with open(os.path.join(out, label + ".json")) as f:
        data = json.load(f)
    contexts[label] = data["context"].get("blas", "?")
    table = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        kind, _, system = name.rpartition("/")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        table[(kind, system)] = b["real_time"] * scale
    medians[label] = table

systems = sorted({s for t in medians.values() for (_, s) in t})
run_systems = [s for s in systems if s.startswith("run_")] or systems
backends = ["umfpack", "umfpack_transposed", "klu", "cholmod_simplicial", "cholmod_supernodal",
            "cholmod_auto", "layer"]
rank = lambda k: (k.startswith("symmetry"),
                  backends.index(k[6:]) if k[6:] in backends else len(backends), k)
kinds = sorted({k for t in medians.values() for (k, _) in t}, key=rank)
base = ("cycle/umfpack", "reference")

def mean_over(label, kind, names):
    values = [medians[label].get((kind, s)) for s in names]
    values = [v for v in values if v is not None]
    return statistics.mean(values) if values else None

def table(names, title):
    print(title)
    width = max(len(k) for k in kinds) + 7
    print("".ljust(width) + "".join(l.rjust(25) for l in labels))
    ref = mean_over(base[1], base[0], names)
    for kind in kinds:
        row = (kind + " (us)" if kind.startswith("symmetry") else kind).ljust(width)
        for label in labels:
            v = mean_over(label, kind, names)
            if v is None:
                cell = "-"
            elif kind.startswith("symmetry"):
                cell = "%.1f" % (v * 1000.0)
            else:
                cell = "%.2f (%.2fx)" % (v, v / ref)
            row += cell.rjust(25)
        print(row)
    print()

for label in labels:
    print("%-26s %s" % (label, contexts[label]))
print("cycle/layer is '-' where OpenBLAS ran more than one thread: the layer pins it to one.")
print()
table(run_systems, "Median ms of one from-scratch cycle, mean over %s; (ratio to umfpack + reference BLAS):"
      % ", ".join(run_systems))
for s in systems:
    table([s], "Median ms on %s:" % s)
