"""Polyline path algorithms: intersections, points on the polyline,
splitting, cutting out, shared stretches, joining and the lowest or highest
profile of two polylines."""

import pytest

from quarnel.core import Color
from quarnel.geometry import Point, Polyline
from profiles.polyline_support import polyline, rng, xy, xyz

def close(found, expected):
    """Lists of (x, y) equal within rounding."""
    return len(found) == len(expected) and all(
        abs(a - b) <= 1e-12 * max(1.0, abs(b)) for p, q in zip(found, expected) for a, b in zip(p, q)
    )


class Sub(Polyline):
    pass


# ------------------------------------------------------------ intersections with a polyline


@pytest.mark.parametrize(
    ("own", "other", "expected"),
    [
        # crossings of one segment come in order of distance from its start
        ([(0, 0), (4, 0)], [(3, 1), (3, -1), (1, -1), (1, 1)], [(1, 0), (3, 0)]),
        # a crossing at a vertex of this polyline, or of the other, occurs once
        ([(0, 0), (1, 1), (2, 0)], [(0, 1), (2, 1)], [(1, 1)]),
        ([(0, 0), (2, 0)], [(1, 1), (1, 0), (2, -1)], [(1, 0)]),
        # non-parallel segments touching at an end point meet there
        ([(0, 0), (1, 1)], [(1, 1), (2, 0)], [(1, 1)]),
        # collinear segments give nothing, also where they overlap
        ([(0, 0), (1, 0)], [(1, 0), (2, 0)], []),
        ([(0, 0), (2, 0)], [(1, 0), (3, 0)], []),
        # where a shared stretch ends at a vertex meeting a crossing segment, that vertex counts
        ([(0, 0), (2, 0), (2, 2)], [(1, 0), (3, 0)], [(2, 0)]),
        # fewer than two points, or all points coinciding: no segments
        ([(0, 0)], [(0, -1), (0, 1)], []),
        ([(0, 0), (0, 0)], [(0, -1), (0, 1)], []),
        ([(-1, 0), (1, 0)], [(0, 0)], []),
    ],
)
def test_intersections_with_polyline(own, other, expected):
    assert xy(polyline(*own).intersections_with_polyline(polyline(*other))) == expected


def test_a_point_found_again_later_occurs_again():
    # the other polyline crosses back over the same place of this segment
    own = polyline((0, 0), (4, 0))
    other = polyline((1, 1), (1, -1), (3, -1), (3, 1), (1, 1), (1, -1))
    assert xy(own.intersections_with_polyline(other)) == [(1, 0), (1, 0), (3, 0)]


def test_crossings_lie_in_the_plane_and_follow_the_matrices():
    own = polyline((0, 0, 5), (2, 2, 5)).translate((0, 1, 0))
    other = polyline((0, 2), (2, 0))
    assert xyz(own.intersections_with_polyline(other)) == [(0.5, 1.5, 0)]


def clear_of_the_tolerances(crossings, vertices):
    """No crossing near a vertex or near another crossing, where the tolerant
    comparisons decide what counts."""
    points = list(crossings)
    near = lambda a, b: abs(a[0] - b[0]) < 1e-3 and abs(a[1] - b[1]) < 1e-3
    return not any(near(c, v) for c in points for v in vertices) and not any(
        near(a, b) for i, a in enumerate(points) for b in points[i + 1 :]
    )


def test_intersections_agree_with_shapely():
    shapely = pytest.importorskip("shapely", reason="shapely is the independent judge of crossings")
    from shapely.geometry import LineString

    random = rng(7)
    compared = 0
    for _ in range(60):
        a = [(random.uniform(0, 10), random.uniform(0, 10)) for _ in range(8)]
        b = [(random.uniform(0, 10), random.uniform(0, 10)) for _ in range(8)]
        judged = shapely.intersection(LineString(a), LineString(b))
        expected = [] if judged.is_empty else [(p.x, p.y) for p in getattr(judged, "geoms", [judged])]
        if not clear_of_the_tolerances(expected, a + b):
            continue
        found = xy(polyline(*a).intersections_with_polyline(polyline(*b)))
        assert len(found) == len(expected)
        for point in found:
            assert any(abs(point[0] - e[0]) < 1e-9 and abs(point[1] - e[1]) < 1e-9 for e in expected)
        compared += 1
    assert compared > 30


# ------------------------------------------------------------ the vertical line at x


