"""The line functions give bit for bit the same results for exact Lines and Points (computed on doubles) as for
lines of a subclass (the object path) and as the plain-Python reference, warnings included; and every
change to a class, an instance or a module global takes effect at once."""

import math
import pathlib
import struct
import sys
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Line, Point

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
import plain_lines  # noqa: E402

ATOL = geometry.ISCLOSE_ATOL


class Other(Line):
    """A subclass: the functions take the object path for it."""


def bits(value):
    return struct.pack("<d", value) if not math.isnan(value) else "nan"


def fingerprint(result):
    """The result with its types and the exact bits of its numbers."""
    if isinstance(result, (Point, plain_lines.Point)):
        return ("Point", tuple((type(c).__name__, bits(c)) for c in (result.x, result.y, result.z)))
    if isinstance(result, (Line, plain_lines.Line)):
        stored = (fingerprint(result._orig_start_point), fingerprint(result._orig_end_point))
        return (type(result).__name__, stored, result._transformation.tolist(), result._identifier)
    if isinstance(result, (bool, np.bool_)):
        return (type(result).__name__, bool(result))
    if isinstance(result, float):
        return (type(result).__name__, bits(result))
    if type(result) is tuple:
        return tuple(fingerprint(item) for item in result)
    return result


def outcome(function, *args):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = ("value", fingerprint(function(*args)))
        except Exception as error:  # noqa: BLE001 - the error is the outcome compared
            result = ("error", type(error), error.args)
    return result, [(w.category, str(w.message)) for w in caught]


TRANSFORMS = {
    "identity": lambda line: line,
    "translated": lambda line: line.translate((3.25, -1e3, 0.5)),
    "rotated": lambda line: line.rotate(0.7, (0, 0, 1), (1, 2, 0)),
    "scaled": lambda line: line.scale((1.5, 0.3, 2.0)),
    "mirrored": lambda line: line.mirror((0, 0, 0), (1, 1, 0)),
}


def three(cls, start, end, transform):
    """The same line as an exact Line, a subclass line and a plain-Python line, one matrix shared."""
    line = TRANSFORMS[transform](Line(start, end))
    other, plain = Other(start, end), plain_lines.Line(start, end)
    other._transformation = plain._transformation = line._transformation
    return line, other, plain


def random_segments(rng, count):
    """Pairs of segment end points, rich in the cases where tolerances decide."""
    pairs = []
    for _ in range(count):
        kind = rng.integers(8)
        scale = 10.0 ** rng.integers(-2, 7)
        a, b, c, d = (tuple(rng.uniform(-1, 1, 2) * scale) for _ in range(4))
        if kind == 1:  # sharing an end point, within the tolerance or just beyond it
            c = (a[0] + rng.choice([0, 0.5, 0.999, 1.001, 2]) * ATOL, a[1])
        elif kind == 2:  # nearly vertical and nearly horizontal, around the tolerance
            b = (a[0] + rng.choice([0.5, 1, 1.0000001, 2]) * ATOL, b[1])
            d = (d[0], c[1] + rng.choice([0, 0.5, 1.5]) * ATOL)
        elif kind == 3:  # a T-junction: c on the segment a-b
            t = rng.choice([0.0, 0.5, 1.0, rng.uniform()])
            c = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
        elif kind == 4:  # collinear or parallel
            shift = rng.choice([0, ATOL / 2, 1])
            c = (a[0] + 0.3 * (b[0] - a[0]), a[1] + 0.3 * (b[1] - a[1]) + shift)
            d = (a[0] + 1.7 * (b[0] - a[0]), a[1] + 1.7 * (b[1] - a[1]) + shift)
        elif kind == 5:  # steep, nearly parallel and far from the origin
            x, w = rng.uniform(1e6, 1e7), rng.uniform(0.05, 0.2)
            a, b = (x, -5000.0), (x + w, 5000.0)
            c, d = (x + rng.uniform(-0.05, 0.05), -6000.0), (x + rng.uniform(0, 0.25), 6000.0)
        elif kind == 6:  # integers
            a, b, c, d = (tuple(int(v) for v in rng.integers(-5, 6, 2)) for _ in range(4))
        if Point(*a) == Point(*b) or Point(*c) == Point(*d):
            continue
        pairs.append((a, b, c, d, str(rng.choice(list(TRANSFORMS)))))
    return pairs


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize(
    "name", ["calculate_intersection_bounded_lines", "calculate_intersection_bounded_line_extended_line"]
)
def test_intersections_agree_with_the_object_path_and_the_reference(name, seed):
    rng = np.random.default_rng(seed)
    native, plain = getattr(geometry, name), getattr(plain_lines, name)
    for a, b, c, d, transform in random_segments(rng, 400):
        first, second = three(Line, a, b, transform), three(Line, c, d, "identity")
        for inclusive in (True, False):
            fast = outcome(native, first[0], second[0], inclusive)
            assert fast == outcome(native, first[1], second[1], inclusive), (a, b, c, d, transform, inclusive)
            assert fast == outcome(plain, first[2], second[2], inclusive), (a, b, c, d, transform, inclusive)


