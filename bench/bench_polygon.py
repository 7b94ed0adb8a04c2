"""Polygon ear clipping and second moments: native against plain Python (goal: at least 20x at n = 1,000).

The polygons are random star-shaped rings (sorted angles, random radii),
the same corners for both sides. The plain side runs the same algorithm
in plain Python; at n = 1,000 one plain triangulation takes about a
minute, so it is timed once, and at n = 5,000 only the native side runs.
mapbox-earcut (a different, O(n log n)-ish algorithm) is shown as a floor,
with native's time as a multiple of it (goal: within 5x at n = 1,000 and
n = 5,000).
"""

import math
import random
import time

import plain_polygon
from quarnel.geometry import Point, Polygon

GOAL = 20.0
EARCUT_GOAL = 5.0  # native time / mapbox-earcut time, at most


def star(n, seed):
    rng = random.Random(seed)
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    # radius grows with n, so that corners stay far apart beyond the tolerances
    return [(n * r * math.cos(a), n * r * math.sin(a)) for a, r in zip(angles, (rng.uniform(0.3, 1) for _ in angles))]


def once(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def earcut_floor(coordinates):
    try:
        import mapbox_earcut
        import numpy as np
    except ImportError:
        return None
    vertices = np.array(coordinates, dtype=float)
    rings = np.array([len(coordinates)], dtype=np.uint32)
    timer_start = time.perf_counter()
    rounds = 0
    while time.perf_counter() - timer_start < 0.2:
        mapbox_earcut.triangulate_float64(vertices, rings)
        rounds += 1
    return (time.perf_counter() - timer_start) / rounds


def run(report):
    report.section("Polygon (plain / native; goal >= 20x at n = 1,000)")
    native_times = {}
    for n in (100, 1000, 5000):
        coordinates = star(n, seed=n)
        native = Polygon([Point(x, y) for x, y in coordinates])
        plain = plain_polygon.Polygon([plain_polygon.Point(x, y) for x, y in coordinates], verify=False)
        goal = GOAL if n == 1000 else None
        if n == 100:
            report.compare(f"triangulate n={n}", native._triangles, plain._triangles, goal)
            report.compare(f"moment_of_inertia n={n}", lambda: native.moment_of_inertia, lambda: plain.moment_of_inertia)
            native_times[n] = report.best(native._triangles)
        elif n == 1000:
            t_native = report.best(native._triangles)
            t_plain = once(plain._triangles)
            ratio = t_plain / t_native
            mark = "  ok" if ratio >= GOAL else f"  below {GOAL}x"
            report.row(f"triangulate n={n}", f"{t_native * 1e3:.2f} ms", f"{t_plain * 1e3:.0f} ms", f"{ratio:.0f}x{mark}")
            t_moments = report.best(lambda: native.moment_of_inertia)
            report.row(f"moment_of_inertia n={n}", f"{t_moments * 1e3:.2f} ms", "(2 x the above)", "")
            native_times[n] = t_native
        else:
            t_native = report.best(native._triangles, number=1)
            t_moments = report.best(lambda: native.moment_of_inertia, number=1)
            report.row(f"triangulate n={n}", f"{t_native * 1e3:.1f} ms", "not run", "")
            report.row(f"moment_of_inertia n={n}", f"{t_moments * 1e3:.1f} ms", "not run", "")
            native_times[n] = t_native
        floor = earcut_floor(coordinates)
        if floor is not None:
            multiple = native_times[n] / floor
            mark = ""
            if n in (1000, 5000):
                mark = "  ok" if multiple <= EARCUT_GOAL else f"  above {EARCUT_GOAL:.0f}x"
            report.row(f"  mapbox-earcut n={n}", f"{floor * 1e6:.0f} us", f"native {multiple:.1f}x", f"floor{mark}")
    growth_small = math.log(native_times[1000] / native_times[100]) / math.log(10)
    growth_large = math.log(native_times[5000] / native_times[1000]) / math.log(5)
    report.row("native growth exponent", f"{growth_small:.2f}", f"{growth_large:.2f}", "(100-1k, 1k-5k)")
