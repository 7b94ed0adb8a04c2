"""The planar line functions: parameters, orientation, extended and bounded intersections, bounds, overlaps,
and the spatial functions."""

import math
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Line, Point

g = geometry


def xyz(point):
    return (point.x, point.y, point.z)


def same(a, b):
    """Equal values, nan equal to nan."""
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


# --- parameters and orientation ------------------------------------------------------


@pytest.mark.parametrize(
    "start, end, horizontal, vertical, parameters",
    [
        ((0, 0), (2, 2), False, False, (1.0, 0.0)),
        ((1, 0), (1, 5), False, True, (math.nan, math.nan)),
        ((0, 3), (4, 3), True, False, (0.0, 3.0)),
        ((0, 0, 0), (1, 0, 5), True, False, (0.0, 0.0)),
        ((0, 0, 0), (0, 0, 1), False, False, (math.nan, math.nan)),
    ],
)
def test_orientation_and_parameters(start, end, horizontal, vertical, parameters):
    line = Line(start, end)
    assert line.horizontal is horizontal and g.line_is_horizontal(line) is horizontal
    assert line.vertical is vertical and g.line_is_vertical(line) is vertical
    a, b = line.get_line_function_parameters()
    assert same(a, parameters[0]) and same(b, parameters[1])
    assert type(g.get_line_function_parameters(line)) is tuple


def test_vertical_line_parameters_are_numpy_nan():
    a, b = Line((1, 0), (1, 5)).get_line_function_parameters()
    assert type(a) is float and math.isnan(a) and type(b) is float


def test_slope_of_horizontal_lines_is_signed():
    a, _ = Line((4, 3), (0, 3)).get_line_function_parameters()
    assert a == 0.0 and math.copysign(1, a) == -1 and type(a) is np.float64


def test_line_vertical_by_relative_tolerance_has_finite_parameters():
    line = Line((1e8, 0), (1e8 + 0.05, 10))
    assert line.vertical
    a, b = line.get_line_function_parameters()
    assert math.isfinite(a) and math.isfinite(b)
    crossing = g.calculate_intersection_extended_lines(line, Line((0, 5), (1, 5)))
    assert crossing.x == line.start_point.x  # the vertical branch: the start point's x


def test_rebound_tolerances_take_effect(monkeypatch):
    line = Line((0, 0), (1, 0.01))
    assert not line.horizontal
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 0.1)
    assert line.horizontal


# --- extended intersections ---------------------------------------------------------------


def test_intersection_with_y():
    assert g.calculate_intersection_extended_line_with_y(Line((0, 0), (2, 2)), 1) == 1.0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert math.isnan(g.calculate_intersection_extended_line_with_y(Line((1, 0), (1, 5)), 2))
    horizontal = Line((0, 3), (4, 3))
    with pytest.warns(RuntimeWarning):
        assert g.calculate_intersection_extended_line_with_y(horizontal, 5) == math.inf
    with pytest.warns(RuntimeWarning):
        assert g.calculate_intersection_extended_line_with_y(horizontal, 1) == -math.inf
    with pytest.warns(RuntimeWarning):
        assert math.isnan(g.calculate_intersection_extended_line_with_y(horizontal, 3))
    with pytest.warns(RuntimeWarning):
        assert g.calculate_intersection_extended_line_with_y(Line((4, 3), (0, 3)), 5) == -math.inf


def test_division_by_zero_raises_under_numpy_errstate():
    with np.errstate(divide="raise"), pytest.raises(FloatingPointError):
        g.calculate_intersection_extended_line_with_y(Line((0, 3), (4, 3)), 5)


def test_intersection_with_x():
    point = g.calculate_intersection_extended_line_with_x(Line((0, 0), (2, 2)), 5)
    assert xyz(point) == (5, 5.0, 0) and type(point.x) is int
    vertical = g.calculate_intersection_extended_line_with_x(Line((1, 0), (1, 5)), 3)
    assert vertical.x == 3 and math.isnan(vertical.y) and vertical.z == 0


