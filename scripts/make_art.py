#!/usr/bin/env python3
"""Makes the scene's own art under data/Texture/: the disc mesh, the pebble
texture and the six sky-box faces.

Pure standard-library Python (the PNGs are written with zlib); the JPEG is
encoded by ImageMagick's `convert` from a temporary PPM. The results are kept in
the repository, so the build never runs this; run it again only to change the art:

    python3 scripts/make_art.py [--sky-size 512] [--only disc|stone|sky]

Everything is seeded, so a run reproduces the committed files (up to the JPEG
encoder's version).
"""

import argparse
import math
import os
import random
import struct
import subprocess
import tempfile
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(TOP, "data", "Texture")


# ---------------------------------------------------------------- small helpers

def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def to_byte(v):
    return int(clamp(v) * 255.0 + 0.5)


def write_png(path, width, height, rows):
    """rows: list of bytearrays of 3*width bytes (8-bit RGB, top row first)."""
    # Each row gets the PNG filter that leaves the smallest residuals (the usual
    # heuristic); smooth skies then compress to a fraction of their unfiltered size.
    raw = bytearray()
    prev = bytearray(3 * width)
    for r in rows:
        r = bytes(r)
        n = len(r)
        sub = bytearray(n)
        up = bytearray(n)
        avg = bytearray(n)
        paeth = bytearray(n)
        for i in range(n):
            a = r[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            x = r[i]
            sub[i] = (x - a) & 255
            up[i] = (x - b) & 255
            avg[i] = (x - ((a + b) >> 1)) & 255
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
            paeth[i] = (x - pred) & 255
        candidates = [(0, r), (1, sub), (2, up), (3, avg), (4, paeth)]
        kind, data = min(candidates, key=lambda kc: sum(v if v < 128 else 256 - v for v in kc[1]))
        raw.append(kind)
        raw += data
        prev = r
    raw = bytes(raw)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_jpeg(path, width, height, rows, quality):
    # Baseline (not progressive) JPEG: the image loader reads baseline only.
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for r in rows:
            f.write(bytes(r))
        ppm = f.name
    try:
        subprocess.run(["convert", ppm, "-interlace", "none", "-sampling-factor", "4:2:0",
                        "-strip", "-quality", str(quality), path], check=True)
    finally:
        os.unlink(ppm)


class ValueNoise:
    """Smooth value noise on an integer lattice, 2-D and 3-D, from a seeded table."""

    def __init__(self, seed):
        rnd = random.Random(seed)
        self.perm = list(range(256))
        rnd.shuffle(self.perm)
        self.perm += self.perm
        self.vals = [rnd.random() for _ in range(256)]

    def _h2(self, i, j):
        p = self.perm
        return self.vals[p[(p[i & 255] + j) & 255]]

    def _h3(self, i, j, k):
        p = self.perm
        return self.vals[p[(p[(p[i & 255] + j) & 255] + k) & 255]]

    def n2(self, x, y):
        xi, yi = math.floor(x), math.floor(y)
        fx, fy = x - xi, y - yi
        ux, uy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = self._h2(xi, yi)
        b = self._h2(xi + 1, yi)
        c = self._h2(xi, yi + 1)
        d = self._h2(xi + 1, yi + 1)
        return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy

    def n3(self, x, y, z):
        xi, yi, zi = math.floor(x), math.floor(y), math.floor(z)
        fx, fy, fz = x - xi, y - yi, z - zi
        ux, uy, uz = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy), fz * fz * (3 - 2 * fz)
        h = self._h3
        x00 = h(xi, yi, zi) + (h(xi + 1, yi, zi) - h(xi, yi, zi)) * ux
        x10 = h(xi, yi + 1, zi) + (h(xi + 1, yi + 1, zi) - h(xi, yi + 1, zi)) * ux
        x01 = h(xi, yi, zi + 1) + (h(xi + 1, yi, zi + 1) - h(xi, yi, zi + 1)) * ux
        x11 = h(xi, yi + 1, zi + 1) + (h(xi + 1, yi + 1, zi + 1) - h(xi, yi + 1, zi + 1)) * ux
        y0 = x00 + (x10 - x00) * uy
        y1 = x01 + (x11 - x01) * uy
        return y0 + (y1 - y0) * uz

    def fbm2(self, x, y, octaves, gain=0.5):
        s, a, norm = 0.0, 1.0, 0.0
        for _ in range(octaves):
            s += a * self.n2(x, y)
            norm += a
            a *= gain
            x, y = x * 2.03 + 17.1, y * 2.03 + 5.3
        return s / norm

    def fbm3(self, x, y, z, octaves, gain=0.5):
        s, a, norm = 0.0, 1.0, 0.0
        for _ in range(octaves):
            s += a * self.n3(x, y, z)
            norm += a
            a *= gain
            x, y, z = x * 2.03 + 17.1, y * 2.03 + 5.3, z * 2.03 + 11.7
        return s / norm


