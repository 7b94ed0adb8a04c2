import copy
import inspect
import math

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Point, Vector
from introspection import check_class_shape, check_method, check_property


class SubPoint(Point):
    pass


class EqualsEverything:
    """Compares equal to anything, None included."""

    def __eq__(self, other):
        return True


class ComparisonFails:
    def __eq__(self, other):
        raise RuntimeError("compared")


class TruthFails:
    def __eq__(self, other):
        return self

    def __bool__(self):
        raise RuntimeError("truth taken")


# construction, storage and text form


def test_two_coordinate_point():
    p = Point(1, 2)
    assert p.z == 0 and type(p.z) is int
    assert repr(p) == "Point(1.000e+00, 2.000e+00, 0.000e+00)"
    assert str(p) == f"{p}" == repr(p)
    coordinates = p.coordinates
    assert coordinates.dtype == np.float64 and coordinates.shape == (3,)
    assert coordinates.tolist() == [1.0, 2.0, 0.0]


def test_coordinates_are_stored_as_the_objects_given():
    scalar = np.float32(2.5)
    marker = object()
    p = Point(1, scalar, marker)
    assert type(p.x) is int
    assert p.y is scalar and p.z is marker
    assert vars(p) == {"_x": 1, "_y": scalar, "_z": marker}
    assert Point(x=1, y=2, z=3)._z == 3


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((None, 1, 2), {}),
        ((1, None, 2), {}),
        ((1, 2, None), {}),
        ((1, 2), {"z": None}),
        ((1, EqualsEverything()), {}),
        # the first refused value stops the test: the later one is never compared
        ((None, ComparisonFails()), {}),
    ],
)
def test_none_coordinates_are_refused(args, kwargs):
    with pytest.raises(TypeError) as info:
        Point(*args, **kwargs)
    assert str(info.value) == "Cannot instantiate a Point with None."


@pytest.mark.parametrize("value", [ComparisonFails(), TruthFails()])
def test_errors_of_the_none_test_propagate(value):
    with pytest.raises(RuntimeError):
        Point(1, 2, value)


@pytest.mark.parametrize(
    "p, text",
    [
        (Point(1, 2), "Point(1.000e+00, 2.000e+00, 0.000e+00)"),
        (Point(-1234.5, 0.00012, np.float64(7)), "Point(-1.234e+03, 1.200e-04, 7.000e+00)"),
        (Point(math.inf, math.nan, 10**20), "Point(inf, nan, 1.000e+20)"),
        (SubPoint(1, 2, 3), "Point(1.000e+00, 2.000e+00, 3.000e+00)"),
    ],
)
def test_text_form(p, text):
    assert repr(p) == text


def test_text_form_of_a_non_number_fails_in_formatting():
    with pytest.raises((TypeError, ValueError)):
        repr(Point("a", 1))


# indexing and iteration


@pytest.mark.parametrize("index, expected", [(0, "x"), (1, "y"), (2, "z"), (True, "y"), (False, "x")])
def test_indexing(index, expected):
    assert Point("x", "y", "z")[index] == expected


@pytest.mark.parametrize(
    "index, error, message",
    [
        (3, IndexError, "list index out of range"),
        (-1, IndexError, "list index out of range"),
        (1.0, TypeError, "list indices must be integers, not float"),
        (slice(0, 2), TypeError, "list indices must be integers, not slice"),
        (np.int64(1), TypeError, "list indices must be integers, not int64"),
    ],
)
def test_indexing_errors(index, error, message):
    with pytest.raises(error) as info:
        Point(1, 2, 3)[index]
    assert str(info.value) == message


def test_iteration_yields_x_y_z_from_a_generator():
    p = Point(1, 2, 3)
    assert list(p) == [1, 2, 3]
    x, y, z = p
    assert (x, y, z) == (1, 2, 3)
    iterator = iter(p)
    assert iterator.__qualname__ == "Point.__iter__"
    assert inspect.isgeneratorfunction(Point.__iter__)
    # the values are read at the first step, not when the iterator is made
    p._y = 20
    assert list(iterator) == [1, 20, 3]


@pytest.mark.parametrize("p", [Point(1, 2), Point(1.5, -2.25, 1e9), Point(np.float64(0.1), 3, -0.0)])
def test_unpacking_round_trip(p):
    assert Point(*p) == p


