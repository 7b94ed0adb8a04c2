"""Helpers shared by the polyline tests."""

import random

from quarnel.geometry import Point, Polyline


def polyline(*coordinates, **keywords):
    """A polyline through Points made of the given coordinate tuples."""
    return Polyline([Point(*c) for c in coordinates], **keywords)


def xy(points_or_polyline):
    """The (x, y) of each point, as plain floats."""
    points = getattr(points_or_polyline, "points", points_or_polyline)
    return [(float(p.x), float(p.y)) for p in points]


def xyz(points_or_polyline):
    points = getattr(points_or_polyline, "points", points_or_polyline)
    return [(float(p.x), float(p.y), float(p.z)) for p in points]


def exact(points_or_polyline):
    """Every coordinate with its type and its exact value, for bit-for-bit comparisons."""
    points = getattr(points_or_polyline, "points", points_or_polyline)
    return [tuple((type(c).__name__, float(c).hex()) for c in (p.x, p.y, p.z)) for p in points]


def random_walk(rng, n, *, step=1.0, start=(0.0, 0.0), snap=None, ascending_x=False):
    """A random polyline of n points; `snap` rounds coordinates to a grid so
    that vertices, crossings and collinear stretches coincide often."""
    x, y = start
    points = []
    for _ in range(n):
        if ascending_x:
            x += abs(rng.uniform(0.0, step))
        else:
            x += rng.uniform(-step, step)
        y += rng.uniform(-step, step)
        px, py = (round(x / snap) * snap, round(y / snap) * snap) if snap else (x, y)
        points.append(Point(px, py))
    return Polyline(points)


def rng(seed):
    return random.Random(seed)