@pytest.mark.parametrize(
    ("points", "x", "expected"),
    [
        ([(0, 0), (2, 0), (2, 3), (4, 3)], 2, [(2, 0), (2, 3)]),
        ([(1, 0), (1, 1), (1, 1), (1, 4)], 1, [(1, 0), (1, 1), (1, 4)]),
        ([(0, 0), (3, 0), (3, 1), (5, 1)], 1, [(1, 0)]),  # a vertical run elsewhere adds nothing
        ([(0, 0), (2, 1)], 5, []),
        ([(0, 0), (2, 1)], 2 + 5e-5, [(2 + 5e-5, 1.0000250000000001)]),  # the end counts within the tolerance
        ([], 0, []),
        ([(0, 0)], 0, []),
        ([(1, 2), (1, 2)], 1, [(1, 2)]),
    ],
)
def test_intersections_with_x_location(points, x, expected):
    assert close(xy(polyline(*points).intersections_with_x_location(x)), expected)


def test_x_location_points_taken_from_the_polyline_keep_their_z():
    found = polyline((0, 0, 7), (2, 0, 7), (2, 3, 7), (4, 3, 7)).intersections_with_x_location(2)
    # crossings have z = 0, the run's points their own z, so none repeats its neighbour
    assert xyz(found) == [(2, 0, 0), (2, 0, 7), (2, 3, 7), (2, 3, 0)]
    with pytest.raises(TypeError):
        polyline((0, 0), (1, 0)).intersections_with_x_location("a")


# ------------------------------------------------------------ point on the polyline


@pytest.mark.parametrize(
    ("point", "expected"),
    [
        (Point(2, 0), True),  # a vertex
        (Point(1, 0), True),
        (Point(2, 1.5), True),
        ((2, 1), True),  # any two or three coordinates
        (Point(3, 0), False),  # the extension of the first segment
        (Point(-1, 0), False),
        (Point(2, 3), False),  # the extension of the last segment
        (Point(1, 0, 1), False),
    ],
)
def test_point_is_on_polyline(point, expected):
    assert polyline((0, 0), (2, 0), (2, 2)).point_is_on_polyline(point) is expected


def test_a_polyline_without_segments_holds_no_point():
    assert polyline((1, 1), (1, 1)).point_is_on_polyline(Point(1, 1)) is False
    assert Polyline([]).point_is_on_polyline(Point(0, 0)) is False


# ------------------------------------------------------------ split


@pytest.mark.parametrize(
    ("points", "at", "before", "after"),
    [
        ([(0, 0), (2, 0), (2, 2)], (1, 0), [(0, 0), (1, 0)], [(1, 0), (2, 0), (2, 2)]),
        ([(0, 0), (2, 0), (2, 2)], (2, 0), [(0, 0), (2, 0)], [(2, 0), (2, 2)]),
        ([(0, 0), (2, 0), (2, 2)], (0, 0), [(0, 0)], [(0, 0), (2, 0), (2, 2)]),
        ([(0, 0), (2, 0), (2, 2)], (2, 2), [(0, 0), (2, 0), (2, 2)], []),
        ([(0, 0), (2, 0), (2, 2)], (2, 5e-5), [(0, 0), (2, 0)], [(2, 5e-5), (2, 2)]),  # the corner, within tolerance
        ([(0, 0), (1, 0), (1, 0), (2, 0)], (1, 0), [(0, 0), (1, 0)], [(1, 0), (2, 0)]),  # the repetition is dropped
        # coming back to the split point adds it again
        ([(0, 0), (2, 0), (2, 1), (1, 1), (1, -1)], (1, 0), [(0, 0), (1, 0), (1, 0)], [(1, 0), (2, 0), (2, 1), (1, 1), (1, 0), (1, -1)]),
    ],
)
def test_split(points, at, before, after):
    first, second = polyline(*points, color=Color(9, 9, 9), identifier="x").split(Point(*at))
    assert (xy(first), xy(second)) == (before, after)
    assert type(first) is type(second) is Polyline and first.color is Polyline([]).color and second._identifier is None


def test_split_keeps_the_callers_point_object():
    at = Point(1, 0)
    before, after = polyline((0, 0), (2, 0)).split(at)
    assert before._orig_points[-1] is at and after._orig_points[0] is at


