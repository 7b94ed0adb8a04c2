"""Line: construction, transformed end points, indexing, equality, measures, projection and export."""

import math
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel._vendor import trimesh
from quarnel.core import Color, File
from quarnel.geometry import Line, Point, TransformableObject, Vector, _GLTF


def coordinates(point):
    return (point.x, point.y, point.z)


# --- construction -----------------------------------------------------------------


@pytest.mark.parametrize(
    "start, end, expected",
    [
        ((0, 0), (3, 4), ((0, 0, 0), (3, 4, 0))),
        (Point(1, 2, 3), (4, 5, 6), ((1, 2, 3), (4, 5, 6))),
        # an iterator, made afresh for each run of the test (a run uses it up)
        ([1.5, 2.5, 3.5], lambda: iter((4, 5)), ((1.5, 2.5, 3.5), (4, 5, 0))),
    ],
)
def test_ends_are_converted_with_point(start, end, expected):
    line = Line(start, end() if callable(end) else end)
    assert coordinates(line._orig_start_point) == expected[0]
    assert coordinates(line._orig_end_point) == expected[1]
    assert type(line._orig_start_point) is Point and line._orig_start_point is not start
    assert isinstance(line, TransformableObject) and line._identifier is None
    assert np.array_equal(line._transformation, np.identity(4))


@pytest.mark.parametrize("end", [(0, 0, 0), (1e-5, -1e-5, 0), Point(0, 0, 5e-5)])
def test_coincident_ends_are_refused(end):
    with pytest.raises(ValueError, match="^Start and end point may not coincide$"):
        Line((0, 0, 0), end)


@pytest.mark.parametrize(
    "start, end, error, message",
    [
        ((None, 0), (1, 1), TypeError, "Cannot instantiate a Point with None."),
        ((0, 0), (1, None), TypeError, "Cannot instantiate a Point with None."),
        ((0,), (1, 1), TypeError, "positional argument"),
        ((0, 0, 0, 0), (1, 1), TypeError, "positional argument"),
        (5, (1, 1), TypeError, "argument after \\* must be an iterable, not int"),
        ((0, 0), None, TypeError, "argument after \\* must be an iterable, not NoneType"),
    ],
)
def test_bad_end_points(start, end, error, message):
    with pytest.raises(error, match=message):
        Line(start, end)


def test_start_point_is_converted_before_end_point():
    with pytest.raises(TypeError, match="None"):
        Line((None, 0), 5)


def test_colour_and_identifier():
    a, b = Line((0, 0), (1, 1)), Line((0, 0), (2, 2))
    assert a.color is b.color is Line.__init__.__kwdefaults__["color"]
    assert a.color == Color.black()
    red = Color(255, 0, 0)
    line = Line((0, 0), (1, 1), color=red, identifier="edge")
    assert line.color is red and line._identifier == "edge"
    with pytest.raises(TypeError):
        Line((0, 0), (1, 1), red)
    line.color = (1, 2, 3)
    assert line.color == (1, 2, 3)


# --- transformed end points --------------------------------------------------------


def test_end_points_are_new_float64_points():
    line = Line((1, 2), (3, 4))
    first, second = line.start_point, line.start_point
    assert first is not second and first == Point(1, 2) and type(first) is Point
    assert all(type(value) is np.float64 for value in (*first, *line.end_point))


def test_translation_moves_every_reading_but_not_the_stored_ends():
    line = Line((0, 0, 0), (1, 0, 0))
    assert line.translate((1, 2, 3)) is line
    moved = ((1, 2, 3), (2, 2, 3))
    assert coordinates(line.start_point) == moved[0] and coordinates(line.end_point) == moved[1]
    assert coordinates(line[0]) == moved[0] and coordinates(line[1]) == moved[1]
    assert [coordinates(p) for p in line] == list(moved)
    assert [coordinates(p) for p in line.geometries] == list(moved)
    assert line == Line(*moved) and line != Line((0, 0, 0), (1, 0, 0))
    assert coordinates(line._orig_start_point) == (0, 0, 0)
    assert np.array_equal(line._to_trimesh().vertices, [[0, 0, 0], [1, 0, 0]])


def test_rotation_and_scale():
    line = Line((0, 0), (3, 4)).rotate(math.pi / 2, (0, 0, 1))
    assert line.direction() == Vector(-0.8, 0.6, 0)
    scaled = Line((1, 1), (2, 3)).scale((2, 2, 2))
    assert coordinates(scaled.end_point) == (4, 6, 0)


def test_line_of_a_line_sits_at_the_transformed_position():
    line = Line((0, 0), (1, 1), color=Color(1, 2, 3), identifier="x").translate((5, 0, 0))
    copy = Line(*line)
    assert np.array_equal(copy._transformation, np.identity(4))
    assert coordinates(copy._orig_start_point) == (5, 0, 0)
    assert copy.color is Line.__init__.__kwdefaults__["color"] and copy._identifier is None


def test_iteration_reads_the_ends_at_the_first_request():
    line = Line((0, 0), (1, 0))
    iterator = iter(line)
    line.translate((0, 1, 0))
    assert [coordinates(p) for p in iterator] == [(0, 1, 0), (1, 1, 0)]


@pytest.mark.parametrize(
    "index, error, message",
    [
        (2, IndexError, "^list index out of range$"),
        (-1, IndexError, "^list index out of range$"),
        (1.0, TypeError, "^list indices must be integers, not float$"),
        ("0", TypeError, "^list indices must be integers, not str$"),
    ],
)
def test_bad_indexes(index, error, message):
    with pytest.raises(error, match=message):
        Line((0, 0), (1, 1))[index]


def test_boolean_indexes():
    line = Line((0, 0), (1, 1))
    assert line[True] == Point(1, 1) and line[False] == Point(0, 0)


