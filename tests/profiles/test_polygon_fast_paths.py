"""The polygon's validation and ear clipping on doubles against the object path, bit for bit.

A subclass of Polygon always takes the object path (its methods could be
overridden), so each polygon is also built and triangulated as a subclass
instance, and both must agree in every triangle corner, every error and
every measure.
"""

import math
import random

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Point, Polygon


class ObjectPathPolygon(Polygon):
    pass


def convex(rng, n):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    return [(math.cos(a), math.sin(a)) for a in angles]


def star(rng, n):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    return [(r * math.cos(a), r * math.sin(a)) for a, r in zip(angles, (rng.uniform(0.2, 1) for _ in angles))]


def collinear_runs(rng, n):
    # a rectangle with runs of corners along its edges, on an integer grid
    side = max(2, n // 4)
    ring = [(x, 0) for x in range(side)] + [(side, y) for y in range(side)]
    ring += [(side - x, side) for x in range(side)] + [(0, side - y) for y in range(side)]
    return [(x * 3 + rng.randint(-1, 1) * (0 < x < side and 0 < y < side), y * 3) for x, y in ring]


def near_duplicates(rng, n):
    # a star whose corners come in pairs just beyond the tolerance of point equality
    ring = []
    for x, y in star(rng, n // 2):
        ring += [(x, y), (x + 1.5e-4 * rng.choice((-1, 1)), y + 1.5e-4)]
    return ring


def scaled(rng, n):
    factor = 10 ** rng.randint(-3, 6)
    return [(x * factor + 17.5, y * factor - 3.25) for x, y in star(rng, n)]


def integers(rng, n):
    return [(round(x * 1000), round(y * 1000)) for x, y in star(rng, n)]


def crossing(rng, n):
    # unsorted angles: mostly self-intersecting rings, some degenerate
    return [(rng.uniform(-1, 1), rng.uniform(-1, 1)) for _ in range(n)]


def random_rings():
    rng = random.Random(20250101)
    cases = []
    for kind in (convex, star, collinear_runs, near_duplicates, scaled, integers, crossing):
        for n in (3, 4, 7, 16, 33):
            for _ in range(3):
                coordinates = kind(rng, n)
                if rng.random() < 0.5:
                    coordinates.reverse()
                cases.append(pytest.param(coordinates, id=f"{kind.__name__}-{n}-{len(cases)}"))
    return cases


def outcome(action):
    try:
        return ("value", action())
    except Exception as error:  # noqa: BLE001 - the error is the outcome compared
        return ("error", type(error), str(error))


def corner_positions(polygon, triangles):
    # the identity of each corner, as its position in the polygon's list
    ids = {id(p): k for k, p in enumerate(polygon.points)}
    return [[ids[id(p)] for p in t.profile] for t in triangles]


def build_both(coordinates):
    """The polygon and its object-path twin, or None when both constructions
    fail with the same error."""
    given = [Point(*c) for c in coordinates]
    fast, slow = outcome(lambda: Polygon(given)), outcome(lambda: ObjectPathPolygon(given))
    assert fast[0] == slow[0]
    if fast[0] == "error":
        assert fast == slow
        return None
    return fast[1], slow[1]


@pytest.mark.parametrize("coordinates", random_rings())
def test_validation_and_ear_clipping_agree(coordinates):
    built = build_both(coordinates)
    if built is None:
        return
    polygon, reference = built
    triangles = polygon._triangles()
    expected = reference._triangles()
    assert corner_positions(polygon, triangles) == corner_positions(reference, expected)
    assert polygon._triangle_vertices_and_faces() == reference._triangle_vertices_and_faces()
    assert repr(polygon.cross_sectional_area) == repr(reference.cross_sectional_area)
    assert repr(polygon.moment_of_inertia) == repr(reference.moment_of_inertia)


def assert_clipped_alike(ring):
    """The ear clipping of `ring`, set after construction (so that invalid
    rings reach it too), gives the object path's triangles or error."""
    polygon = Polygon([Point(0, 0), Point(1, 0), Point(0, 1)])
    reference = ObjectPathPolygon([Point(0, 0), Point(1, 0), Point(0, 1)])
    polygon.points = list(ring)
    reference.points = list(ring)
    fast = outcome(polygon._triangles)
    slow = outcome(reference._triangles)
    assert fast[0] == slow[0]
    if fast[0] == "error":
        assert fast == slow
    else:
        assert corner_positions(polygon, fast[1]) == corner_positions(reference, slow[1])


@pytest.mark.parametrize("coordinates", [c for c in random_rings() if c.id.startswith(("star", "crossing"))][:20])
def test_changed_points_agree(coordinates):
    # rings changed after construction skip validation: the ear search meets
    # whatever it is given, crossings and duplicates included
    rng = random.Random(len(coordinates))
    ring = [Point(*c) for c in coordinates]
    ring.insert(rng.randrange(len(ring)), ring[rng.randrange(len(ring))])
    assert_clipped_alike(ring)


def larger_rings():
    rng = random.Random(20250202)
    cases = []
    for kind in (star, collinear_runs, near_duplicates, scaled, integers, crossing):
        coordinates = kind(rng, 150)
        if rng.random() < 0.5:
            coordinates.reverse()
        cases.append(pytest.param(coordinates, id=f"{kind.__name__}-150"))
    return cases


@pytest.mark.parametrize("coordinates", larger_rings())
def test_larger_rings_agree(coordinates):
    # enough corners for the ear search to keep its verdicts across many cuts
    # and to find the corners near an ear through its grid
    ring = [Point(*c) for c in coordinates]
    assert_clipped_alike(ring)


def test_other_numbers_take_the_object_path():
    coordinates = star(random.Random(5), 12)
    plain = Polygon([Point(x, y) for x, y in coordinates])
    numpy_numbers = Polygon([Point(np.float64(x), np.float64(y)) for x, y in coordinates])
    assert corner_positions(plain, plain._triangles()) == corner_positions(numpy_numbers, numpy_numbers._triangles())


def test_a_rebound_line_function_is_honoured(monkeypatch):
    calls = []
    original = geometry.point_is_on_bounded_line

    def counting(point, line, inclusive=True):
        calls.append(point)
        return original(point, line, inclusive)

    polygon = Polygon([Point(*c) for c in star(random.Random(6), 10)])
    expected = corner_positions(polygon, polygon._triangles())
    monkeypatch.setattr(geometry, "point_is_on_bounded_line", counting)
    assert corner_positions(polygon, polygon._triangles()) == expected
    assert calls


def test_a_shadowing_instance_attribute_is_honoured():
    polygon = Polygon([Point(0, 0), Point(1, 0), Point(1, 1), Point(0, 1)])
    # the ring is then taken reversed, and that reversed ring runs clockwise
    polygon.has_clockwise_circumference = lambda: True
    with pytest.raises(ValueError, match="^Circumference should be counter clockwise$"):
        polygon._triangles()


def test_a_changed_class_member_is_honoured(monkeypatch):
    polygon = Polygon([Point(0, 0), Point(1, 0), Point(1, 1), Point(0, 1)])
    monkeypatch.setattr(Polygon, "_convex_angle_when_ccw", staticmethod(lambda p1, p2, p3: p2.x > 0.5 or p2.y > 0.5))
    assert [tuple(p) for p in polygon._triangles()[0].profile] == [(0, 0, 0), (1, 0, 0), (1, 1, 0)]


def test_a_failing_triangle_raises_first(monkeypatch):
    ring = [Point(0, 0), Point(1, 0), Point(2, 0), Point(1, 1), Point(3, 0)]
    polygon, reference = Polygon(ring[:3] + ring[3:4]), ObjectPathPolygon(ring[:3] + ring[3:4])
    polygon.points, reference.points = list(ring), list(ring)

    def refuse(*corners):
        raise RuntimeError("no triangles")

    monkeypatch.setattr(geometry, "Triangle", refuse)
    assert outcome(polygon._triangles) == outcome(reference._triangles)


@pytest.mark.parametrize(
    "coordinates",
    [
        # z takes part in the duplicate check, the crossings' end tests and the collinear test
        [(0, 0, 0), (1, 0, 0), (2, 0, 1)],
        [(0, 0, 0), (1, 0, 0), (0, 0, 1)],
        [(0, 0, 5), (1, 0, 5), (0, 1, 5)],
        [(0, 0, 0), (1, 0, 0), (1, 1, 0), (1, 1, 1e-3)],
        [(0, 0, 0), (2, 0, 0), (1, 0, 1), (1, 1, 0)],
        # numbers beyond the doubles' safe range, and others that are not plain
        [(0, 0), (1e200, 0), (0, 1e200)],
        [(0, 0), (1e-200, 0), (0, 1e-200), (1, 1)],
        [(0, 0), (2**60, 0), (2**60, 2**60), (0, 2**60)],
        [(0, 0), (math.inf, 0), (0, 1)],
        [(0, 0), (math.nan, 0), (1, 1), (0, 1)],
        [(-0.0, -0.0), (1, -0.0), (1, 1), (-0.0, 1)],
        [(0, 0), (True, 0), (1, 1), (0, 1)],
    ],
)
@pytest.mark.filterwarnings("ignore:overflow encountered:RuntimeWarning", "ignore:invalid value:RuntimeWarning")
def test_edge_numbers_agree(coordinates):
    built = build_both(coordinates)
    if built is None:
        return
    polygon, reference = built
    for measure in ("_triangles", "_triangle_vertices_and_faces"):
        first, second = outcome(getattr(polygon, measure)), outcome(getattr(reference, measure))
        assert first[0] == second[0]
        if first[0] == "error":
            assert first == second
        elif measure == "_triangles":
            assert corner_positions(polygon, first[1]) == corner_positions(reference, second[1])
        else:
            assert repr(first[1]) == repr(second[1])
