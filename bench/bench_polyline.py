"""Polyline path algorithms: native against the plain-Python reference
(goal: at least 20x on two random 2,000-point polylines, and time growing
about linearly with the size for well-separated inputs).

The plain reference tests every segment pair, so it takes about a minute per
call at 2,000 points: it is timed once, the native side as the best of a few
runs.
"""

import math
import random
import time

import numpy as np

import plain_point
import plain_polyline
from quarnel.geometry import Point, Polyline

GOAL = 20.0
SIZE = 2000


def walk(seed, n, start_y):
    """A random walk of n points going right on the whole, starting at height start_y."""
    rng = random.Random(seed)
    x, y = 0.0, start_y
    points = []
    for _ in range(n):
        x += rng.uniform(-0.2, 1.0)
        y += rng.uniform(-1.0, 1.0)
        points.append((x, y))
    return points


def profiles(seed, n):
    """Two random profiles of n points ascending in x: the second follows the
    first 1.5 above or 1.5 below it, changing sides four times, so they cross
    four times whatever n is (well-separated inputs)."""
    rng = random.Random(seed)
    x, y = 0.0, 0.0
    first = []
    for _ in range(n):
        x += rng.uniform(0.1, 1.0)
        y += rng.uniform(-0.3, 0.3)
        first.append((x, y))
    xs = np.array([p[0] for p in first])
    ys = np.array([p[1] for p in first])
    second = []
    for _ in range(n):
        u = rng.uniform(xs[0], xs[-1])
        side = 1.5 if math.cos(4 * math.pi * (u - xs[0]) / (xs[-1] - xs[0]) + 0.3) > 0 else -1.5
        second.append((u, float(np.interp(u, xs, ys)) + side))
    second.sort()
    return first, second


def native(points):
    return Polyline([Point(*p) for p in points])


def plain(points):
    return plain_polyline.Polyline([plain_point.Point(*p) for p in points])


def best(function, rounds=5):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def once(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def compare(report, name, pair, operation):
    a, b = pair
    t_native = best(lambda: operation(Polyline, native(a), native(b)))
    t_plain, _ = once(lambda: operation(plain_polyline.Polyline, plain(a), plain(b)))
    ratio = t_plain / t_native
    mark = "  ok" if ratio >= GOAL else f"  below {GOAL}x"
    print(f"  {name:<28} {t_native * 1e3:>9.1f} ms {t_plain * 1e3:>9.0f} ms {ratio:>7.0f}x{mark}")


def crossings(cls, a, b):
    return a.intersections_with_polyline(b)


def lowest(cls, a, b):
    return cls.get_lowest_or_highest_profile_x(a, b, True)


def run(report):
    report.section(f"Polyline, {SIZE} points each (plain / native; goal >= {GOAL}x)")
    compare(report, "intersections_with_polyline", (walk(1, SIZE, 0.0), walk(2, SIZE, 4.0)), crossings)
    compare(report, "lowest profile", profiles(3, SIZE), lowest)

    print("\n  growth of the native side (time per call; linear growth doubles it with the size)")
    print(f"  {'points':>8} {'crossings':>10} {'intersections':>14} {'crossings':>10} {'profile':>10}")
    for n in (500, 1000, 2000, 4000, 8000):
        a, b = native(walk(1, n, 0.0)), native(walk(2, n, 4.0))
        first, second = profiles(3, n)
        p, q = native(first), native(second)
        found = len(a.intersections_with_polyline(b))
        t_cross = best(lambda: a.intersections_with_polyline(b), 3)
        profile_crossings = len(p.intersections_with_polyline(q))
        t_profile = best(lambda: Polyline.get_lowest_or_highest_profile_x(p, q, True), 3)
        print(
            f"  {n:>8} {found:>10} {t_cross * 1e3:>11.1f} ms {profile_crossings:>10} {t_profile * 1e3:>7.1f} ms"
        )