@pytest.mark.parametrize("seed", range(4))
def test_point_on_bounded_line_agrees_with_the_object_path_and_the_reference(seed):
    rng = np.random.default_rng(seed)
    marker = object()
    for a, b, _, _, transform in random_segments(rng, 300):
        line, other, plain = three(Line, a, b, transform)
        s, e = line.start_point, line.end_point
        t = rng.choice([0.0, 1.0, 0.5, 1e-6, 1 - 1e-6, rng.uniform(-0.2, 1.2)])
        offset = rng.choice([0.0, 0.5, 1.0, 1.5, 10.0]) * ATOL
        points = [
            (float(s.x + t * (e.x - s.x)), float(s.y + t * (e.y - s.y)) + offset),
            (float(s.x + t * (e.x - s.x)), float(s.y + t * (e.y - s.y)), float(s.z + t * (e.z - s.z))),
            Point(float(s.x) + offset, float(s.y)),
        ]
        for point in points:
            fast = outcome(geometry.point_is_on_bounded_line, point, line, marker)
            assert fast == outcome(geometry.point_is_on_bounded_line, point, other, marker)
            assert fast == outcome(plain_lines.point_is_on_bounded_line, point, plain, marker)
            pair = (tuple(line._orig_start_point), tuple(line._orig_end_point))
            assert outcome(geometry.point_is_on_bounded_line, point, pair, marker) == outcome(
                plain_lines.point_is_on_bounded_line, point, pair, marker
            )


@pytest.mark.parametrize(
    "start, end",
    [((1e300, 0), (-1e300, 1e300)), ((0, 0), (1, 1e-300)), ((1e-170, 0), (1, 1e-170))],
)
def test_warnings_are_numpy_s_own(start, end):
    line, other, plain = three(Line, start, end, "identity")
    crossing = Line((0, 1), (1, -1))
    for name in ("calculate_intersection_bounded_lines", "calculate_intersection_bounded_line_extended_line"):
        fast = outcome(getattr(geometry, name), line, crossing)
        assert fast == outcome(getattr(geometry, name), other, crossing)
        assert fast == outcome(getattr(plain_lines, name), plain, plain_lines.Line((0, 1), (1, -1)))
    with np.errstate(all="raise"):
        assert outcome(geometry.calculate_intersection_bounded_lines, line, crossing) == outcome(
            geometry.calculate_intersection_bounded_lines, other, crossing
        )


def test_results_are_points_of_float64_scalars():
    point = geometry.calculate_intersection_bounded_lines(Line((0, 0), (2, 2)), Line((0, 2), (2, 0)))
    assert type(point) is Point and type(point.x) is np.float64 and type(point.y) is np.float64
    assert point.z == 0 and type(point.z) is int
    assert geometry.point_is_on_bounded_line((1, 1), Line((0, 0), (2, 2))) is True


# --- changes take effect at once ----------------------------------------------------------------------


CROSSING = (((0, 0), (2, 2)), ((0, 2), (2, 0)))
NEAR_MISS = (((0, 0), (1, 0)), ((1.01, -1), (1.01, 1)))  # the crossing lies 0.01 beyond the segment


def test_rebound_tolerance(monkeypatch):
    first, second = (Line(*ends) for ends in NEAR_MISS)
    assert geometry.calculate_intersection_bounded_line_extended_line(first, second) is None
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 0.05)
    assert geometry.calculate_intersection_bounded_line_extended_line(first, second) == Point(1.01, 0)
    assert geometry.point_is_on_bounded_line((1.01, 0), first) is True


def test_rebound_point_class(monkeypatch):
    class Marked(Point):
        pass

    monkeypatch.setattr(geometry, "Point", Marked)
    first, second = (Line(*ends) for ends in CROSSING)
    assert type(geometry.calculate_intersection_bounded_lines(first, second)) is Marked