def test_no_length_and_no_hash():
    with pytest.raises(TypeError):
        len(Point(1, 2))
    with pytest.raises(TypeError):
        hash(Point(1, 2))
    assert Point.__hash__ is None


# equality


ATOL = geometry.ISCLOSE_ATOL


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (Point(1, 2, 3), Point(1, 2, 3), True),
        (Point(1, 2, 3), Point(1 + ATOL / 2, 2, 3 - ATOL / 2), True),
        (Point(1, 2, 3), Point(1, 2, 3 + ATOL * 2), False),
        (Point(1, 2, 3), SubPoint(1, 2, 3), True),
        (SubPoint(1, 2, 3), Point(1, 2, 3), True),
        (Point(math.nan, 0), Point(math.nan, 0), False),
        (Point(math.inf, 0), Point(math.inf, 0), True),
        (Point(math.inf, 0), Point(-math.inf, 0), False),
        # a pair that differs ends the test before the non-numeric z is reached
        (Point(1, 2, "z"), Point(5, 2, 3), False),
    ],
)
def test_tolerant_equality(a, b, equal):
    assert (a == b) is equal
    assert (a != b) is (not equal)
    assert a.coincides_with(b) is equal


def test_a_point_is_not_equal_to_itself_with_nan():
    p = Point(0, math.nan)
    assert p != p


@pytest.mark.parametrize("other", [(1, 2, 3), [1, 2, 3], Vector(1, 2, 3), None, 1])
def test_non_points_are_not_equal(other):
    p = Point(1, 2, 3)
    assert p.__eq__(other) is NotImplemented
    assert not p == other
    assert p != other
    assert p.coincides_with(other) is False


def test_coincides_with_uses_the_full_equality_protocol():
    assert Point(1, 2).coincides_with(EqualsEverything()) is True
    assert Point(1, 2).coincides_with(object()) is False


def test_non_numeric_coordinates_fail_in_comparison():
    with pytest.raises(TypeError):
        Point("a", 0) == Point("a", 0)


def test_equality_reads_tolerances_and_math_at_each_comparison(monkeypatch):
    assert Point(1, 0) != Point(1.5, 0)
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 1.0)
    assert Point(1, 0) == Point(1.5, 0)
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 0.0)
    monkeypatch.setattr(geometry, "ISCLOSE_RTOL", 0.5)
    assert Point(1, 0) == Point(1.5, 0)

    calls = []

    class FakeMath:
        @staticmethod
        def isclose(a, b, rel_tol, abs_tol):
            calls.append((a, b, rel_tol, abs_tol))
            return True

    monkeypatch.setattr(geometry, "math", FakeMath)
    assert Point(1, 2, 3) == Point(4, 5, 6)
    assert calls == [(1, 4, 0.5, 0.0), (2, 5, 0.5, 0.0), (3, 6, 0.5, 0.0)]


def test_equality_looks_the_point_class_up_at_call_time(monkeypatch):
    a, b = Point(1, 2), Point(1, 2)
    monkeypatch.setattr(geometry, "Point", SubPoint)
    assert a.__eq__(b) is NotImplemented
    assert a.__eq__(SubPoint(1, 2)) is True


# read-only properties and copies


@pytest.mark.parametrize("name", ["x", "y", "z", "coordinates"])
def test_properties_are_read_only(name):
    p = Point(1, 2, 3)
    with pytest.raises(AttributeError):
        setattr(p, name, 5)
    with pytest.raises(AttributeError):
        delattr(p, name)
    assert (p._x, p._y, p._z) == (1, 2, 3)


def test_coordinates_are_a_new_array_on_every_read():
    p = Point(1, 2, 3)
    first = p.coordinates
    first[0] = 100
    assert p.x == 1 and p.coordinates.tolist() == [1.0, 2.0, 3.0]
    assert p.coordinates is not p.coordinates


def test_copy_calls_the_receivers_class():
    made = []

    class Counted(Point):
        def __init__(self, *args):
            made.append(args)
            super().__init__(*args)

    original = Counted(1, [2], 3)
    duplicate = original.copy()
    assert type(duplicate) is Counted and duplicate is not original
    assert made == [(1, [2], 3), (1, [2], 3)]
    assert duplicate.y is original.y
    assert SubPoint(1, 2).copy() == SubPoint(1, 2)


def test_copy_passes_through_the_constructor_again():
    p = Point(1, 2)
    p._z = None  # only possible by bypassing the interface
    with pytest.raises(TypeError, match="Cannot instantiate a Point with None."):
        p.copy()