def test_split_of_a_transformed_polyline_compares_world_points():
    before, after = polyline((0, 0), (2, 0)).translate((0, 1, 0)).split(Point(1, 1))
    assert (xy(before), xy(after)) == ([(0, 1), (1, 1)], [(1, 1), (2, 1)])


@pytest.mark.parametrize(
    ("points", "listed"),
    [
        ([], "[]"),
        ([(0, 0)], "[Point(0.000e+00, 0.000e+00, 0.000e+00)]"),
        ([(0, 0), (1, 0)], "[Point(0.000e+00, 0.000e+00, 0.000e+00), Point(1.000e+00, 0.000e+00, 0.000e+00)]"),
    ],
)
def test_split_off_the_polyline(points, listed):
    with pytest.raises(ValueError) as raised:
        polyline(*points).split(Point(5, 5))
    assert str(raised.value) == (
        "Trying to split a polyline on point Point(5.000e+00, 5.000e+00, 0.000e+00) that is not on the polyline "
        + listed
    )


# ------------------------------------------------------------ get_polyline_between


@pytest.mark.parametrize(
    ("points", "a", "b", "inclusive", "expected"),
    [
        ([(0, 0), (4, 0)], (1, 0), (3, 0), True, [(1, 0), (3, 0)]),
        ([(0, 0), (4, 0)], (1, 0), (3, 0), False, []),
        ([(0, 0), (4, 0)], (3, 0), (1, 0), True, []),
        ([(0, 0), (4, 0)], (1, 0), (1, 0), True, [(1, 0)]),
        ([(0, 0), (4, 0)], (1, 0), (1, 0), False, []),
        ([(0, 0), (4, 0)], (4, 0), (4, 0), True, []),
        ([(0, 0), (2, 0), (4, 0)], (1, 0), (3, 0), False, [(2, 0)]),
        ([(0, 0), (2, 0), (4, 0)], (0, 0), (4, 0), 1, [(0, 0), (2, 0), (4, 0)]),
    ],
)
def test_get_polyline_between(points, a, b, inclusive, expected):
    assert xy(polyline(*points).get_polyline_between(Point(*a), Point(*b), inclusive)) == expected


@pytest.mark.parametrize(
    ("a", "b", "message"),
    [((5, 5), (1, 0), "start_point not on given polyline"), ((5, 5), (6, 6), "start_point not on given polyline"),
     ((1, 0), (5, 5), "end_point not on given polyline")],
)
def test_get_polyline_between_off_the_polyline(a, b, message):
    with pytest.raises(ValueError, match=message):
        polyline((0, 0), (4, 0)).get_polyline_between(Point(*a), Point(*b))


# ------------------------------------------------------------ find_overlaps


@pytest.mark.parametrize(
    ("own", "other", "expected"),
    [
        ([(0, 0), (4, 0)], [(0, 0), (2, 0), (2, 1)], [[(0, 0), (2, 0)]]),
        ([(0, 0), (4, 0)], [(2, 1), (2, 0), (0, 0)], [[(0, 0), (2, 0)]]),
        ([(0, 0), (4, 0)], [(1, 0), (2, 0), (3, 0)], [[(1, 0), (2, 0), (3, 0)]]),
        ([(1, 0), (2, 0), (3, 0)], [(0, 0), (4, 0)], [[(1, 0), (2, 0), (3, 0)]]),
        ([(0, 0), (1, 0), (1, 1), (2, 1), (2, 0), (3, 0)], [(0, 0), (3, 0)], [[(0, 0), (1, 0)], [(2, 0), (3, 0)]]),
        ([(0, 0), (1, 0)], [(1, 0), (2, 0)], []),  # touching only
        ([(0, 0), (1, 0)], [(0, 0)], []),
        ([(0, 0), (0, 0), (2, 0)], [(1, 0), (1, 0), (3, 0)], [[(1, 0), (2, 0)]]),  # repeated points are skipped
        ([(0, 2), (0, 0)], [(0, 1), (0, 3)], [[(0, 2), (0, 1)]]),  # vertical, in this polyline's direction
    ],
)
def test_find_overlaps(own, other, expected):
    found = polyline(*own).find_overlaps(polyline(*other))
    assert [xy(p) for p in found] == expected
    assert all(type(p) is Polyline for p in found)