@pytest.mark.parametrize(
    "line1, line2, expected",
    [
        (((0, 0), (2, 2)), ((0, 2), (2, 0)), (1.0, 1.0, 0)),
        (((0, 0), (1, 1)), ((3, 0), (4, -1)), (1.5, 1.5, 0)),
        (((2, 0), (2, 5)), ((0, 3), (4, 3)), (2.0, 3.0, 0)),
        (((0, 3), (4, 3)), ((2, 0), (2, 5)), (2.0, 3.0, 0)),
        (((1, 0), (1, 5)), ((2, 0), (2, 5)), None),
        (((1, 0), (1, 5)), ((1, 0), (1, 5)), None),
        (((0, 0), (1, 1)), ((0, 1), (1, 2)), None),
        (((0, 0), (1, 1)), ((0, 0), (1, 1)), None),
    ],
)
def test_extended_lines(line1, line2, expected):
    point = g.calculate_intersection_extended_lines(Line(*line1), Line(*line2))
    assert (None if point is None else xyz(point)) == expected


def test_line_differing_only_in_z():
    z_only = Line((0, 0, 0), (0, 0, 1))
    point = g.calculate_intersection_extended_lines(z_only, Line((0, 0), (1, 2)))
    assert math.isnan(point.x) and math.isnan(point.y)
    point = g.calculate_intersection_extended_lines(z_only, Line((2, 0), (2, 5)))
    assert point.x == 2.0 and math.isnan(point.y)


def test_functions_call_each_other_through_the_module_globals(monkeypatch):
    calls = []
    original = g.get_line_function_parameters

    def recording(line):
        calls.append(line)
        return original(line)

    monkeypatch.setattr(geometry, "get_line_function_parameters", recording)
    a, b = Line((0, 0), (2, 2)), Line((0, 2), (2, 0))
    assert g.calculate_intersection_bounded_lines(a, b) == Point(1, 1)
    assert len(calls) == 4
    monkeypatch.setattr(geometry, "calculate_intersection_bounded_line_extended_line", lambda *args: None)
    assert g.calculate_intersection_bounded_lines(a, b) is None


def test_duck_typed_lines():
    class Segment:
        start_point = Point(0, 0)
        end_point = Point(2, 2)
        horizontal = vertical = False

        def get_line_function_parameters(self):
            return 1.0, 0.0

    assert xyz(g.calculate_intersection_extended_lines(Segment(), Line((0, 2), (2, 0)))) == (1.0, 1.0, 0)
    with pytest.raises(AttributeError):
        g.calculate_intersection_extended_lines(object(), Line((0, 2), (2, 0)))


# --- bounds ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "args, expected",
    [
        ((1, 0, 2), True),
        ((1, 2, 0), True),
        ((3, 0, 2), False),
        ((0, 0, 2), True),
        ((0, 0, 2, False), False),
        ((0.00005, 0, 2, False), False),
        ((1, 1, 1), True),
        ((1, 1, 1, False), False),
        ((1.5, 1, 1), False),
        ((math.inf, 0, 2), False),
        ((math.nan, 0, 2, True), False),
        ((2 + 1e-9 * 2, 0, 2, False), False),
    ],
)
def test_between_bounds(args, expected):
    for function in (g._between_bounds, g.x_between_bounds, g.y_between_bounds):
        assert function(*args) is expected


def test_between_bounds_returns_the_inclusive_object():
    marker = object()
    assert g._between_bounds(0, 0, 2, marker) is marker
    assert g._between_bounds(0, 0, 2, None) is None
    assert g.x_between_bounds(2, 0, 2, inclusive=0) == 0


def test_between_bounds_of_numpy_numbers_gives_numpy_booleans():
    assert type(g._between_bounds(np.float64(1), np.float64(0), np.float64(2))) is np.bool_


def test_between_bounds_refuses_non_numbers():
    with pytest.raises(TypeError):
        g._between_bounds("1", 0, 2)


@pytest.mark.parametrize(
    "line, y, expected",
    [
        (((0, 0), (2, 2)), 1, 1.0),
        (((0, 0), (2, 2)), 2, 2.0),
        (((0, 0), (2, 2)), 3, None),
        (((1, 0), (1, 5)), 2, None),
        (((0, 3), (4, 3)), 3, None),
        (((0, 3), (4, 3)), 5, None),
    ],
)
def test_bounded_line_with_y(line, y, expected):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert g.calculate_intersection_bounded_line_with_y(Line(*line), y) == expected


@pytest.mark.parametrize(
    "point, expected",
    [((1, 0), True), ((0, 0), "end"), ((2, 0), "end"), ((3, 0), False), ((-1, 0), False), ((1, 1), False),
     ((1, 0, 1), False)],
)
def test_point_is_on_bounded_line(point, expected):
    marker = object()
    result = g.point_is_on_bounded_line(point, Line((0, 0), (2, 0)), marker)
    assert result is (marker if expected == "end" else expected)