def test_copy_module_protocols():
    p = SubPoint(1, [2], 3.5)
    shallow = copy.copy(p)
    deep = copy.deepcopy(p)
    for duplicate in (shallow, deep):
        assert type(duplicate) is SubPoint and duplicate is not p
        assert (duplicate.x, duplicate.y, duplicate.z) == (1, [2], 3.5)
    assert shallow.y is p.y
    assert deep.y is not p.y


# vector_to and get_local_coordinates


@pytest.mark.parametrize(
    "start, target, expected",
    [
        (Point(1, 2, 3), (0, 0, 0), (-1, -2, -3)),
        (Point(1, 2, 3), Point(1, 1, 1), (0, -1, -2)),
        (Point(1, 2), [4, 6, 8], (3, 4, 8)),
        (Point(1, 2), Vector(1, 2, 3), (0, 0, 3)),
        (SubPoint(0.5, 0, 0), (1, 0, 0), (0.5, 0, 0)),
    ],
)
def test_vector_to(start, target, expected):
    v = start.vector_to(target)
    assert type(v) is Vector
    assert v.coordinates == expected
    assert [type(c) for c in v.coordinates] == [type(c) for c in expected]


def test_vector_to_a_numpy_array_keeps_numpy_numbers():
    v = Point(1, 2, 3).vector_to(np.array([2.0, 2.0, 2.0]))
    assert [type(c) for c in v.coordinates] == [np.float64] * 3
    assert v.coordinates == (1.0, 0.0, -1.0)


def test_vector_to_subtracts_with_the_elements_own_operator():
    class Element:
        def __sub__(self, other):
            return ("minus", other)

    v = Point(1, 2, 3).vector_to([Element()] * 3)
    assert v.coordinates == (("minus", 1), ("minus", 2), ("minus", 3))


def test_vector_to_looks_vector_up_at_call_time(monkeypatch):
    monkeypatch.setattr(geometry, "Vector", lambda *c: ("made", c))
    assert Point(0, 0, 0).vector_to((1, 2, 3)) == ("made", (1, 2, 3))


@pytest.mark.parametrize(
    "target, error",
    [((1, 2), IndexError), (Point(0, 0, "z"), TypeError), (5, TypeError)],
)
def test_vector_to_errors(target, error):
    with pytest.raises(error):
        Point(1, 2, 3).vector_to(target)


@pytest.mark.parametrize(
    "p, origin, dtype, expected",
    [
        (Point(1, 2), Point(0, 0), np.int64, [1, 2, 0]),
        (Point(1, 2), (0.5, 0, 0), np.float64, [0.5, 2.0, 0.0]),
        (Point(1.5, 2, 3), [1, 1, 1], np.float64, [0.5, 1.0, 2.0]),
        (Point(1, 2, 3), Vector(1, 1, 1), np.int64, [0, 1, 2]),
        (Point(1, 2, 3), np.array([1, 2, 3]), np.int64, [0, 0, 0]),
        (Point(1, 2, 3), range(1, 4), np.int64, [0, 0, 0]),
    ],
)
def test_local_coordinates(p, origin, dtype, expected):
    local = p.get_local_coordinates(origin)
    assert local.dtype == dtype
    assert local.tolist() == expected


def test_spherical_local_coordinates():
    local = Point(1, 2).get_local_coordinates(Point(0, 0), spherical=True)
    assert local.dtype == np.float64
    assert local.tolist() == [math.sqrt(5), math.pi / 2, math.atan2(2, 1)]
    assert Point(1, 2).get_local_coordinates(Point(0, 0), True).tolist() == local.tolist()


def test_spherical_local_coordinates_of_the_origin_itself_are_nan():
    with pytest.warns(RuntimeWarning):
        local = Point(1, 2, 3).get_local_coordinates(Point(1, 2, 3), spherical=True)
    assert local[0] == 0.0 and math.isnan(local[1]) and local[2] == 0.0


def test_spherical_truth_is_taken_after_the_subtraction():
    with pytest.raises(TypeError):
        Point(1, 2).get_local_coordinates(5, spherical=TruthFails())
    with pytest.raises(RuntimeError, match="truth taken"):
        Point(1, 2).get_local_coordinates((0, 0, 0), spherical=TruthFails())