# ---------------------------------------------------------------- disc mesh

def make_disc(path, rings=20):
    """Unit disc in z = 0: a centre vertex and `rings` concentric rings, ring k
    holding 6k vertices, stitched ring to ring. 6 * rings^2 triangles, all
    counter-clockwise seen from +z."""
    verts = [(0.0, 0.0)]
    ring_start = [0]
    for k in range(1, rings + 1):
        ring_start.append(len(verts))
        n = 6 * k
        r = k / rings
        # A half-step twist per ring keeps the triangles between rings well shaped.
        phase = 0.5 * (k % 2) * 2 * math.pi / n
        for i in range(n):
            a = phase + 2 * math.pi * i / n
            verts.append((r * math.cos(a), r * math.sin(a)))

    def ring_angle(k, i):
        n = 6 * k
        return 0.5 * (k % 2) * 2 * math.pi / n + 2 * math.pi * i / n

    tris = []
    # Innermost fan.
    for i in range(6):
        tris.append((0, ring_start[1] + i, ring_start[1] + (i + 1) % 6))
    # Between ring k-1 and ring k: march both rings once round by angle, always
    # advancing the ring whose next vertex comes first; each step adds one triangle.
    for k in range(2, rings + 1):
        m, n = 6 * (k - 1), 6 * k
        inner = lambda i: ring_start[k - 1] + i % m
        outer = lambda j: ring_start[k] + j % n
        i = j = 0
        while i < m or j < n:
            take_inner = j == n or (i < m and ring_angle(k - 1, i + 1) < ring_angle(k, j + 1))
            if take_inner:
                tris.append((inner(i), outer(j), inner(i + 1)))
                i += 1
            else:
                tris.append((inner(i), outer(j), outer(j + 1)))
                j += 1

    fixed = []
    for a, b, c in tris:
        (ax, ay), (bx, by), (cx, cy) = verts[a], verts[b], verts[c]
        cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
        assert abs(cross) > 1e-9, "degenerate triangle"
        fixed.append((a, b, c) if cross > 0 else (a, c, b))

    with open(path, "w") as f:
        f.write("# unit disc in the z = 0 plane, %d vertices, %d triangles, counter-clockwise from +z\n"
                % (len(verts), len(fixed)))
        for x, y in verts:
            f.write("v %.6f %.6f 0\n" % (x, y))
        for a, b, c in fixed:
            f.write("f %d %d %d\n" % (a + 1, b + 1, c + 1))
    return len(verts), len(fixed)


# ---------------------------------------------------------------- pebble texture