def test_point_on_bounded_line_is_three_dimensional_and_takes_tuples():
    assert g.point_is_on_bounded_line((1, 1, 1), ((0, 0, 0), (2, 2, 2))) is True
    assert g.point_is_on_bounded_line(Point(1, 1), Line((0, 0), (2, 2)).translate((0, 1, 0))) is False
    assert g.point_is_on_bounded_line(Point(1, 2), Line((0, 0), (2, 2)).translate((0, 1, 0))) is True


@pytest.mark.parametrize(
    "point, line, error, message",
    [
        ((1, 1), ((0, 0), (0, 0)), ValueError, "Start and end point may not coincide"),
        ((None, 1), ((0, 0), (1, 0)), TypeError, "Cannot instantiate a Point with None."),
        ((1, 1), ((0, 0), (1, 0), (2, 0)), TypeError, "positional argument"),
    ],
)
def test_point_on_bounded_line_errors(point, line, error, message):
    with pytest.raises(error, match=message):
        g.point_is_on_bounded_line(point, line)


# --- bounded intersections -------------------------------------------------------------------


@pytest.mark.parametrize(
    "bounded, extended, inclusive, expected",
    [
        (((0, 0), (2, 2)), ((0, 2), (2, 0)), True, (1, 1)),
        (((0, 0), (1, 1)), ((0, 3), (3, 0)), True, None),
        (((0, 0), (2, 2)), ((10, -8), (11, -9)), True, (1, 1)),
        (((0, 1), (4, 1)), ((2, 0), (2, 5)), False, (2, 1)),
        (((0, 0), (2, 0)), ((2, -1), (2, 1)), True, (2, 0)),
        (((0, 0), (2, 0)), ((2, -1), (2, 1)), False, None),
        (((0, 0), (2, 2)), ((1, 1), (3, 3)), True, None),
    ],
)
def test_bounded_line_extended_line(bounded, extended, inclusive, expected):
    point = g.calculate_intersection_bounded_line_extended_line(Line(*bounded), Line(*extended), inclusive)
    assert (None if point is None else (point.x, point.y)) == expected
    if point is not None:
        assert point.z == 0 and type(point.x) is np.float64


@pytest.mark.parametrize(
    "line1, line2, inclusive, expected",
    [
        (((0, 0), (2, 2)), ((0, 2), (2, 0)), True, (1, 1)),
        (((0, 0), (2, 2)), ((0, 2), (2, 0)), False, (1, 1)),
        (((0, 0), (1, 1)), ((1, 1), (2, 0)), True, (1, 1)),
        (((0, 0), (1, 1)), ((1, 1), (2, 0)), False, None),
        (((0, 0), (2, 0)), ((1, 0), (1, 1)), True, (1, 0)),
        (((0, 0), (2, 0)), ((1, 0), (1, 1)), False, None),
        (((0, 0), (2, 0)), ((1, -1), (1, 1)), False, (1, 0)),
        (((0, 0), (1, 1)), ((2, 0), (3, 2)), True, None),
        (((0, 0), (2, 2)), ((1, 1), (3, 3)), True, None),
    ],
)
def test_bounded_lines(line1, line2, inclusive, expected):
    point = g.calculate_intersection_bounded_lines(Line(*line1), Line(*line2), inclusive)
    assert (None if point is None else (point.x, point.y)) == expected


def test_bounded_lines_take_moved_lines_where_they_lie():
    a, b = Line((0, 0), (2, 2)), Line((0, 2), (2, 0)).translate((0, 1, 0))
    assert xyz(g.calculate_intersection_bounded_lines(a, b)) == (1.5, 1.5, 0)


def test_bounding_box_rejection_comes_first(monkeypatch):
    monkeypatch.setattr(geometry, "calculate_intersection_bounded_line_extended_line", None)
    assert g.calculate_intersection_bounded_lines(Line((0, 0), (1, 1)), Line((2, 0), (3, 2))) is None


STEEP = [
    ((7493860.291067043, -5005.424755574591), (7493860.482857647, 4994.575244425409)),
    ((7493860.331209789, -6005.424755574591), (7493860.298714539, 5994.575244425409)),
]


def test_steep_crossing_far_from_the_origin_is_found():
    # Both one-sided intersections are the same crossing; their y's differ by rounding alone.
    a, b = Line(*STEEP[0]), Line(*STEEP[1])
    first = g.calculate_intersection_bounded_line_extended_line(a, b)
    second = g.calculate_intersection_bounded_line_extended_line(b, a)
    assert first != second
    assert xyz(g.calculate_intersection_bounded_lines(a, b)) == xyz(first)


