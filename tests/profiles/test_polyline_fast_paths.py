"""The polyline fast paths against the object path and the plain reference.

With the module's own classes and functions in place, the path algorithms
read the world coordinates once and drop the segment pairs that cannot give a
result before calling the line functions, and `points` makes its Points
directly for matrices that only translate. A tolerance that is a float
subclass (same value) switches every pruning off, and a matrix that is an
ndarray subclass (same values) switches the direct points off; the results
must be the same bit for bit, in the same order, on random polylines that
are full of coinciding vertices, collinear stretches and repeated points.
"""

import importlib.util
import pathlib
import sys

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Point, Polyline
from profiles.polyline_support import exact, random_walk, rng

BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"


def load_reference():
    sys.path.insert(0, str(BENCH))
    try:
        spec = importlib.util.spec_from_file_location("plain_polyline", BENCH / "plain_polyline.py")
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        return module
    finally:
        sys.path.remove(str(BENCH))


plain = load_reference()


class Tolerance(float):
    """The same tolerance, but not an exact float: the object path runs."""


def general(monkeypatch, call):
    with monkeypatch.context() as patch:
        patch.setattr(geometry, "ISCLOSE_ATOL", Tolerance(geometry.ISCLOSE_ATOL))
        return call()


def shapes(seed):
    """Pairs of random polylines: free walks, walks on a coarse grid (so that
    vertices, crossings and collinear stretches coincide), repeated points,
    moved and rotated polylines and coordinates far from the origin."""
    r = rng(seed)
    kind = seed % 5
    n, m = r.randint(2, 40), r.randint(2, 40)
    if kind == 0:
        a, b = random_walk(r, n), random_walk(r, m, start=(1.0, 0.5))
    elif kind == 1:
        a, b = random_walk(r, n, snap=0.5), random_walk(r, m, snap=0.5)
    elif kind == 2:
        a, b = random_walk(r, n, snap=1.0), random_walk(r, m, snap=1.0)
        a = Polyline(a._orig_points + a._orig_points[::-1][:3])
        b = Polyline([p for p in b._orig_points for _ in range(r.randint(1, 2))])
    elif kind == 3:
        a, b = random_walk(r, n, snap=0.25), random_walk(r, m, snap=0.25)
        a.rotate(r.uniform(0, 3), (0, 0, 1)).translate((0.5, 0, 0))
        b.translate((r.choice([0, 0.25]), 0, 0))
    else:
        offset = (1e6, -2e6)
        a, b = random_walk(r, n, start=offset, snap=0.5), random_walk(r, m, start=offset, snap=0.5)
    return a, b


SEEDS = range(60)


@pytest.mark.parametrize("seed", SEEDS)
def test_intersections_and_overlaps(seed, monkeypatch):
    a, b = shapes(seed)
    for own, other in ((a, b), (b, a), (a, a)):
        fast = own.intersections_with_polyline(other)
        assert exact(fast) == exact(general(monkeypatch, lambda: own.intersections_with_polyline(other)))
        fast = own.find_overlaps(other)
        slow = general(monkeypatch, lambda: own.find_overlaps(other))
        assert [exact(p) for p in fast] == [exact(p) for p in slow]


@pytest.mark.parametrize("seed", SEEDS)
def test_points_on_the_polyline_and_splits(seed, monkeypatch):
    a, _ = shapes(seed)
    r = rng(1000 + seed)
    points = a.points
    probes = list(points) + [Point(r.uniform(-5, 5), r.uniform(-5, 5)) for _ in range(5)]
    for p, q in zip(points, points[1:]):
        probes.append(Point((p.x + q.x) / 2, (p.y + q.y) / 2))  # inside a segment
        probes.append(Point(p.x + 5e-5, p.y))  # within the tolerance of a vertex
    probes.append((float(points[0].x), float(points[0].y)))
    for probe in probes:
        on = a.point_is_on_polyline(probe)
        assert on is general(monkeypatch, lambda: a.point_is_on_polyline(probe))
        if on and isinstance(probe, Point):
            fast = a.split(probe)
            slow = general(monkeypatch, lambda: a.split(probe))
            assert [exact(part) for part in fast] == [exact(part) for part in slow]