def make_stone(path, size=512, cells=11, seed=7):
    """Rounded pebbles on a jittered grid (tileable), set in darker sandy grout,
    lit from the upper left. Warm greys and browns, not too contrasty, so that the
    floor still reads through the liquid's sky reflection."""
    rnd = random.Random(seed)
    noise = ValueNoise(seed + 1)
    cell = size / cells
    palette = [(0.62, 0.57, 0.50), (0.55, 0.50, 0.45), (0.66, 0.60, 0.52), (0.50, 0.44, 0.38),
               (0.58, 0.55, 0.52), (0.68, 0.62, 0.55), (0.47, 0.42, 0.37), (0.60, 0.52, 0.43),
               (0.52, 0.49, 0.47), (0.64, 0.55, 0.45)]
    pebbles = {}
    for cy in range(cells):
        for cx in range(cells):
            px = (cx + 0.5 + rnd.uniform(-0.28, 0.28)) * cell
            py = (cy + 0.5 + rnd.uniform(-0.28, 0.28)) * cell
            base = palette[rnd.randrange(len(palette))]
            shade = rnd.uniform(0.88, 1.12)
            colour = tuple(clamp(c * shade) for c in base)
            # Elongation and direction so that the pebbles are not all round.
            ang = rnd.uniform(0, math.pi)
            stretch = rnd.uniform(1.0, 1.35)
            radius = rnd.uniform(0.55, 0.75) * cell
            pebbles[(cx, cy)] = (px, py, colour, math.cos(ang), math.sin(ang), stretch, radius)

    def nearest(x, y):
        gx, gy = int(x // cell), int(y // cell)
        best = [(1e18, None), (1e18, None)]
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                cx, cy = gx + dx, gy + dy
                px, py, colour, ca, sa, st, _ = pebbles[(cx % cells, cy % cells)]
                px += (cx - cx % cells) * cell
                py += (cy - cy % cells) * cell
                ux, uy = x - px, y - py
                # Distance in the pebble's own stretched frame.
                a = (ux * ca + uy * sa) / st
                b = (-ux * sa + uy * ca) * st ** 0.5
                d = math.sqrt(a * a + b * b)
                if d < best[0][0]:
                    best[1] = best[0]
                    best[0] = (d, (cx, cy))
                elif d < best[1][0]:
                    best[1] = (d, (cx, cy))
        return best

    height = [[0.0] * size for _ in range(size)]
    owner = [[None] * size for _ in range(size)]
    grout_w = 0.06 * cell
    for y in range(size):
        hrow, orow = height[y], owner[y]
        for x in range(size):
            (d1, c1), (d2, _) = nearest(x + 0.5, y + 0.5)
            edge = 0.5 * (d2 - d1)                  # about the distance to the cell border
            radius = pebbles[(c1[0] % cells, c1[1] % cells)][6]
            # A smooth dome over the pebble's own ellipse, rounded further where it
            # meets the grout, so neither the cell's corners nor its medial ridges show.
            r = d1 / radius
            dome = math.sqrt(max(0.0, 1.0 - r * r))
            rim = smoothstep(grout_w, grout_w + 0.18 * cell, edge)
            inside = edge > grout_w and r < 1.0
            hrow[x] = dome * math.sqrt(rim) if inside else 0.0
            orow[x] = c1 if inside else None

    light = (-0.55, -0.55, 0.63)                    # from the upper left (image rows go down)
    ln = math.sqrt(sum(c * c for c in light))
    light = tuple(c / ln for c in light)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            hx = height[y][(x + 1) % size] - height[y][(x - 1) % size]
            hy = height[(y + 1) % size][x] - height[(y - 1) % size][x]
            k = 6.0
            nx, ny, nz = -k * hx, -k * hy, 1.0
            nl = math.sqrt(nx * nx + ny * ny + nz * nz)
            diffuse = max(0.0, (nx * light[0] + ny * light[1] + nz * light[2]) / nl)
            grain = noise.fbm2(x * 0.09, y * 0.09, 3)
            fine = noise.n2(x * 0.6 + 100, y * 0.6)
            c = owner[y][x]
            if c is None:
                # Grout: coarse dark sand with speckle.
                g = 0.30 + 0.10 * grain + 0.06 * fine
                col = (g * 1.02, g * 0.93, g * 0.80)
                shade = 0.75 + 0.25 * diffuse
            else:
                base = pebbles[(c[0] % cells, c[1] % cells)][2]
                mottle = 0.86 + 0.22 * grain + 0.07 * (fine - 0.5)
                col = tuple(v * mottle for v in base)
                # Ambient occlusion towards the rim, diffuse light and a soft sheen.
                ao = 0.55 + 0.45 * height[y][x]
                sheen = max(0.0, diffuse - 0.93) * 3.0
                shade = ao * (0.45 + 0.75 * diffuse) + sheen
            row += bytes((to_byte(col[0] * shade), to_byte(col[1] * shade), to_byte(col[2] * shade)))
        rows.append(row)
    write_jpeg(path, size, size, rows, 90)


# ---------------------------------------------------------------- sky box

# GL's cube-map faces in upload order, each giving the direction of its texel
# (sc, tc) in [-1, 1], by OpenGL's cube-map face selection (major axis, sc, tc).
# Texel rows are uploaded top row first, so row j has tc = 2 (j + 0.5) / n - 1.
FACES = [
    ("posx.png", lambda s, t: (1.0, -t, -s)),
    ("negx.png", lambda s, t: (-1.0, -t, s)),
    ("posy.png", lambda s, t: (s, 1.0, t)),
    ("negy.png", lambda s, t: (s, -1.0, -t)),
    ("posz.png", lambda s, t: (s, -t, 1.0)),
    ("negz.png", lambda s, t: (-s, -t, -1.0)),
]


def normalise(v):
    n = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / n, v[1] / n, v[2] / n)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