def test_disagreeing_one_sided_intersections_raise_a_bare_value_error(monkeypatch):
    answers = iter([Point(1, 1), Point(1, 2)])
    monkeypatch.setattr(geometry, "calculate_intersection_bounded_line_extended_line", lambda *a: next(answers))
    with pytest.raises(ValueError) as raised:
        g.calculate_intersection_bounded_lines(Line((0, 0), (2, 2)), Line((0, 2), (2, 0)))
    assert raised.value.args == ()


def test_bounded_lines_match_shapely():
    shapely = pytest.importorskip("shapely", reason="the shapely judge is not installed")
    rng = np.random.default_rng(8)
    checked = 0
    for _ in range(3000):
        p = rng.uniform(-100, 100, size=(4, 2))
        a, b = Line(*p[:2]), Line(*p[2:])
        ours = g.calculate_intersection_bounded_lines(a, b)
        theirs = shapely.LineString(p[:2]).intersection(shapely.LineString(p[2:]))
        # stay away from the tolerance boundaries: end points and near-parallel pairs
        near_end = min(shapely.LineString(p[:2]).distance(shapely.Point(q)) for q in p[2:]) < 1e-2 or min(
            shapely.LineString(p[2:]).distance(shapely.Point(q)) for q in p[:2]
        ) < 1e-2
        if near_end:
            continue
        checked += 1
        if theirs.is_empty:
            assert ours is None
        else:
            assert ours is not None and math.dist((ours.x, ours.y), (theirs.x, theirs.y)) < 1e-6
    assert checked > 2000


# --- overlaps ----------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "a, b, inclusive, expected",
    [
        ((2, 4), (3, 5), False, (3, 4)),
        ((4, 2), (5, 3), False, (3, 4)),
        ((2, 3), (3, 4), False, None),
        ((2, 3), (3, 4), True, (3, 3)),
        ((1, 5), (1, 5), False, (1, 5)),
        ((3, 3), (2, 4), False, (3, 3)),
        ((3, 3), (2, 4), True, (3, 3)),
        ((3, 3), (3, 5), False, None),
        ((3, 3), (3, 5), True, (3, 3)),
        ((1, 2), (3, 4), False, None),
        ((1, 2), (3, 4), True, None),
        ((2, 3 - 1e-10), (3, 4), True, (3, 3 - 1e-10)),
        ((2, 3 + 1e-10), (3, 4), False, None),
        ((-1, 0), (0, 1), False, None),
        ((-1, 0), (0, 1), True, (0, 0)),
        ((-1, 1e-20), (0, 1), False, (0, 1e-20)),
    ],
)
def test_find_overlap(a, b, inclusive, expected):
    assert g.find_overlap(a, b, inclusive) == expected


def test_find_overlap_keeps_the_region_values():
    first, second = 1.0, 1.0
    overlap = g.find_overlap((first, 5), (second, 5))
    assert overlap[0] is first and type(g.find_overlap((2, 4), (3, 5))[0]) is int


@pytest.mark.parametrize(
    "region, message",
    [
        ((1, 2, 3), "^too many values to unpack \\(expected 2\\)$"),
        ((1,), "^need more than 1 value to unpack$"),
        ((), "^need more than 0 values to unpack$"),
    ],
)
def test_find_overlap_region_sizes(region, message):
    with pytest.raises(ValueError, match=message):
        g.find_overlap(region, (1, 2))


@pytest.mark.parametrize(
    "line, other, inclusive, expected",
    [
        (((0, 0), (4, 4)), ((6, 6), (2, 2)), False, ((2, 2), (4, 4))),
        (((4, 4), (0, 0)), ((6, 6), (2, 2)), False, ((4, 4), (2, 2))),
        (((0, 4), (4, 0)), ((1, 3), (5, -1)), False, ((1, 3), (4, 0))),
        (((0, 0), (1, 1)), ((1, 1), (2, 2)), False, None),
        (((0, 0), (1, 1)), ((1, 1), (2, 2)), True, (1, 1)),
        (((0, 2), (1, 2)), ((1, 2), (3, 2)), True, (1, 2)),
        (((0, 0), (0, 1)), ((0, 1), (0, 3)), True, (0, 1)),
        (((1, 0), (1, 4)), ((1 + 1e-12, 3), (1 + 1e-12, 6)), False, ((1, 3), (1, 4))),
        (((1, 0), (1, 4)), ((2, 3), (2, 6)), False, None),
        (((1, 0), (1, 4)), ((0, 2), (3, 2)), False, None),
        (((0, 0), (2, 2)), ((0, 1), (2, 3)), False, None),
        (((0, 0, 5), (2, 0, 5)), ((1, 0, -3), (3, 0, -3)), False, ((1, 0), (2, 0))),
        (((0, 2), (3, 2)), ((1, 2), (5, 2)), False, ((1, 2), (3, 2))),
        (((0, 0, 0), (0, 0, 1)), ((0, 0), (1, 1)), False, None),
    ],
)
def test_line_overlap(line, other, inclusive, expected):
    result = Line(*line).find_overlap(Line(*other), inclusive)
    if expected is None:
        assert result is None
    elif isinstance(expected[0], tuple):
        assert type(result) is Line and xyz(result.start_point)[:2] == expected[0]
        assert xyz(result.end_point)[:2] == expected[1] and result.start_point.z == 0
    else:
        assert type(result) is Point and (result.x, result.y, result.z) == (*expected, 0)


