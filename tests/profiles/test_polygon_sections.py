"""The polygon's section properties from one triangulation on doubles.

Where the polygon is exact (x and y exact floats, z an exact zero), the area,
centroid and second moments are computed from the ear clipping on doubles
with the Triangles' own float arithmetic; they must be what the object path
gives from its Triangles, bit for bit and type for type.
"""

import math
import random

import pytest

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded

import quarnel.geometry as geometry
from quarnel.geometry import Point, Polygon

SECTIONS = "polygon section properties"


def star(seed, n, scale, z):
    rng = random.Random(seed)
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    return [Point(scale * r * math.cos(a), scale * r * math.sin(a), z) for a, r in ((a, rng.uniform(0.2, 1)) for a in angles)]


def image(value):
    """Types and bits of a measure."""
    if isinstance(value, tuple):
        return tuple(image(item) for item in value)
    return (type(value).__name__, float(value).hex())


def measures(polygon):
    def measure(name):
        try:
            return image(getattr(polygon, name))
        except ValueError as error:
            return ("ValueError", str(error))

    return tuple(measure(name) for name in ("cross_sectional_area", "centroid", "moment_of_inertia"))


def on_object_paths(action):
    with guarded.object_paths_only(geometry):
        return action()


@pytest.mark.parametrize("z", [0, 0.0], ids=["int-zero-z", "float-zero-z"])
@pytest.mark.parametrize("seed, n, scale", [(1, 3, 1.0), (2, 5, 0.1), (3, 32, 1000.0), (4, 80, 1.0), (5, 64, 1e6)])
def test_measures_on_doubles_are_the_object_paths(seed, n, scale, z):
    polygon = Polygon(star(seed, n, scale, z))
    guard_probe.reset_counts(geometry)
    fast = measures(polygon)
    assert guard_probe.counts(geometry)[SECTIONS][0] == 3
    assert fast == on_object_paths(lambda: measures(polygon))


@pytest.mark.parametrize(
    "corners",
    [
        [(0, 0), (4, 0), (4, 3), (0, 3)],  # ints: the Triangles' arithmetic is int arithmetic
        [(0.0, 0.0), (4, 0.0), (4.0, 3.0), (0.0, 3.0)],  # one int among floats
        [(0.0, 0.0, 0.0), (4.0, 0.0, 0.0), (4.0, 3.0, 1e-300), (0.0, 3.0, 0.0)],  # a z that is not zero
    ],
)
def test_other_corners_give_the_object_paths_measures(corners):
    polygon = Polygon([Point(*c) for c in corners])
    assert measures(polygon) == on_object_paths(lambda: measures(polygon))