@pytest.mark.parametrize(
    ("other", "expected"),
    [
        # two shared stretches of one segment with a gap between them stay apart
        ([(0, 0), (1, 0), (1, 1), (3, 1), (3, 0), (4, 0)], [[(0, 0), (1, 0)], [(3, 0), (4, 0)]]),
        ([(4, 0), (3, 0), (3, 1), (1, 1), (1, 0), (0, 0)], [[(0, 0), (1, 0)], [(3, 0), (4, 0)]]),
        # pieces that follow on from each other, or overlap, make one run
        ([(0, 0), (1, 0), (2, 0), (4, 0)], [[(0, 0), (1, 0), (2, 0), (4, 0)]]),
        ([(0, 0), (2, 0), (1, 0), (3, 0)], [[(0, 0), (2, 0), (2, 0), (3, 0)]]),
    ],
)
def test_separate_stretches_of_one_segment(other, expected):
    assert [xy(p) for p in polyline((0, 0), (4, 0)).find_overlaps(polyline(*other))] == expected


# ------------------------------------------------------------ joining


@pytest.mark.parametrize(
    ("first", "second", "expected"),
    [
        ([(0, 0), (1, 0)], [(1, 0), (2, 0)], [(0, 0), (1, 0), (2, 0)]),
        ([], [(1, 0), (2, 0)], [(1, 0), (2, 0)]),
        ([(0, 0), (1, 0)], [], [(0, 0), (1, 0)]),
        ([], [], []),
        ([(0, 0), (1, 0)], [(1, 5e-5)], [(0, 0), (1, 0)]),  # the first polyline's meeting point is kept
    ],
)
def test_concatenate(first, second, expected):
    assert xy(Polyline._concatenate(polyline(*first), polyline(*second))) == expected


def test_concatenate_of_polylines_that_do_not_meet():
    with pytest.raises(ValueError, match="endpoint of the first line coincides with the start point of the second"):
        Polyline._concatenate(polyline((0, 0), (1, 0)), polyline((2, 0), (3, 0)))