@pytest.mark.parametrize(
    "other, equal",
    [
        (Line((0, 0), (1, 1)), True),
        (Line((0, 0), (1 + 1e-5, 1 - 1e-5)), True),
        (Line((1, 1), (0, 0)), False),
        (Line((0, 0), (1, 2)), False),
        (5, False),
        (((0, 0), (1, 1)), False),
    ],
)
def test_equality(other, equal):
    line = Line((0, 0), (1, 1))
    assert (line == other) is equal and (line != other) is (not equal)


def test_lines_are_unhashable():
    with pytest.raises(TypeError):
        hash(Line((0, 0), (1, 1)))


def test_equality_reads_end_points_only_while_the_start_points_match():
    class Counting(Line):
        reads = 0

        @property
        def end_point(self):
            type(self).reads += 1
            return super().end_point

    assert Counting((0, 0), (1, 1)) != Line((5, 5), (1, 1))
    assert Counting.reads == 0


# --- measures and projection ----------------------------------------------------------


def test_measures():
    line = Line((0, 0), (3, 4))
    assert line.length == 5.0 and type(line.length) is float
    assert line.direction() == Vector(0.6, 0.8, 0)
    assert line.direction(normalize=False) == Vector(3, 4, 0)
    assert line.direction(0) == Vector(3, 4, 0)
    assert np.array_equal(line.length_vector, [3.0, 4.0, 0.0]) and line.length_vector.dtype == np.float64
    assert np.allclose(line.unit_vector, [0.6, 0.8, 0.0])
    assert line.translate((10, -3, 2)).length == 5.0


@pytest.mark.parametrize(
    "point, collinear",
    [((5, 0), True), ((-3, 0), True), ((0, 0), True), ((1, 0, 0), True), ((0.5, 0.1), False), ((2, 0, 1), False)],
)
def test_collinear(point, collinear):
    assert Line((0, 0, 0), (1, 0, 0)).collinear(point) is collinear


def test_collinear_bad_point():
    with pytest.raises(TypeError, match="None"):
        Line((0, 0), (1, 0)).collinear((None, 0))


@pytest.mark.parametrize(
    "point, projection, distance",
    [((2, 3, 0), (2, 0, 0), 3.0), ((-1, 1, 0), (-1, 0, 0), 1.0), ((3, 0, 0), (3, 0, 0), 0.0)],
)
def test_projection_and_distance(point, projection, distance):
    line = Line((0, 0, 0), (4, 0, 0))
    projected = line.project_point(point)
    assert type(projected) is Point and coordinates(projected) == projection
    assert line.distance_to_point(point) == distance and type(line.distance_to_point(point)) is float


def test_projection_needs_three_coordinates():
    with pytest.raises(IndexError):
        Line((0, 0, 0), (4, 0, 0)).project_point((2, 3))
    with pytest.raises(IndexError):
        Line((0, 0, 0), (4, 0, 0)).distance_to_point((2, 3))


def test_collapsed_line_gives_nan_directions_with_numpy_warnings():
    line = Line((0, 0), (1, 1)).scale((0, 0, 0))
    assert line.length == 0.0 and np.array_equal(line.length_vector, [0, 0, 0])
    with pytest.warns(RuntimeWarning):
        assert np.isnan(line.unit_vector).all()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert line.collinear((1, 1)) is False
    assert len(line.discretize()) == 2


@pytest.mark.parametrize("num", [2, 2.0])
def test_discretize(num):
    line = Line((0, 0), (1, 2)).translate((1, 0, 0))
    points = line.discretize(num)
    assert type(points) is list and [coordinates(p) for p in points] == [(1, 0, 0), (2, 2, 0)]


@pytest.mark.parametrize("num", [3, 1, "2"])
def test_discretize_other_counts(num):
    with pytest.raises(NotImplementedError) as raised:
        Line((0, 0), (1, 2)).discretize(num)
    assert str(raised.value) == "Discretization of line not support for num != 2 "


def test_revolve_calls_the_module_global(monkeypatch):
    calls = []

    def revolved(*args, **kwargs):
        calls.append((args, kwargs))
        return "solid"

    monkeypatch.setattr(geometry, "LineRevolve", revolved, raising=False)
    line = Line((0, 0), (1, 1))
    assert line.revolve(rotation_angle=1.0, extra=2) == "solid"
    assert calls == [((line,), {"material": None, "identifier": None, "rotation_angle": 1.0, "extra": 2})]
    with pytest.raises(TypeError):
        line.revolve(None)


# --- scene geometry ---------------------------------------------------------------


def test_path_of_the_stored_ends_in_the_line_colour():
    line = Line((0, 0, 0), (1, 2, 3), color=Color(255, 0, 0)).translate((5, 5, 5))
    path = line._to_trimesh()
    assert isinstance(path, trimesh.path.Path3D)
    assert np.array_equal(path.vertices, [[0, 0, 0], [1, 2, 3]])
    assert np.array_equal(path.colors, [[255, 0, 0, 255]])


def test_colour_that_is_not_iterable_fails_at_export():
    line = Line((0, 0), (1, 1), color=5)
    with pytest.raises(TypeError):
        line._to_trimesh()


def test_lines_export_to_a_valid_glb(gltf_validator):
    lines = [
        Line((0, 0, 0), (1, 2, 3), identifier="first"),
        Line((1, 1), (4, 0), color=Color(0, 128, 255)).rotate(0.5, (0, 0, 1)),
    ]
    file = _GLTF.to_gltf(*lines, geometry.Group([Line((0, 0), (0, 5))]))
    assert isinstance(file, File)
    report = gltf_validator(file.getvalue())
    assert report["issues"]["numErrors"] == 0, report["issues"]["messages"]