# The rotation the scene opens with, column by column (the sky box draws its cube
# turned by it). The sky is laid out in the world as seen in that opening view
# and carried back into the cube's own frame, so its horizon is level on screen.
OPENING_ROTATION_COLUMNS = (
    (0.930349, 0.366249, -0.0175686),
    (-0.364029, 0.928328, 0.0753928),
    (0.0439219, -0.0637471, 0.996997),
)


def world_to_cube(w):
    """The cube-space direction that the opening rotation turns into world w."""
    return normalise(tuple(dot(col, w) for col in OPENING_ROTATION_COLUMNS))


class Sky:
    """A clear afternoon sky with fair-weather clouds over open sea. `up` and `sun`
    are cube-space directions."""

    def __init__(self, up, sun, seed=3):
        self.up = normalise(up)
        # Two axes across the horizon plane, for the cloud layer and the waves.
        helper = (1.0, 0.0, 0.0) if abs(self.up[0]) < 0.9 else (0.0, 1.0, 0.0)
        self.e1 = normalise(cross(helper, self.up))
        self.e2 = cross(self.up, self.e1)
        self.sun = normalise(sun)
        self.noise = ValueNoise(seed)
        self.wave_noise = ValueNoise(seed + 10)

    def sky(self, d, up, sun_cos):
        zenith = (0.13, 0.33, 0.70)
        mid = (0.33, 0.57, 0.87)
        horizon = (0.78, 0.86, 0.93)
        t = up ** 0.5
        col = mix(horizon, mid, smoothstep(0.0, 0.5, t))
        col = mix(col, zenith, smoothstep(0.4, 1.0, t))
        # Sun glow, brightening the sky around it and warming the haze below it.
        glow = max(0.0, sun_cos)
        col = mix(col, (1.0, 0.93, 0.78), 0.35 * glow ** 6 * (1.0 - 0.5 * t))
        # Clouds: 3-D noise on the direction, squashed vertically so that the
        # clouds lie flat and bunch up towards the horizon as they recede.
        k = 2.6
        n = self.noise.fbm3(dot(d, self.e1) * k, up * k * 3.5 + 0.5 / (up + 0.25), dot(d, self.e2) * k, 5)
        cover = smoothstep(0.55, 0.74, n) * smoothstep(0.03, 0.14, up)
        if cover > 0.0:
            # Bright tops towards the sun, blue-grey undersides in the thick parts.
            body = smoothstep(0.62, 0.9, n)
            cloud = (0.98, 0.98, 0.99)
            cloud = mix(cloud, (0.68, 0.72, 0.80), 0.55 * body)
            cloud = mix(cloud, (1.0, 0.97, 0.90), 0.4 * glow ** 3)
            col = mix(col, cloud, 0.92 * cover)
        col = mix(col, (1.0, 0.96, 0.86), 0.6 * glow ** 60)
        if sun_cos > 0.9993:
            col = (1.0, 0.99, 0.95)
        return col

    def sea(self, d, up, sun_cos):
        down = -up
        deep = (0.02, 0.12, 0.21)
        near = (0.08, 0.27, 0.40)
        col = mix(near, deep, smoothstep(0.0, 0.6, down ** 0.6))
        # Waves on the plane one unit below the eye, fading out where they would
        # shrink below a texel towards the horizon.
        h = 1.0 / (down + 0.02)
        u, v = dot(d, self.e1) * h, dot(d, self.e2) * h
        detail = smoothstep(0.0, 0.08, down)
        w = self.wave_noise.fbm2(u * 3.0 + 50.0, v * 5.0 + 20.0, 4)
        col = tuple(c * (1.0 + detail * 0.45 * (w - 0.5)) for c in col)
        # The sky mirrored in the sea, stronger at grazing angles.
        mirrored = tuple(d[i] + 2.0 * down * self.up[i] for i in range(3))
        fresnel = 0.02 + 0.6 * (1.0 - down) ** 5
        col = mix(col, self.sky_plain(mirrored), fresnel)
        # The sun's glitter path.
        glint = max(0.0, dot(mirrored, self.sun)) ** 40 * smoothstep(0.45, 0.75, w)
        col = mix(col, (1.0, 0.96, 0.85), clamp(1.5 * glint))
        # Haze where the sea meets the sky, reaching the sky's own horizon colour at
        # the horizon so that no seam runs along it.
        haze = 1.0 - smoothstep(0.0, 0.05, down)
        return mix(col, (0.78, 0.86, 0.93), haze * haze)

    def sky_plain(self, d):
        up = max(0.0, dot(d, self.up))
        return mix((0.78, 0.86, 0.93), (0.30, 0.52, 0.82), smoothstep(0.0, 0.6, up ** 0.5))

    def colour(self, d):
        up = dot(d, self.up)
        sun_cos = dot(d, self.sun)
        return self.sky(d, up, sun_cos) if up >= 0.0 else self.sea(d, up, sun_cos)


