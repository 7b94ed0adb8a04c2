"""Polyline: construction, the transformed points and what derives from them,
the serialised form, scene geometry and the class's definitions."""

import inspect
import math

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.core import Color
from quarnel.geometry import Point, Polyline, TransformableObject
from profiles.polyline_support import polyline, xy, xyz


class Sub(Polyline):
    pass


# ------------------------------------------------------------ construction and points


def test_keeps_the_callers_sequence_and_reads_it_anew():
    stored = [Point(0, 0), Point(1, 0)]
    line = Polyline(stored)
    assert line._orig_points is stored
    stored.append((2, 0, 0))
    assert xy(line) == [(0, 0), (1, 0), (2, 0)]
    assert [d["x"] for d in line.serialize()] == [0, 1, 2]


def test_points_are_new_numpy_doubles_on_every_read():
    stored = [Point(1, 2, 3)]
    line = Polyline(stored)
    first, second = line.points, line.points
    assert first[0] == second[0] and first[0] is not second[0] and first[0] is not stored[0]
    assert all(type(c) is np.float64 for c in (first[0].x, first[0].y, first[0].z))


def test_items_may_be_any_three_value_iterables():
    assert xyz(Polyline([Point(1, 2, 3), (4, 5, 6), [7, 8, 9]])) == [(1, 2, 3), (4, 5, 6), (7, 8, 9)]


@pytest.mark.parametrize(
    ("item", "error"),
    [((1, 2), ValueError), ((1, 2, 3, 4), ValueError), (5, TypeError)],
    ids=["two values", "four values", "not iterable"],
)
def test_items_that_do_not_give_three_numbers_fail_every_read(item, error):
    line = Polyline([item])  # the constructor validates nothing
    with pytest.raises(error):
        line.points
    with pytest.raises(error):
        line.x_min


def test_transforms_move_the_points_not_the_stored_sequence():
    stored = [Point(0, 0), Point(2, 1)]
    line = Polyline(stored, color=Color(255, 0, 0))
    assert line.translate((1, 2, 3)) is line
    assert xyz(line) == [(1, 2, 3), (3, 3, 3)]
    assert xyz([line.start_point]) == [(1, 2, 3)] and line.x_min == 1
    assert line.serialize() == [{"x": 1.0, "y": 2.0}, {"x": 3.0, "y": 3.0}]
    assert line._orig_points is stored and xyz(stored) == [(0, 0, 0), (2, 1, 0)]
    path = line._to_trimesh()
    assert path.vertices.tolist() == [[0, 0, 0], [2, 1, 0]]
    assert path.colors.tolist() == [[255, 0, 0, 255]]


def test_default_colour_is_one_shared_object_and_results_do_not_inherit_colours():
    default = Polyline.__init__.__kwdefaults__["color"]
    assert default == Color(0, 0, 0) and Polyline([]).color is default
    coloured = polyline((0, 0), (1, 0), color=Color(1, 2, 3), identifier="mine")
    for result in (coloured.get_reversed_polyline(), coloured.filter_duplicate_points()):
        assert type(result) is Polyline and result.color is default and result._identifier is None


def test_a_subclass_gets_plain_polylines_from_reversal_and_filtering():
    line = Sub([Point(0, 0), Point(1, 0)])
    assert type(line.get_reversed_polyline()) is Polyline
    assert type(line.filter_duplicate_points()) is Polyline


def test_empty_polyline():
    line = Polyline([])
    assert line.points == [] and line.serialize() == []
    assert [line.x_min, line.x_max, line.y_min, line.y_max, line.z_min, line.z_max] == [None] * 6
    assert line.is_monotonic_ascending_x() and line.is_monotonic_ascending_y(strict=False)
    assert line.is_equal_to(Polyline([])) and line.get_reversed_polyline().points == []
    for member in ("start_point", "end_point"):
        with pytest.raises(IndexError, match="list index out of range"):
            getattr(line, member)
    with pytest.raises(IndexError):
        line.filter_duplicate_points()


def test_one_point():
    line = polyline((1, 2, 3))
    assert line.start_point == line.end_point == Point(1, 2, 3)
    assert [line.x_min, line.x_max, line.y_min, line.y_max, line.z_min, line.z_max] == [1, 1, 2, 2, 3, 3]


@pytest.mark.parametrize(
    ("xs", "x_min", "x_max"),
    [([3, 1, 2, 1], 1, 3), ([math.nan, 1, 2], math.nan, math.nan), ([1, math.nan, 0], 0, 1)],
    ids=["plain", "nan first", "nan inside"],
)
def test_extents(xs, x_min, x_max):
    line = Polyline([(x, 0, 0) for x in xs])
    for value, expected in ((line.x_min, x_min), (line.x_max, x_max)):
        assert (math.isnan(value) and math.isnan(expected)) or value == expected


