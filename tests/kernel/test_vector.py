import copy
import inspect
import math
import pickle

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Vector
from introspection import check_method, check_property


class Sub(Vector):
    pass


@pytest.mark.parametrize(
    "expression, expected",
    [
        (lambda: -Vector(1, 2, 3), (-1, -2, -3)),
        (lambda: Vector(1, 2, 3) + Vector(1, 2, 3), (2, 4, 6)),
        (lambda: Vector(1, 2, 3) - Vector(1, 2, 3), (0, 0, 0)),
        (lambda: Vector(1, 2, 3) * 3, (3, 6, 9)),
        (lambda: 3 * Vector(1, 2, 3), (3, 6, 9)),
        (lambda: Vector(1, 0, 0).cross(Vector(0, 1, 0)), (0, 0, 1)),
        (lambda: Vector(3, 4).normalize(), (0.6, 0.8, 0.0)),
    ],
)
def test_vector_results_keep_exact_component_types(expression, expected):
    result = expression()
    assert type(result) is Vector
    assert result.coordinates == expected
    assert [type(c) for c in result.coordinates] == [type(c) for c in expected]


def test_integer_arithmetic_stays_integer_and_magnitude_is_float():
    v = Vector(3, 4)
    assert v.z == 0 and type(v.z) is int
    assert v.squared_magnitude == 25 and type(v.squared_magnitude) is int
    assert v.magnitude == 5.0 and type(v.magnitude) is float
    assert Vector(1, 2, 3).dot(Vector(1, 2, 3)) == 14
    assert type(Vector(1, 2, 3).dot(Vector(1, 2, 3))) is int
    normalized = v.normalize()
    assert v.coordinates == (3, 4, 0)
    assert normalized is not v


def test_components_are_kept_as_given():
    marker = object()
    value = np.float32(1.5)
    v = Vector(marker, value, "z")
    assert v.x is marker and v.y is value and v.z == "z"


@pytest.mark.parametrize(
    "vector, text",
    [(Vector(1, 2), "Vector(1, 2, 0)"), (Vector(1, 2.5), "Vector(1, 2.5, 0)"), (Sub(1, 2, 3), "Vector(1, 2, 3)")],
)
def test_text_form(vector, text):
    assert repr(vector) == text
    assert str(vector) == text


@pytest.mark.parametrize("vector", [Vector(0, 0, 0), Vector(1e-200, 0, 0)])
def test_null_vector_cannot_be_normalized(vector):
    with pytest.raises(ValueError, match="^Null vector can't be normalized$") as info:
        vector.normalize()
    assert isinstance(info.value.__cause__, ZeroDivisionError)


def test_normalize_passes_other_errors_unchanged():
    with pytest.raises(TypeError):
        Vector("a", 0, 0).normalize()


@pytest.mark.parametrize("index, expected", [(0, 1), (1, 2), (2, 3), (True, 2), (False, 1)])
def test_indexing(index, expected):
    assert Vector(1, 2, 3)[index] == expected


@pytest.mark.parametrize(
    "index, error, message",
    [
        (3, IndexError, "list index out of range"),
        (-1, IndexError, "list index out of range"),
        (1.0, TypeError, "list indices must be integers, not float"),
        (slice(0, 2), TypeError, "list indices must be integers, not slice"),
        (np.int64(1), TypeError, "list indices must be integers, not int64"),
        ("x", TypeError, "list indices must be integers, not str"),
    ],
)
def test_indexing_errors(index, error, message):
    with pytest.raises(error) as info:
        Vector(1, 2, 3)[index]
    assert str(info.value) == message


def test_iteration_is_a_generator_that_snapshots_on_first_step():
    v = Vector(1, 2, 3)
    iterator = iter(v)
    assert iterator.__name__ == "__iter__"
    assert iterator.__qualname__ == "Vector.__iter__"
    v.x = 10  # not read yet: the first step has not run
    assert next(iterator) == 10
    v.y = 20  # the first step read all three
    assert list(iterator) == [2, 3]
    x, y, z = Vector(4, 5, 6)
    assert (x, y, z) == (4, 5, 6)
    assert geometry.Point(*Vector(1, 2, 3)) == geometry.Point(1, 2, 3)


def test_equality_is_tolerant_and_type_strict():
    atol = geometry.ISCLOSE_ATOL
    assert Vector(1, 2, 3) == Vector(1 + atol / 2, 2, 3)
    assert Vector(1, 2, 3) != Vector(1 + atol * 2, 2, 3)
    assert Vector(1, 2, 3) == Sub(1, 2, 3)
    assert not Vector(1, 2, 3) == (1, 2, 3)
    assert Vector(1, 2, 3) != (1, 2, 3)
    assert Vector(1, 2, 3) != geometry.Point(1, 2, 3)
    # stops at the first differing component
    assert Vector(1, 2, "z") != Vector(5, 2, 3)


def test_equality_reads_tolerances_at_each_comparison(monkeypatch):
    assert Vector(1, 0, 0) != Vector(1.5, 0, 0)
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 1.0)
    assert Vector(1, 0, 0) == Vector(1.5, 0, 0)


def test_unhashable_but_always_true():
    with pytest.raises(TypeError):
        hash(Vector(1, 2, 3))
    assert Vector.__hash__ is None
    assert bool(Vector(0, 0, 0)) is True