def test_overlap_of_equal_lines_takes_this_lines_values():
    line = Line((0.1, 0.2), (3.3, 4.4))
    for other in (Line((0.1, 0.2), (3.3, 4.4)), Line((3.3, 4.4), (0.1, 0.2))):
        result = line.find_overlap(other)
        assert xyz(result._orig_start_point) == xyz(line.start_point)[:2] + (0,)
        assert xyz(result._orig_end_point) == xyz(line.end_point)[:2] + (0,)


def test_overlap_of_a_subclass_is_a_plain_line():
    class Red(Line):
        pass

    result = Red((0, 0), (2, 0), identifier="r").find_overlap(Line((1, 0), (3, 0)))
    assert type(result) is Line and result._identifier is None
    assert result.color is Line.__init__.__kwdefaults__["color"]


def test_overlap_sign_checks():
    rising, falling = Line((0, 0), (1, 1)), Line((1, 1), (0, 0))
    overlap = (2, 3)
    assert rising._check_overlap_sign_x(overlap) is overlap and rising._check_overlap_sign_y(overlap) is overlap
    assert falling._check_overlap_sign_x(overlap) == (3, 2) and falling._check_overlap_sign_y([2, 3]) == (3, 2)
    assert Line((0, 0), (1, 0))._check_overlap_sign_y((2, 2)) == (2, 2)


def test_overlap_with_a_non_line_propagates():
    with pytest.raises(AttributeError):
        Line((0, 0), (1, 1)).find_overlap(object())


# --- spatial functions -----------------------------------------------------------------------------


@pytest.mark.parametrize("points", [[], [(0, 0, 0)], [(0, 0, 0), (1, 1, 1)]])
def test_coplanar_needs_three_points(points):
    with pytest.raises(ValueError, match="^Need at least 3 points$"):
        g.points_are_coplanar(points)


@pytest.mark.parametrize(
    "points, expected",
    [
        ([(0, 0, 0), (0, 0, 0), (0, 0, 0)], True),
        ([(0, 3, 1), (0, 5, 1), (2, 3, 4), (2, 5, 4)], True),
        ([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)], False),
        ([(0, 0), (1, 0), (0, 1), (5, 7)], True),
        ([Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)], False),
    ],
)
def test_points_are_coplanar(points, expected):
    result = g.points_are_coplanar(points)
    assert result == expected
    assert (result is True) if len(points) == 3 else type(result) is np.bool_


def test_coplanar_refuses_iterators():
    with pytest.raises(TypeError):
        g.points_are_coplanar(iter([(0, 0, 0)] * 4))


@pytest.mark.parametrize(
    "line1, line2, expected",
    [
        (((0, 0, 0), (1, 0, 0)), ((0, 1, 1), (0, 2, 1)), False),
        (((0, 0, 0), (2, 2, 0)), ((0, 2, 0), (2, 0, 0)), True),
        (((0, 0, 0), (1, 0, 0)), ((0, 1, 5), (1, 1, 5)), True),
    ],
)
def test_lines_in_same_plane(line1, line2, expected):
    assert g.lines_in_same_plane(Line(*line1), Line(*line2)) == expected


def test_distance_vector():
    vector = g.calculate_distance_vector(Point(1, 2, 3), Point(4, 6, 8))
    assert vector.tolist() == [3, 4, 5] and vector.dtype.kind == "i"
    assert g.calculate_distance_vector(Point(1.0, 2, 3), (4, 6, 8)).dtype == np.float64
    assert g.calculate_distance_vector((1, 2), (4, 6)).tolist() == [3, 4]