@pytest.mark.parametrize(
    ("xs", "strict", "expected"),
    [
        ([0, 1, 1, 2], True, False),
        ([0, 1, 1, 2], False, True),
        ([0, 2, 1], True, False),
        ([0, 2, 1], False, False),
        ([0, -1e-300], True, False),
        ([0, -1e-300], False, False),  # no absolute tolerance around 0
        ([1.0, 1.0 - 1e-12], False, True),  # within the relative tolerance
        ([1.0, 1.0 + 1e-12], True, False),
        ([5], True, True),
        ([0, 1, 2], 0, True),  # strict taken by its truth value
        ([0, 1, 1], [], True),
    ],
)
def test_monotonicity(xs, strict, expected):
    line = Polyline([(x, -x, 0) for x in xs])
    ys = Polyline([(0, x, 0) for x in xs])
    assert line.is_monotonic_ascending_x(strict) is expected
    assert ys.is_monotonic_ascending_y(strict=strict) is expected


def test_equality_of_polylines():
    a = polyline((0, 0), (1, 1))
    assert a.is_equal_to(polyline((0, 0), (1, 1 + 1e-5)))
    assert not a.is_equal_to(polyline((1, 1), (0, 0)))
    assert not a.is_equal_to(polyline((0, 0), (1, 1), (2, 2)))
    with pytest.raises(AttributeError):
        a.is_equal_to(object())


def test_lines_skip_coinciding_neighbours():
    a, a_close, b = (0, 0), (0, 5e-5), (1, 0)
    line = polyline(a, a_close, b)
    (only,) = line.lines
    assert type(only) is geometry.Line and xy([only.start_point, only.end_point]) == [a_close, b]
    assert xy(line.filter_duplicate_points()) == [a, b]
    assert polyline((0, 0)).lines == [] and Polyline([]).lines == []


def test_filter_compares_each_point_with_its_predecessor():
    drifting = Polyline([(i * 6e-5, 0, 0) for i in range(10)])
    assert xy(drifting.filter_duplicate_points()) == [(0, 0)]


# ------------------------------------------------------------ building from lines


class Segment:
    """Anything with start_point and end_point serves as a line."""

    def __init__(self, a, b):
        self.start_point, self.end_point = Point(*a), Point(*b)


def test_from_lines_keeps_the_earlier_end_where_lines_meet():
    made = Sub.from_lines([Segment((0, 0), (1, 0)), Segment((1, 5e-5), (2, 0))])
    assert type(made) is Sub and xy(made) == [(0, 0), (1, 0), (2, 0)]
    assert type(Sub.from_lines([])) is Sub and Sub.from_lines([]).points == []


def test_from_lines_names_the_first_line_that_does_not_meet():
    with pytest.raises(ValueError) as raised:
        Polyline.from_lines([Segment((0, 0), (1, 0)), Segment((1, 0), (2, 0)), Segment((3, 0), (4, 0))])
    assert str(raised.value) == "Start point of line 2 does not coincide with end point of previous line."
    with pytest.raises(AttributeError):
        Polyline.from_lines([object()])


def test_from_lines_applies_each_lines_matrix():
    line = geometry.Line((0, 0), (1, 0)).translate((0, 1, 0))
    assert xy(Polyline.from_lines([line])) == [(0, 1), (1, 1)]


# ------------------------------------------------------------ serialised form


def test_serialise_writes_x_and_y_of_the_world_points():
    line = polyline((1, 2, 5), (3, 4, 5)).translate((1, 0, 0))
    data = line.serialize()
    assert data == [{"x": 2, "y": 2}, {"x": 4, "y": 4}] and all(list(d) == ["x", "y"] for d in data)
    back = Sub._deserialize(data)
    assert type(back) is Sub and xyz(back) == [(2, 2, 0), (4, 4, 0)]
    assert back._transformation.tolist() == np.identity(4).tolist() and back.color is Polyline([]).color


def test_deserialise_ignores_further_keys_and_reads_any_subscriptable_item():
    class Item:
        def __getitem__(self, key):
            return {"x": 7, "y": 8}[key]

    back = Polyline._deserialize(iter([{"x": 1, "y": 2, "z": 9}, Item()]))
    assert xyz(back) == [(1, 2, 0), (7, 8, 0)]
    assert back._orig_points[1].x == 7 and type(back._orig_points[1].x) is int  # values unconverted


@pytest.mark.parametrize(
    ("data", "error", "text"),
    [
        ([{"y": 1}], KeyError, "'x'"),
        ([{"x": 1}], KeyError, "'y'"),
        ([{"z": 1}], KeyError, "'x'"),
        ([{"x": None, "y": 1}], TypeError, "Cannot instantiate a Point with None."),
        ([5], TypeError, "subscriptable"),
        (5, TypeError, "iterable"),
    ],
)
def test_malformed_serialised_input_gets_a_clear_error(data, error, text):
    with pytest.raises(error, match=text):
        Polyline._deserialize(data)


def test_serialised_form_round_trips():
    line = Polyline([(0.1 * i, math.sin(i), 0.0) for i in range(20)])
    assert Polyline._deserialize(line.serialize()).is_equal_to(line)
    assert Polyline._deserialize(line.serialize()).serialize() == line.serialize()


# ------------------------------------------------------------ the scene


def test_scene_export_is_a_valid_glb(gltf_validator):
    line = polyline((0, 0), (1, 1), (2, 0), identifier="road").rotate(0.3, (0, 0, 1))
    glb = geometry._GLTF.to_gltf(line).getvalue()
    assert gltf_validator(glb)["issues"]["numErrors"] == 0


