#!/usr/bin/env python3
"""Writes data/Frame/PBF.txt, the initial particle state of the demo.

The liquid starts as a round pool, a little off the centre of the wall, packed on
a jittered hexagonal lattice, and moving: it turns about its own centre and
drifts towards the wall, so it swirls and sloshes from the first frames.

File layout: the x and y of the 676 positions in particle order, then the x and y
of the 676 velocities, one pair per line. The program scales the velocities by
0.6 when it reads them, so the speeds written here are 1/0.6 of the ones it runs.

Deterministic: the same file comes out on every run.
    python3 scripts/make_particle_state.py [output path]
"""

import math
import random
import sys
from pathlib import Path

COUNT = 676
SPACING = 0.038           # a little under the lattice of 0.04: near rest density
CENTRE = (0.06, -0.04)
JITTER = 0.003            # breaks the lattice's symmetry so the motion is not banded
SWIRL = 3.0               # angular velocity about the pool's centre, radians per time unit
SLOSH = (1.1, 0.5)        # drift of the whole pool, world units per time unit
READ_SCALE = 0.6          # applied by the program to every velocity it reads
WALL = 0.8


def pool_positions():
    """The COUNT hexagonal lattice sites nearest CENTRE, jittered."""
    rows = int(1.0 / SPACING) + 2
    sites = []
    for i in range(-rows, rows + 1):
        for j in range(-rows, rows + 1):
            x = (j + 0.5 * (i % 2)) * SPACING
            y = i * SPACING * math.sqrt(3.0) / 2.0
            sites.append((x, y))
    sites.sort(key=lambda p: (p[0] * p[0] + p[1] * p[1], p[1], p[0]))
    rng = random.Random(20240601)
    pool = []
    for x, y in sites[:COUNT]:
        pool.append((CENTRE[0] + x + rng.uniform(-JITTER, JITTER),
                     CENTRE[1] + y + rng.uniform(-JITTER, JITTER)))
    # Row order, bottom to top, as the program's own lattice is numbered.
    pool.sort(key=lambda p: (round(p[1] / SPACING), p[0]))
    return pool


def velocity(x, y):
    """Swirl about the pool's centre plus a uniform slosh, as written to the file."""
    dx, dy = x - CENTRE[0], y - CENTRE[1]
    vx = -SWIRL * dy + SLOSH[0]
    vy = SWIRL * dx + SLOSH[1]
    return vx / READ_SCALE, vy / READ_SCALE


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "data" / "Frame" / "PBF.txt"
    positions = pool_positions()
    assert len(positions) == COUNT
    assert all(math.hypot(x, y) < WALL for x, y in positions)
    lines = ["%.9f %.9f" % p for p in positions]
    lines += ["%.9f %.9f" % velocity(x, y) for x, y in positions]
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text("\n".join(lines) + "\n")
    radius = max(math.hypot(x - CENTRE[0], y - CENTRE[1]) for x, y in positions)
    print("wrote %s: %d particles, pool radius %.3f" % (out, COUNT, radius))


if __name__ == "__main__":
    main()
