"""Polyline path algorithms: native against the plain-Python reference
(goal: at least 20x on two random 2,000-point polylines, and time growing
about linearly with the size for well-separated inputs).

The plain reference tests every segment pair, so it takes about a minute per
call at 2,000 points: it is timed once, the native side as the best of a few
runs.
"""

import random
import time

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


def profile(seed, n, start_y):
    """A random profile of n points ascending in x, starting at height start_y."""
    rng = random.Random(seed)
    x, y = 0.0, start_y
    points = []
    for _ in range(n):
        x += rng.uniform(0.1, 1.0)
        y += rng.uniform(-0.5, 0.5)
        points.append((x, y))
    return points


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


def compare(report, name, make_a, make_b, operation):
    a, b = make_a(), make_b()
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
    compare(report, "intersections_with_polyline", lambda: walk(1, SIZE, 0.0), lambda: walk(2, SIZE, 4.0), crossings)
    compare(report, "lowest profile", lambda: profile(3, SIZE, 0.0), lambda: profile(4, SIZE, 3.0), lowest)

    print("\n  growth of the native side (time per call; linear growth doubles it with the size)")
    print(f"  {'points':>8} {'crossings':>10} {'intersections':>14} {'profile':>10}")
    for n in (500, 1000, 2000, 4000, 8000):
        a, b = native(walk(1, n, 0.0)), native(walk(2, n, 4.0))
        p, q = native(profile(3, n, 0.0)), native(profile(4, n, 3.0))
        found = len(a.intersections_with_polyline(b))
        t_cross = best(lambda: a.intersections_with_polyline(b), 3)
        t_profile = best(lambda: Polyline.get_lowest_or_highest_profile_x(p, q, True), 3)
        print(f"  {n:>8} {found:>10} {t_cross * 1e3:>11.1f} ms {t_profile * 1e3:>7.1f} ms")