def test_trimesh_receives_items_as_tuples():
    path = Polyline([Point(1, 2, 3), [4, 5, 6]])._to_trimesh()
    assert path.vertices.tolist() == [[1, 2, 3], [4, 5, 6]]


# ------------------------------------------------------------ definitions

MEMBERS = [
    ("__init__", "function", "(self, points: 'List[Point]', *, color: 'Color' = Color(0, 0, 0), identifier: 'str' = None)"),
    ("points", "property", "List[Point]"),
    ("_deserialize", "classmethod", "(cls, points: 'List[dict]') -> \"'Polyline'\""),
    ("from_lines", "classmethod", "(cls, lines: 'Sequence[Line]') -> \"'Polyline'\""),
    ("is_equal_to", "function", "(self, other: \"'Polyline'\") -> 'bool'"),
    ("start_point", "property", "Point"),
    ("end_point", "property", "Point"),
    ("lines", "property", "List[Line]"),
    ("x_min", "property", "Optional[float]"),
    ("x_max", "property", "Optional[float]"),
    ("y_min", "property", "Optional[float]"),
    ("y_max", "property", "Optional[float]"),
    ("z_min", "property", "Optional[float]"),
    ("z_max", "property", "Optional[float]"),
    ("get_reversed_polyline", "function", "(self) -> \"'Polyline'\""),
    ("serialize", "function", "(self) -> 'List[dict]'"),
    ("filter_duplicate_points", "function", "(self) -> \"'Polyline'\""),
    ("is_monotonic_ascending_x", "function", "(self, strict: 'bool' = True) -> 'bool'"),
    ("is_monotonic_ascending_y", "function", "(self, strict: 'bool' = True) -> 'bool'"),
    ("intersections_with_polyline", "function", "(self, other_polyline: \"'Polyline'\") -> 'List[Point]'"),
    ("intersections_with_x_location", "function", "(self, x: 'float') -> 'List[Point]'"),
    ("point_is_on_polyline", "function", "(self, point: 'Point') -> 'bool'"),
    (
        "get_polyline_between",
        "function",
        "(self, start_point: 'Point', end_point: 'Point', inclusive: 'bool' = False) -> \"'Polyline'\"",
    ),
    ("find_overlaps", "function", "(self, other: \"'Polyline'\") -> \"List['Polyline']\""),
    ("combine_with", "function", "(self, other: \"'Polyline'\") -> \"'Polyline'\""),
    ("_concatenate", "staticmethod", "(polyline_1: \"'Polyline'\", polyline_2: \"'Polyline'\") -> \"'Polyline'\""),
    ("split", "function", "(self, point: 'Point') -> \"Tuple['Polyline', 'Polyline']\""),
    (
        "get_lowest_or_highest_profile_x",
        "classmethod",
        "(cls, profile_1: \"'Polyline'\", profile_2: \"'Polyline'\", lowest: 'bool') -> \"'Polyline'\"",
    ),
    (
        "_find_lowest_or_highest_profile",
        "staticmethod",
        "(p1: \"'Polyline'\", p2: \"'Polyline'\", lowest: 'bool') -> \"'Polyline'\"",
    ),
    ("_to_trimesh", "function", "(self) -> 'trimesh.parent.Geometry3D'"),
]


def test_class_shape():
    assert Polyline.__bases__ == (TransformableObject,) and type(Polyline) is type(TransformableObject)
    assert Polyline.__doc__ is None and "immutable" in Polyline.__init__.__doc__
    assert "Polyline" in geometry.__all__ and Polyline.__module__ == "quarnel.geometry"
    own = [name for name in vars(Polyline) if name != "_abc_impl" and (not name.startswith("__") or name == "__init__")]
    assert own == [name for name, _, _ in MEMBERS]
    assert "__eq__" not in vars(Polyline) and "__repr__" not in vars(Polyline)


@pytest.mark.parametrize(("name", "kind", "shape"), MEMBERS, ids=[m[0] for m in MEMBERS])
def test_member_definitions(name, kind, shape):
    raw = vars(Polyline)[name]
    if kind == "property":
        assert type(raw) is property and raw.fset is None
        assert raw.fget.__annotations__ == {"return": shape}
        function = raw.fget
    else:
        if kind != "function":
            assert type(raw).__name__ == kind
            raw = raw.__func__
        assert str(inspect.signature(raw)) == shape
        function = raw
    assert function.__qualname__ == f"Polyline.{name}" and function.__module__ == "quarnel.geometry"


def test_constructor_defaults_and_keyword_only_parameters():
    assert Polyline.__init__.__defaults__ is None
    assert set(Polyline.__init__.__kwdefaults__) == {"color", "identifier"}
    assert Polyline(points=[]).points == []
    with pytest.raises(TypeError):
        Polyline([], Color(1, 2, 3))
    with pytest.raises(AttributeError):
        Polyline([]).points = []
    assert Polyline.combine_with.__annotations__ == {"other": "'Polyline'", "return": "'Polyline'"}