def make_sky(size, up, sun):
    sky = Sky(up, sun)
    for name, direction in FACES:
        rows = []
        for j in range(size):
            t = 2.0 * (j + 0.5) / size - 1.0
            row = bytearray()
            for i in range(size):
                s = 2.0 * (i + 0.5) / size - 1.0
                col = sky.colour(normalise(direction(s, t)))
                # An ordered dither half a step deep keeps the gradients from banding
                # while still compressing well.
                dither = (((i * 7 + j * 13) % 8) - 3.5) / (8.0 * 255.0)
                row += bytes(to_byte(c + dither) for c in col)
            rows.append(row)
        write_png(os.path.join(OUT, name), size, size, rows)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sky-size", type=int, default=512)
    ap.add_argument("--only", choices=["disc", "stone", "sky"])
    args = ap.parse_args()
    os.makedirs(OUT, exist_ok=True)
    if args.only in (None, "disc"):
        v, f = make_disc(os.path.join(OUT, "circle.obj"))
        print("circle.obj: %d vertices, %d triangles" % (v, f))
    if args.only in (None, "stone"):
        make_stone(os.path.join(OUT, "stone.jpg"))
        print("stone.jpg")
    if args.only in (None, "sky"):
        # The camera looks down -z with y up on screen, and past the disc it sees
        # only a narrow cone of the cube round -z. The zenith is therefore put
        # "up" on screen, tipped slightly away from the eye so that the horizon
        # runs level across the lower half of that view, sky and clouds above, sea
        # below. The sun stands behind the eye, where the liquid's highlight puts
        # it, so the liquid, which mirrors what lies behind the eye, catches its glow.
        make_sky(args.sky_size, up=world_to_cube((0.0, 1.0, -0.08)),
                 sun=world_to_cube((0.45, 0.55, 0.70)))
        print("sky faces")


if __name__ == "__main__":
    main()