@pytest.mark.parametrize(
    "global_name",
    ["calculate_intersection_bounded_line_extended_line", "calculate_intersection_extended_lines",
     "get_line_function_parameters", "line_is_vertical", "_between_bounds"],
)
def test_rebound_functions(monkeypatch, global_name):
    calls = []
    original = getattr(geometry, global_name)

    def recording(*args):
        calls.append(args)
        return original(*args)

    monkeypatch.setattr(geometry, global_name, recording)
    first, second = (Line(*ends) for ends in CROSSING)
    assert geometry.calculate_intersection_bounded_lines(first, second) == Point(1, 1)
    assert calls


def test_changed_class_member(monkeypatch):
    first, second = (Line(*ends) for ends in CROSSING)
    assert geometry.calculate_intersection_bounded_lines(first, second) == Point(1, 1)
    monkeypatch.setattr(Line, "get_line_function_parameters", lambda self: (math.nan, math.nan))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert geometry.calculate_intersection_bounded_lines(first, second) is None
    monkeypatch.undo()
    assert geometry.calculate_intersection_bounded_lines(first, second) == Point(1, 1)


def test_instance_attribute_shadowing_a_method():
    first, second = (Line(*ends) for ends in CROSSING)
    first.get_line_function_parameters = lambda: (5.0, 0.0)
    assert geometry.calculate_intersection_bounded_lines(first, second) == Point(1 / 3, 5 / 3)


def test_changed_point_equality(monkeypatch):
    line = Line((0, 0), (2, 0))
    assert geometry.point_is_on_bounded_line((1, 0), line, "end") is True
    assert geometry.point_is_on_bounded_line((1.5, 0), line, "end") is True
    loose = lambda self, other: math.isclose(self.x, other.x, abs_tol=0.6) and self.y == other.y
    monkeypatch.setattr(Point, "__eq__", loose)
    assert geometry.point_is_on_bounded_line((1.5, 0), line, "end") == "end"


def test_moved_matrix_is_read_at_every_call():
    first, second = (Line(*ends) for ends in CROSSING)
    assert geometry.calculate_intersection_bounded_lines(first, second) == Point(1, 1)
    first.translate((0, 1, 0))
    assert geometry.calculate_intersection_bounded_lines(first, second) == Point(0.5, 1.5)
    first._transformation = np.identity(4, dtype=np.float32)
    assert geometry.calculate_intersection_bounded_lines(first, second) == Point(1, 1)


class Matrix(np.ndarray):
    """A matrix subclass: the end points then come from numpy's own product."""


@pytest.mark.parametrize("seed", range(3))
def test_translated_end_points_equal_numpy_s_product(seed):
    rng = np.random.default_rng(seed)
    values = [0.0, -0.0, 1, -3, 1e-300, 1e300, 2.5, -7.75]
    for _ in range(300):
        start = [float(v) if rng.uniform() < 0.5 else v for v in rng.choice(values + list(rng.normal(size=3) * 1e3), 3)]
        end = [v + 1.0 for v in start]
        if Point(*start) == Point(*end):
            continue
        line = Line(start, end)
        if rng.uniform() < 0.7:
            line.translate(tuple(rng.choice([0.0, -0.0, 1e3, -2.5, float(rng.normal())], 3)))
        other = Line(start, end)
        other._transformation = line._transformation.view(Matrix)
        plain = plain_lines.Line(start, end)
        plain._transformation = line._transformation
        for name in ("start_point", "end_point"):
            fast = outcome(getattr, line, name)
            assert fast == outcome(getattr, other, name) == outcome(getattr, plain, name), (start, line._transformation)


def overlapping_pairs(rng, count):
    """Pairs of lines on one infinite line, or nearly: sloped, horizontal and vertical, touching or apart."""
    pairs = []
    for _ in range(count):
        kind = rng.integers(4)
        a = rng.uniform(-50, 50, 2)
        direction = [rng.normal(), rng.normal()]
        if kind == 1:
            direction = [rng.normal(), 0.0]
        elif kind == 2:
            direction = [rng.choice([0.0, 1e-12, 0.5 * ATOL]), rng.normal()]
        direction = np.array(direction)
        t = sorted(rng.choice([0.0, 1.0, 2.0, rng.uniform(-1, 3), rng.uniform(-1, 3)], 4))
        if rng.uniform() < 0.5:
            t[1], t[2] = t[2], t[1]
        ends = [tuple((a + ti * direction).tolist()) for ti in t]
        shift = rng.choice([0.0, 0.0, 0.5 * ATOL, 10 * ATOL])
        ends[2] = (ends[2][0], ends[2][1] + shift)
        ends[3] = (ends[3][0] + (shift if kind == 2 else 0.0), ends[3][1] + shift)
        order = [(0, 1), (1, 0)][rng.integers(2)]
        first, second = (ends[order[0]], ends[order[1]]), (ends[2], ends[3])
        if Point(*first[0]) == Point(*first[1]) or Point(*second[0]) == Point(*second[1]):
            continue
        pairs.append((first, second, str(rng.choice(list(TRANSFORMS)))))
    return pairs