def test_operands_are_duck_typed():
    assert Vector(1, 2, 3) + geometry.Point(1, 1, 1) == Vector(2, 3, 4)
    with pytest.raises(AttributeError):
        Vector(1, 2, 3) + 1
    with pytest.raises(AttributeError):
        Vector(1, 2, 3) + (1, 1, 1)
    with pytest.raises(TypeError):
        1 + Vector(1, 2, 3)
    # v * w multiplies each component by w; w's reflected multiplication makes vectors of them
    product = Vector(1, 2, 3) * Vector(1, 1, 1)
    assert product.x == Vector(1, 1, 1)


def test_subclass_results_keep_the_receivers_class():
    v = Vector(1, 1, 1)
    for result in (-Sub(1, 2, 3), Sub(1, 2, 3) + v, 2 * Sub(1, 2, 3), Sub(1, 2, 3).cross(v), Sub(3, 4).normalize()):
        assert type(result) is Sub
    assert type(v + Sub(1, 2, 3)) is Vector


def test_overrides_in_a_subclass_take_effect():
    class Loud(Vector):
        @property
        def squared_magnitude(self):
            return 100

        def __mul__(self, other):
            return "mul"

    assert Loud(1, 0, 0).magnitude == 10.0
    assert 3 * Loud(1, 2, 3) == "mul"


def test_copies_and_pickles_carry_the_components():
    v = Vector(1, [2], 3)
    v.extra = "kept"
    deep = copy.deepcopy(v)
    assert deep.y == [2] and deep.y is not v.y and deep.extra == "kept"
    assert copy.copy(v).y is v.y
    restored = pickle.loads(pickle.dumps(Vector(1.5, 2, 3)))
    assert type(restored) is Vector and restored.coordinates == (1.5, 2, 3)


def test_math_is_looked_up_at_call_time(monkeypatch):
    class FakeMath:
        @staticmethod
        def sqrt(value):
            return "fake"

    monkeypatch.setattr(geometry, "math", FakeMath)
    assert Vector(3, 4).magnitude == "fake"


def test_class_shape():
    assert Vector.__bases__ == (object,)
    assert type(Vector) is type
    assert Vector.__module__ == "quarnel.geometry"
    assert Vector.__qualname__ == "Vector"
    assert Vector.__doc__.strip().startswith("A 3-dimensional vector in space.")
    for example in ("Vector(-1, -2, -3)", "Vector(2, 4, 6)", "Vector(3, 6, 9)", "14", "Vector(0, 0, 1)"):
        assert example in Vector.__doc__
    members = [name for name in vars(Vector) if not name.startswith("__") or name in MEMBER_ORDER]
    assert [name for name in members if name in MEMBER_ORDER] == MEMBER_ORDER


MEMBER_ORDER = [
    "__init__", "__getitem__", "__iter__", "__eq__", "__repr__", "__neg__", "__add__", "__sub__",
    "__mul__", "__rmul__", "squared_magnitude", "magnitude", "coordinates", "normalize", "dot", "cross",
]


@pytest.mark.parametrize(
    "member, signature, annotations",
    [
        ("__init__", "(self, x: 'float', y: 'float', z: 'float' = 0)", {"x": "float", "y": "float", "z": "float"}),
        ("__getitem__", "(self, index: 'int') -> 'float'", {"index": "int", "return": "float"}),
        ("__iter__", "(self) -> 'Iterator[float]'", {"return": "Iterator[float]"}),
        ("__eq__", "(self, other: 'object') -> 'bool'", {"other": "object", "return": "bool"}),
        ("__add__", "(self, other: \"'Vector'\") -> \"'Vector'\"", {"other": "'Vector'", "return": "'Vector'"}),
        ("__rmul__", "(self, other: 'float') -> \"'Vector'\"", {"other": "float", "return": "'Vector'"}),
        ("dot", "(self, other: \"'Vector'\") -> 'float'", {"other": "'Vector'", "return": "float"}),
    ],
)
def test_method_introspection(member, signature, annotations):
    check_method(Vector, member, signature, annotations)


@pytest.mark.parametrize(
    "name, result, doc",
    [
        ("squared_magnitude", "float", "Vector magnitude without square root; faster than magnitude."),
        ("magnitude", "float", "Magnitude of the Vector."),
        ("coordinates", "Tuple[float, float, float]", "Coordinates of the Vector as tuple (X, Y, Z)."),
    ],
)
def test_read_only_properties(name, result, doc):
    prop = check_property(Vector, name, result)
    assert prop.__doc__.strip() == doc
    with pytest.raises(AttributeError):
        setattr(Vector(1, 2, 3), name, 1)


def test_docstrings():
    assert Vector.__init__.__defaults__ == (0,)
    assert Vector.__init__.__kwdefaults__ is None
    for text in (":param x: X-coordinate.", ":param y: Y-coordinate.", ":param z: Z-coordinate (default: 0)."):
        assert text in Vector.__init__.__doc__
    assert Vector.normalize.__doc__.split() == (
        "Return the normalized vector (with unit-length). :raises ValueError: if vector is a null-vector."
    ).split()
    assert "Scalar product of two vectors." in Vector.dot.__doc__
    assert "Vector product of two vectors." in Vector.cross.__doc__
    assert ":param other: Second Vector" in Vector.cross.__doc__
    assert Vector.__add__.__doc__ is None
    assert inspect.isgeneratorfunction(Vector.__iter__)
    assert not inspect.isgeneratorfunction(Vector.dot)