@pytest.mark.parametrize("seed", SEEDS)
def test_intersections_with_x_location(seed, monkeypatch):
    a, _ = shapes(seed)
    r = rng(2000 + seed)
    xs = [p.x for p in a.points] + [r.uniform(a.x_min - 1, a.x_max + 1) for _ in range(5)] + [0, a.x_max + 5e-5]
    for x in xs:
        fast = a.intersections_with_x_location(x)
        assert exact(fast) == exact(general(monkeypatch, lambda: a.intersections_with_x_location(x)))


def profiles(seed):
    r = rng(seed)
    snap = [None, 0.5, 1.0][seed % 3]
    a = random_walk(r, r.randint(2, 30), ascending_x=True, snap=snap)
    b = random_walk(r, r.randint(2, 30), start=(r.uniform(-1, 1), r.uniform(-2, 2)), ascending_x=True, snap=snap)
    return a, b


@pytest.mark.parametrize("seed", range(40))
def test_lowest_and_highest_profile(seed, monkeypatch):
    a, b = profiles(seed)
    for lowest in (True, False):

        def envelope():
            try:
                return exact(Polyline.get_lowest_or_highest_profile_x(a, b, lowest))
            except (ValueError, IndexError) as error:
                return type(error), str(error)

        assert envelope() == general(monkeypatch, envelope)


@pytest.mark.parametrize("seed", range(30))
def test_section_choice(seed, monkeypatch):
    a, b = profiles(seed)
    same = Polyline([Point(p.x, p.y + (1e-5 if i % 2 else 0)) for i, p in enumerate(a.points)])
    for first, second in ((a, b), (b, a), (a, same)):

        def choice():
            try:
                return Polyline._find_lowest_or_highest_profile(first, second, seed % 2 == 0)
            except IndexError as error:
                return str(error)

        assert choice() is general(monkeypatch, choice) or choice() == general(monkeypatch, choice)


def to_plain(polyline):
    copy = plain.Polyline([plain.Point(*tuple(p)) for p in polyline._orig_points])
    copy._transformation = polyline._transformation.copy()
    return copy


@pytest.mark.parametrize("seed", range(0, 60, 3))
def test_the_plain_reference_agrees(seed):
    a, b = shapes(seed)
    pa, pb = to_plain(a), to_plain(b)
    assert exact(a.intersections_with_polyline(b)) == exact(pa.intersections_with_polyline(pb))
    assert [exact(p) for p in a.find_overlaps(b)] == [exact(p) for p in pa.find_overlaps(pb)]


@pytest.mark.parametrize("seed", range(0, 40, 4))
def test_the_plain_reference_agrees_on_profiles(seed):
    a, b = profiles(seed)
    try:
        expected = exact(plain.Polyline.get_lowest_or_highest_profile_x(to_plain(a), to_plain(b), True))
    except (ValueError, IndexError) as error:
        expected = type(error)
    try:
        found = exact(Polyline.get_lowest_or_highest_profile_x(a, b, True))
    except (ValueError, IndexError) as error:
        found = type(error)
    assert found == expected


class Matrix(np.ndarray):
    """The same matrix, but not an exact ndarray: numpy makes the points."""


@pytest.mark.parametrize("seed", range(20))
def test_points_made_directly(seed):
    r = rng(3000 + seed)
    values = [0, -0.0, 1, 2**53, 2**60, 0.1, -1e300, np.float64(2.5), 7, 1e-320]
    items = []
    for _ in range(20):
        triple = tuple(r.choice(values) if r.random() < 0.5 else r.uniform(-1e3, 1e3) for _ in range(3))
        items.append(Point(*triple) if r.random() < 0.5 else triple)
    line = Polyline(items)
    if seed % 2:
        line.translate((r.uniform(-5, 5), -0.0, r.choice([0, 1e10])))
    direct, ends = line.points, [line.start_point, line.end_point]
    line._transformation = line._transformation.view(Matrix)
    assert exact(direct) == exact(line.points)
    assert exact(ends) == exact([line.start_point, line.end_point])
    assert all(type(p) is Point for p in direct)