@pytest.mark.parametrize("seed", range(4))
def test_line_overlap_agrees_with_the_object_path_and_the_reference(seed):
    rng = np.random.default_rng(seed)
    for first, second, transform in overlapping_pairs(rng, 300):
        line, other, plain = three(Line, *first, transform)
        partner, other_partner, plain_partner = three(Line, *second, "identity")
        for inclusive in (False, True):
            fast = outcome(line.find_overlap, partner, inclusive)
            assert fast == outcome(other.find_overlap, other_partner, inclusive), (first, second, transform)
            assert fast == outcome(plain.find_overlap, plain_partner, inclusive), (first, second, transform)


def test_overlap_uses_the_global_interval_overlap(monkeypatch):
    line, other = Line((0, 0), (4, 4)), Line((6, 6), (2, 2))
    monkeypatch.setattr(geometry, "find_overlap", lambda a, b, inclusive: None)
    assert line.find_overlap(other) is None
    monkeypatch.undo()
    assert type(line.find_overlap(other)) is Line
    line._check_overlap_sign_x = line._check_overlap_sign_y = lambda overlap: (overlap[0], overlap[0])
    assert type(line.find_overlap(other)) is Point


@pytest.mark.parametrize("seed", range(3))
def test_parameters_orientation_and_extended_intersections_agree(seed):
    rng = np.random.default_rng(seed)
    for a, b, c, d, transform in random_segments(rng, 300):
        line, other, plain = three(Line, a, b, transform)
        partner, other_partner, plain_partner = three(Line, c, d, "identity")
        for name in ("horizontal", "vertical"):
            assert outcome(getattr, line, name) == outcome(getattr, other, name) == outcome(getattr, plain, name)
        fast = outcome(line.get_line_function_parameters)
        assert fast == outcome(other.get_line_function_parameters) == outcome(plain.get_line_function_parameters)
        name = "calculate_intersection_extended_lines"
        fast = outcome(getattr(geometry, name), line, partner)
        assert fast == outcome(getattr(geometry, name), other, other_partner)
        assert fast == outcome(getattr(plain_lines, name), plain, plain_partner)
        for y in (float(line.start_point.y), float(line.end_point.y), rng.uniform(-100, 100), 3, np.float64(c[1])):
            for name in ("calculate_intersection_extended_line_with_y", "calculate_intersection_bounded_line_with_y"):
                fast = outcome(getattr(geometry, name), line, y)
                assert fast == outcome(getattr(geometry, name), other, y)
                assert fast == outcome(getattr(plain_lines, name), plain, y)


@pytest.mark.parametrize(
    "cls_name, member, replacement",
    [
        ("Point", "__getitem__", lambda self, index: (self.x, self.y, self.z)[index] * 2),
        ("Point", "vector_to", lambda self, p: geometry.Vector(p[0] - self.x, p[1] - self.y, 0)),
        ("Vector", "normalize", lambda self: self),
        ("Vector", "__eq__", lambda self, other: True),
        ("Line", "direction", lambda self, normalize=True: geometry.Vector(1, 0, 0)),
    ],
)
def test_changed_members_reach_exact_lines_too(monkeypatch, cls_name, member, replacement):
    cls = getattr(geometry, cls_name)
    monkeypatch.setattr(cls, member, replacement)
    marker = object()
    for a, b in [((0, 0), (2, 0)), ((0, 0, 0), (2, 2, 2)), ((1, 1), (3, 5))]:
        for point in [(1, 0), (1, 1, 1), (2, 3), (5, 0)]:
            assert outcome(geometry.point_is_on_bounded_line, point, Line(a, b), marker) == outcome(
                geometry.point_is_on_bounded_line, point, Other(a, b), marker
            )


def test_half_made_lines_fail_as_python_would():
    line = Line.__new__(Line)
    with pytest.raises(AttributeError, match="_orig_start_point"):
        geometry.calculate_intersection_bounded_lines(line, Line((0, 0), (1, 1)))
    line._orig_start_point = Point(0, 0)
    with pytest.raises(AttributeError, match="_transformation"):
        line.start_point