def test_local_coordinates_use_the_module_conversion(monkeypatch):
    monkeypatch.setattr(geometry, "cartesian_to_spherical", lambda c: ("spherical", c.tolist()))
    assert Point(1, 2).get_local_coordinates((0, 0, 0), spherical=True) == ("spherical", [1, 2, 0])


@pytest.mark.parametrize("origin, error", [(5, TypeError), ((1, 2), ValueError), ((1, 2, 3, 4), ValueError)])
def test_local_coordinates_errors(origin, error):
    with pytest.raises(error):
        Point(1, 2, 3).get_local_coordinates(origin)


def test_coordinates_of_non_numbers_fail_in_numpy():
    with pytest.raises(ValueError):
        Point("a", 1).coordinates


# class shape and introspection


MEMBER_ORDER = [
    "__init__", "__getitem__", "__iter__", "__eq__", "__repr__", "x", "y", "z", "coordinates",
    "copy", "coincides_with", "vector_to", "get_local_coordinates",
]


def test_class_shape():
    check_class_shape(Point, "Point", MEMBER_ORDER)
    assert not hasattr(Point, "__slots__")
    for phrase in ("3-dimensional coordinates X, Y and Z", "2D and 3D objects", "Point(1, 2)"):
        assert phrase in Point.__doc__


@pytest.mark.parametrize(
    "member, signature, annotations",
    [
        ("__init__", "(self, x: 'float', y: 'float', z: 'float' = 0)", {"x": "float", "y": "float", "z": "float"}),
        ("__getitem__", "(self, index: 'int') -> 'float'", {"index": "int", "return": "float"}),
        ("__iter__", "(self) -> 'Iterator[float]'", {"return": "Iterator[float]"}),
        ("__eq__", "(self, other: 'object') -> 'bool'", {"other": "object", "return": "bool"}),
        ("__repr__", "(self) -> 'str'", {"return": "str"}),
        ("copy", "(self) -> \"'Point'\"", {"return": "'Point'"}),
        ("coincides_with", "(self, other: \"'Point'\") -> 'bool'", {"other": "'Point'", "return": "bool"}),
        (
            "vector_to",
            "(self, point: \"Union['Point', Tuple[float, float, float]]\") -> 'Vector'",
            {"point": "Union['Point', Tuple[float, float, float]]", "return": "Vector"},
        ),
        (
            "get_local_coordinates",
            "(self, local_origin: \"Union['Point', Tuple[float, float, float]]\", spherical: 'bool' = False)"
            " -> 'np.ndarray'",
            {"local_origin": "Union['Point', Tuple[float, float, float]]", "spherical": "bool",
             "return": "np.ndarray"},
        ),
    ],
)
def test_method_introspection(member, signature, annotations):
    check_method(Point, member, signature, annotations)


@pytest.mark.parametrize(
    "name, result, doc",
    [
        ("x", "float", "X-coordinate."),
        ("y", "float", "Y-coordinate."),
        ("z", "float", "Z-coordinate."),
        ("coordinates", "np.ndarray", "Coordinates of the Point as array (X, Y, Z)."),
    ],
)
def test_property_introspection(name, result, doc):
    prop = check_property(Point, name, result)
    assert prop.__doc__.strip() == doc


def test_docstrings_and_defaults():
    assert Point.__init__.__defaults__ == (0,) and Point.__init__.__kwdefaults__ is None
    assert "TypeError" in Point.__init__.__doc__ and "None" in Point.__init__.__doc__
    assert Point.copy.__doc__.strip() == "Returns a deep copy of the object."
    assert "coincide" in Point.coincides_with.__doc__
    assert Point.vector_to.__doc__.startswith("Vector pointing from self to point.")
    assert "(0, 0, 0)" in Point.vector_to.__doc__
    assert "local origin" in Point.get_local_coordinates.__doc__
    assert Point.get_local_coordinates.__defaults__ == (False,)
    for member in ("__getitem__", "__iter__", "__eq__", "__repr__"):
        assert vars(Point)[member].__doc__ is None


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Point(1), "__init__() takes at least 3 positional arguments (2 given)"),
        (lambda: Point(1, 2, 3, 4), "__init__() takes at most 4 positional arguments (5 given)"),
        (lambda: Point(1, 2, w=3), "__init__() got an unexpected keyword argument 'w'"),
        (lambda: Point(1, 2, x=3), "__init__() got multiple values for keyword argument 'x'"),
        (lambda: Point(1, 2).vector_to(), "vector_to() takes exactly 2 positional arguments (1 given)"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