def test_an_item_the_general_read_fails_on_fails_the_end_points_too():
    line = Polyline([Point(0, 0), (1, 2)])
    for member in ("points", "start_point", "end_point"):
        with pytest.raises(ValueError):
            getattr(line, member)


# ------------------------------------------------------------ what switches the fast paths off


def test_a_subclass_with_its_own_segments_is_followed():
    class FirstSegmentOnly(Polyline):
        @property
        def lines(self):
            return super().lines[:1]

    own = FirstSegmentOnly([Point(0, 0), Point(2, 0), Point(2, 2), Point(4, 2)])
    other = Polyline([Point(1, -1), Point(1, 3), Point(3, 3), Point(3, -1)])
    assert [tuple(map(float, p)) for p in own.intersections_with_polyline(other)] == [(1, 0, 0)]
    assert own.point_is_on_polyline(Point(3, 2)) is False


def test_a_subclass_with_its_own_points_is_followed():
    class Shifted(Polyline):
        @property
        def points(self):
            return [Point(p.x, p.y + 1) for p in super().points]

    own = Polyline([Point(0, 1), Point(4, 1)])
    other = Shifted([Point(1, 0), Point(3, 0)])
    assert [[(float(p.x), float(p.y)) for p in o.points] for o in own.find_overlaps(other)] == [[(1, 1), (3, 1)]]
    assert [(float(p.x), float(p.y)) for p in own.intersections_with_polyline(Shifted([Point(2, -1), Point(2, 1)]))] == [(2, 1)]


def test_a_subclass_answering_x_locations_is_asked():
    class Raised(Polyline):
        def intersections_with_x_location(self, x):
            return [Point(x, 10)]

    low = Polyline([Point(0, 0), Point(2, 0)])
    high = Raised([Point(0, 0), Point(2, 0)])
    assert Polyline._find_lowest_or_highest_profile(low, high, True) is low
    assert Polyline._find_lowest_or_highest_profile(low, high, False) is high


def test_rebound_line_functions_are_called(monkeypatch):
    marker = Point(9, 9)
    monkeypatch.setattr(geometry, "calculate_intersection_bounded_lines", lambda s, t, inclusive: marker)
    monkeypatch.setattr(geometry, "point_is_on_bounded_line", lambda point, line: True)
    far = Polyline([Point(100, 100), Point(101, 100)])
    near = Polyline([Point(0, 0), Point(1, 0)])
    assert near.intersections_with_polyline(far) == [marker]
    assert near.point_is_on_polyline(Point(50, 50)) is True


def test_a_replaced_line_method_is_called(monkeypatch):
    calls = []
    original = geometry.Line.find_overlap

    def counting(self, other, inclusive=False):
        calls.append(1)
        return original(self, other, inclusive)

    monkeypatch.setattr(geometry.Line, "find_overlap", counting)
    Polyline([Point(0, 0), Point(1, 0)]).find_overlaps(Polyline([Point(50, 50), Point(51, 50)]))
    assert calls == [1]


def test_a_rebound_pairing_function_is_followed(monkeypatch):
    original = geometry._current_next
    monkeypatch.setattr(geometry, "_current_next", lambda points: list(original(points))[:1])
    line = Polyline([Point(0, 0), Point(2, 0), Point(2, 2)])
    assert len(line.lines) == 1
    assert line.point_is_on_polyline(Point(2, 1)) is False
    assert [len(part.points) for part in line.split(Point(1, 0))] == [2, 2]
    assert line.intersections_with_x_location(2) == [Point(2, 0)]