@pytest.mark.parametrize(
    ("own", "other", "expected"),
    [
        ([(0, 0), (1, 0)], [(1, 0), (2, 0)], [(0, 0), (1, 0), (2, 0)]),
        ([(0, 0), (1, 0)], [(2, 0), (1, 0)], [(0, 0), (1, 0), (2, 0)]),
        ([(0, 0), (1, 0)], [(-1, 0), (0, 0)], [(-1, 0), (0, 0), (1, 0)]),
        ([(0, 0), (1, 0)], [(0, 0), (-1, 0)], [(-1, 0), (0, 0), (1, 0)]),
        ([(0, 0), (1, 0)], [], [(0, 0), (1, 0)]),
        ([], [(0, 0), (1, 0)], [(0, 0), (1, 0)]),
        ([], [], []),
        # rows A to D: one shared stretch at the ends
        ([(0, 0), (2, 0)], [(1, 0), (3, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
        ([(0, 0), (2, 0)], [(3, 0), (1, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
        ([(1, 0), (3, 0)], [(0, 0), (2, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
        ([(1, 0), (3, 0)], [(2, 0), (0, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
        ([(0, 0), (3, 0)], [(1, 0), (2, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
        ([(0, 0), (3, 0)], [(2, 0), (1, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
        ([(1, 0), (2, 0)], [(0, 0), (3, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
        ([(1, 0), (2, 0)], [(3, 0), (0, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
        # meeting end to start decides whatever the polylines share
        (
            [(0, 0), (1, 0), (1, 1), (2, 1), (2, 0), (3, 0)],
            [(3, 0), (0, 0)],
            [(0, 0), (1, 0), (1, 1), (2, 1), (2, 0), (3, 0), (0, 0)],
        ),
        # row E: a branch leaving the middle gives an empty polyline
        ([(0, 0), (3, 0)], [(1, 0), (2, 0), (2, 5)], []),
    ],
)
def test_combine_with(own, other, expected):
    combined = polyline(*own, color=Color(1, 1, 1), identifier="a").combine_with(polyline(*other, identifier="b"))
    assert xy(combined) == expected
    assert type(combined) is Polyline and combined.color is Polyline([]).color and combined._identifier is None


@pytest.mark.parametrize(
    ("own", "other", "message"),
    [
        ([(0, 0), (1, 0)], [(5, 5), (6, 6)], "exactly one overlapping region can be combined, 0 were found."),
        (
            [(0, 0), (1, 0), (1, 1), (2, 1), (2, 0), (3, 0)],
            [(-1, 0), (4, 0)],
            "exactly one overlapping region can be combined, 2 were found.",
        ),
        ([(0, 0), (2, 0)], [(5, 5), (1, 0), (3, 0)], "must lie at either end of those polylines"),
    ],
)
def test_combine_with_refuses(own, other, message):
    with pytest.raises(ValueError, match=message):
        polyline(*own).combine_with(polyline(*other))


# ------------------------------------------------------------ lowest or highest profile


def profile(lowest, first, second, cls=Polyline):
    return xy(cls.get_lowest_or_highest_profile_x(polyline(*first), polyline(*second), lowest))


@pytest.mark.parametrize(
    ("first", "second", "lowest", "expected"),
    [
        ([(0, 2), (2, 0)], [(0, 0), (2, 2)], True, [(0, 0), (1, 1), (2, 0)]),
        ([(0, 2), (2, 0)], [(0, 0), (2, 2)], False, [(0, 2), (1, 1), (2, 2)]),
        # no crossing: the stretch of the lower one over the common range
        ([(0, 1), (4, 1)], [(1, 3), (2, 4), (5, 3)], True, [(1, 1), (4, 1)]),
        ([(0, 1), (4, 1)], [(1, 3), (2, 4), (5, 3)], [], [(1, 3), (2, 4), (4, 4 - 2 / 3)]),
        # identical profiles: profile 1's points
        ([(0, 0), (1, 1), (2, 0)], [(0, 0), (1, 1), (2, 0)], True, [(0, 0), (1, 1), (2, 0)]),
        # sharing only one x value
        ([(0, 0), (1, 0)], [(1, 5), (2, 5)], True, []),
        # a vertical run at x_min is left out; a vertical step inside is followed
        ([(0, 3), (0, 1), (2, 1)], [(0, 0), (2, 2)], True, [(0, 0), (1, 1), (2, 1)]),
        ([(0, 1), (1, 1), (2, 3)], [(0, 0), (1, 0), (1, 2), (2, 2), (3, 2)], False,
         [(0, 1), (1, 1), (1, 2), (1.5, 2), (2, 3)]),
        # leaving x_min from one common point along different slopes
        ([(0, 0), (2, 2)], [(0, 0), (2, 1)], True, [(0, 0), (2, 1)]),
    ],
)
def test_lowest_or_highest_profile(first, second, lowest, expected):
    assert close(profile(lowest, first, second), expected)


def test_profile_of_an_empty_profile_is_an_empty_plain_polyline():
    result = Sub.get_lowest_or_highest_profile_x(Polyline([]), polyline((0, 0), (1, 1)), True)
    assert type(result) is Polyline and result.points == []
    # no pair compared: the empty instance of the calling class
    result = Sub.get_lowest_or_highest_profile_x(polyline((0, 0), (1, 0)), polyline((1, 5), (2, 5)), True)
    assert type(result) is Sub


def test_a_subclass_may_choose_the_sections():
    class Always(Polyline):
        @staticmethod
        def _find_lowest_or_highest_profile(p1, p2, lowest):
            return p2

    assert profile(True, [(0, 0), (2, 0)], [(0, 1), (2, 1)], cls=Always) == [(0, 1), (2, 1)]


@pytest.mark.parametrize(
    ("first", "second", "error", "message"),
    [
        ([(0, 0), (1, 0), (0.5, 0)], [(0, 0)], ValueError, "profile_1 is not monotonic ascending in x direction"),
        ([], [(1, 0), (0, 0)], ValueError, "profile_2 is not monotonic ascending in x direction"),
        ([(0, 0), (1, 0)], [(2, 0), (3, 0)], IndexError, "list index out of range"),
        ([(0, 0, 1), (2, 0, 1)], [(0, 1, 1), (2, 1, 1)], ValueError, "start_point not on given polyline"),
    ],
)
def test_profile_refuses(first, second, error, message):
    with pytest.raises(error, match=message):
        Polyline.get_lowest_or_highest_profile_x(polyline(*first), polyline(*second), True)


def test_find_lowest_or_highest_profile_returns_a_section_itself():
    low, high = polyline((0, 0), (1, -1), (2, 0)), polyline((0, 0), (1, 1), (2, 0))
    assert Polyline._find_lowest_or_highest_profile(low, high, True) is low
    assert Polyline._find_lowest_or_highest_profile(low, high, False) is high
    assert Polyline._find_lowest_or_highest_profile(high, high, True) is high
