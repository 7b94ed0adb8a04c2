import inspect
import math
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Point, Vector
from quarnel.geometry import reflection_matrix, rotation_matrix, scaling_matrix, translation_matrix, unit_vector

FUNCTIONS = [translation_matrix, scaling_matrix, rotation_matrix, reflection_matrix, unit_vector]


class SubVector(Vector):
    pass


def homogeneous(*xyz):
    return np.array([*xyz, 1.0])


def is_matrix(m):
    return isinstance(m, np.ndarray) and m.dtype == np.float64 and m.shape == (4, 4)


# Rodrigues' formula step by step, on arrays of its own, as a bit-for-bit oracle.
def reference_rotation(angle, direction, point=None):
    s, c = math.sin(angle), math.cos(angle)
    u = np.array(direction[:3], dtype=np.float64)
    u /= math.sqrt(np.dot(u, u))
    r = np.diag([c, c, c])
    r += np.outer(u, u) * (1.0 - c)
    u *= s
    r += np.array([[0.0, -u[2], u[1]], [u[2], 0.0, -u[0]], [-u[1], u[0], 0.0]], dtype=float)
    m = np.identity(4)
    m[:3, :3] = r
    if point is not None:
        p = np.asarray(tuple(point), dtype=float)
        m[:3, 3] = p - np.dot(r, p)
    return m


def reference_reflection(point, normal):
    n = np.array(normal, dtype=np.float64)
    n /= math.sqrt(np.dot(n, n))
    m = np.identity(4)
    m[:3, :3] -= 2.0 * np.outer(n, n)
    m[:3, 3] = (2.0 * np.dot(tuple(point), n)) * n
    return m


# translation and scaling


@pytest.mark.parametrize(
    "direction, column",
    [
        (Vector(1, 2, 3), [1, 2, 3]),
        (SubVector(1, 2, 3), [1, 2, 3]),
        ((1, 2, 3), [1, 2, 3]),
        ([0.5, -1, 2], [0.5, -1, 2]),
        (np.array([1, 2, 3]), [1, 2, 3]),
        (5, [5, 5, 5]),
        ([7], [7, 7, 7]),
    ],
)
def test_translation_matrix(direction, column):
    m = translation_matrix(direction)
    expected = np.identity(4)
    expected[:3, 3] = column
    assert is_matrix(m)
    assert np.array_equal(m, expected)


@pytest.mark.parametrize("direction", [(1, 2), (1, 2, 3, 4), Vector(1, 2, "z")])
def test_translation_matrix_errors(direction):
    with pytest.raises(ValueError):
        translation_matrix(direction)


@pytest.mark.parametrize(
    "scaling, diagonal",
    [((2, 3, 4, 5), [2, 3, 4, 1]), (Vector(2, 3, 4), [2, 3, 4, 1]), (np.array([0.5, 1, -1]), [0.5, 1, -1, 1])],
)
def test_scaling_matrix(scaling, diagonal):
    m = scaling_matrix(scaling)
    assert is_matrix(m)
    assert np.array_equal(m, np.diag(diagonal))


@pytest.mark.parametrize("scaling, error", [((2, 3), IndexError), (5, TypeError)])
def test_scaling_matrix_errors(scaling, error):
    with pytest.raises(error):
        scaling_matrix(scaling)


def test_scaling_reads_three_items_by_index():
    reads = []

    class Recorded:
        def __getitem__(self, index):
            reads.append(index)
            return 2

    assert np.array_equal(scaling_matrix(Recorded()), np.diag([2, 2, 2, 1]))
    assert reads == [0, 1, 2]


# rotation


def test_quarter_turn_about_an_axis_through_a_point():
    m = rotation_matrix(math.pi / 2, (0, 0, 1), (1, 0, 0))
    assert np.allclose(m @ homogeneous(0, 0, 0), homogeneous(1, -1, 0))
    assert np.allclose(m @ homogeneous(1, 0, 5), homogeneous(1, 0, 5))


@pytest.mark.parametrize(
    "angle, direction, image",
    [
        (math.pi / 2, (0, 0, 5), (0, 1, 0)),
        (-math.pi / 2, (0, 0, 5), (0, -1, 0)),
        (math.pi / 2, (0, 0, -1), (0, -1, 0)),
        (math.pi / 2, Vector(0, 1, 0), (0, 0, -1)),
        (math.pi, [1, 1, 0], (0, 1, 0)),
    ],
)
def test_rotation_follows_the_right_hand_rule(angle, direction, image):
    assert np.allclose(rotation_matrix(angle, direction) @ homogeneous(1, 0, 0), homogeneous(*image))


@pytest.mark.parametrize("direction", [(1, 2, 3), Vector(0, 1, 0), [0, 0, -2], np.array([3.0, 0, 4])])
def test_rotation_by_zero_is_the_identity(direction):
    assert np.array_equal(rotation_matrix(0, direction), np.identity(4))


@pytest.mark.parametrize(
    "angle, direction, point",
    [
        (0.3, (0, 0, 1), None),
        (1.1, (1, 2, 3), (4, -5, 6)),
        (-2.5, Vector(0.5, -1, 2), Point(1, 2, 3)),
        (math.pi, [1, 1, 1, 99], Vector(1, 1, 1)),
        (7, np.array([0, 3, 4]), np.array([1.5, 0, 0])),
    ],
)
def test_rotation_matrix_is_rodrigues_formula_bit_for_bit(angle, direction, point):
    plain_direction = direction.coordinates if isinstance(direction, Vector) else direction
    m = rotation_matrix(angle, direction, point)
    assert is_matrix(m)
    assert np.array_equal(m, reference_rotation(angle, plain_direction, point))
    linear = m[:3, :3]
    assert np.allclose(linear @ linear.T, np.identity(3))
    assert np.isclose(np.linalg.det(linear), 1.0)
    assert np.array_equal(m[3], [0, 0, 0, 1])


def test_only_the_first_three_direction_components_count():
    assert np.array_equal(rotation_matrix(0.7, (0, 0, 1, 99)), rotation_matrix(0.7, (0, 0, 1)))


@pytest.mark.parametrize(
    "angle, direction, point, error, message",
    [
        (1, 5, None, TypeError, "'int' object is unsliceable"),
        (1, None, None, TypeError, "'NoneType' object is unsliceable"),
        (1, (1, 2), None, ValueError, None),
        ("a", (0, 0, 1), None, TypeError, None),
        (1, (0, 0, 1), (1, 2), ValueError, None),
        (1, (0, 0, 1), 5, TypeError, None),
    ],
)
def test_rotation_matrix_errors(angle, direction, point, error, message):
    with pytest.raises(error) as info:
        rotation_matrix(angle, direction, point)
    if message is not None:
        assert str(info.value) == message


def test_rotation_about_a_zero_direction_is_nan():
    with pytest.warns(RuntimeWarning):
        m = rotation_matrix(1.0, (0, 0, 0))
    assert np.isnan(m[:3, :3]).all()
    assert np.array_equal(m[:, 3], [0, 0, 0, 1])
    with pytest.warns(RuntimeWarning):
        m = rotation_matrix(1.0, (0, 0, 0), (1, 2, 3))
    assert np.isnan(m[:3, :]).all()


def test_rotation_uses_the_module_unit_vector(monkeypatch):
    received = []

    def fake_unit_vector(data):
        received.append(data)
        return np.array([0.0, 0.0, 1.0])

    monkeypatch.setattr(geometry, "unit_vector", fake_unit_vector)
    assert np.array_equal(rotation_matrix(0.5, (7, 7, 7, 7)), reference_rotation(0.5, (0, 0, 1)))
    assert received == [(7, 7, 7)]


# reflection


def test_reflection_in_the_xy_plane():
    assert np.array_equal(reflection_matrix((0, 0, 0), Vector(0, 0, 5)), np.diag([1.0, 1.0, -1.0, 1.0]))


def test_reflection_in_a_shifted_plane():
    m = reflection_matrix((0, 0, 1), (0, 0, 1))
    for x, y, z in [(0, 0, 0), (1, 2, 3), (-4, 5, 1)]:
        assert np.allclose(m @ homogeneous(x, y, z), homogeneous(x, y, 2 - z))


@pytest.mark.parametrize(
    "point, normal",
    [
        ((1, 2, 3), (1, 1, 0)),
        (Point(1, -2, 0.5), Vector(0.3, -4, 2)),
        (Vector(0, 0, 1), [0, 0, -3]),
        (np.array([2.0, 2, 2]), np.array([1, 2, 3])),
    ],
)
def test_reflection_matrix_bit_for_bit_and_mirrors(point, normal):
    plain_normal = normal.coordinates if isinstance(normal, Vector) else normal
    m = reflection_matrix(point, normal)
    assert is_matrix(m)
    assert np.array_equal(m, reference_reflection(point, plain_normal))
    n = np.array(plain_normal, dtype=float) / np.linalg.norm(plain_normal)
    p = np.array(tuple(point), dtype=float)
    x = np.array([0.7, -1.3, 2.9])
    assert np.allclose(m @ homogeneous(*x), homogeneous(*(x - 2 * np.dot(x - p, n) * n)))
    assert np.allclose(m @ m, np.identity(4))


@pytest.mark.parametrize("point, normal", [((0, 0, 0), (1, 2)), ((0, 0, 0), (1, 2, 3, 4)), ((1, 2), (0, 0, 1))])
def test_reflection_matrix_errors(point, normal):
    with pytest.raises(ValueError):
        reflection_matrix(point, normal)


def test_reflection_in_a_zero_normal_is_nan():
    with pytest.warns(RuntimeWarning):
        m = reflection_matrix((1, 2, 3), (0, 0, 0))
    assert np.isnan(m[:3, :]).all()
    assert np.array_equal(m[3], [0, 0, 0, 1])


def test_matrices_are_new_on_every_call():
    for make in (
        lambda: translation_matrix((1, 2, 3)),
        lambda: scaling_matrix((1, 2, 3)),
        lambda: rotation_matrix(1, (0, 0, 1)),
        lambda: reflection_matrix((0, 0, 0), (0, 0, 1)),
    ):
        a, b = make(), make()
        assert a is not b and np.array_equal(a, b)
        a[0, 0] = 99
        assert b[0, 0] != 99


# unit_vector


@pytest.mark.parametrize(
    "args, expected",
    [
        (((3, 4),), [0.6, 0.8]),
        (((3, 4), 1), [0.6, 0.8]),
        (([0, 0, -2],), [0.0, 0.0, -1.0]),
        ((np.array([3, 4], dtype=np.int32),), [0.6, 0.8]),
        (([[3, 4], [0, 5]], 1), [[0.6, 0.8], [0.0, 1.0]]),
        (([[3, 0], [4, 5]], 0), [[0.6, 0.0], [0.8, 1.0]]),
        (([[3, 4], [0, 5]],), [[3 / math.sqrt(50), 4 / math.sqrt(50)], [0.0, 5 / math.sqrt(50)]]),
    ],
)
def test_unit_vector(args, expected):
    result = unit_vector(*args)
    assert isinstance(result, np.ndarray) and result.dtype == np.float64
    assert result.tolist() == expected


def test_unit_vector_of_zero_is_nan():
    with pytest.warns(RuntimeWarning):
        result = unit_vector((0, 0, 0))
    assert np.isnan(result).all() and result.shape == (3,)


def test_unit_vector_into_out():
    buf = np.zeros(2)
    assert unit_vector((3, 4), None, buf) is None
    assert buf.tolist() == [0.6, 0.8]
    rows = np.zeros((2, 2))
    assert unit_vector([[3, 4], [0, 5]], 1, rows) is None
    assert rows.tolist() == [[0.6, 0.8], [0.0, 1.0]]


def test_unit_vector_normalises_out_in_place_when_it_is_the_data():
    buf = np.array([3.0, 4.0])
    assert unit_vector(buf, None, buf) is None
    assert buf.tolist() == [0.6, 0.8]
    rows = np.array([[3.0, 4.0], [0.0, 5.0]])
    view = rows[1]
    unit_vector(rows, 1, rows)
    assert view.tolist() == [0.0, 1.0]


@pytest.mark.parametrize(
    "out, message",
    [
        ((0, 0), "'tuple' object does not support slice assignment"),
        (5, "'int' object does not support slice assignment"),
        ([0, 0], None),  # refilled, then lists cannot be multiplied element by element
    ],
)
def test_unit_vector_out_errors(out, message):
    with pytest.raises(TypeError) as info:
        unit_vector((3, 4), None, out)
    if message is not None:
        assert str(info.value) == message


# arguments are never changed (a float64 array included), except `out`


def float_array():
    return np.array([3.0, 4.0, 12.0])


SEQUENCES = [
    float_array,
    lambda: np.array([3, 4, 12]),
    lambda: [3.0, 4.0, 12.0],
    lambda: (3.0, 4.0, 12.0),
]


@pytest.mark.parametrize(
    "call",
    [
        lambda a: rotation_matrix(1.2, a),
        lambda a: rotation_matrix(1.2, a, a),
        lambda a: reflection_matrix(a, a),
        lambda a: translation_matrix(a),
        lambda a: scaling_matrix(a),
    ],
)
@pytest.mark.parametrize("make", [*SEQUENCES, lambda: Vector(3.0, 4.0, 12.0)])
def test_matrix_arguments_are_left_unchanged(call, make):
    argument = make()
    call(argument)
    assert list(argument) == [3.0, 4.0, 12.0]


@pytest.mark.parametrize(
    "call",
    [lambda a: unit_vector(a), lambda a: unit_vector(a, 0), lambda a: unit_vector(a, None, np.zeros(3))],
)
@pytest.mark.parametrize("make", SEQUENCES)
def test_unit_vector_data_is_left_unchanged(call, make):
    argument = make()
    call(argument)
    assert list(argument) == [3.0, 4.0, 12.0]


def test_unit_vector_returns_a_new_array_for_a_float64_argument():
    a = float_array()
    result = unit_vector(a)
    assert result is not a and not np.shares_memory(result, a)
    assert result.tolist() == [3 / 13, 4 / 13, 12 / 13]


def test_rotation_leaves_a_longer_float64_direction_alone():
    a = np.array([0.0, 0.0, 2.0, 99.0])
    rotation_matrix(0.5, a)
    assert a.tolist() == [0.0, 0.0, 2.0, 99.0]


# shape of the definitions


@pytest.mark.parametrize(
    "function, signature, defaults",
    [
        (
            translation_matrix,
            "(direction: 'Union[Vector, Tuple[float, float, float]]') -> 'np.ndarray'",
            None,
        ),
        (
            scaling_matrix,
            "(scaling_vector: 'Union[Vector, Tuple[float, float, float]]') -> 'np.ndarray'",
            None,
        ),
        (
            rotation_matrix,
            "(angle: 'float', direction: 'Union[Vector, Tuple[float, float, float]]',"
            " point: 'Union[Point, Tuple[float, float, float]]' = None) -> 'np.ndarray'",
            (None,),
        ),
        (
            reflection_matrix,
            "(point: 'Union[Point, Tuple[float, float, float]]',"
            " normal: 'Union[Vector, Tuple[float, float, float]]') -> 'np.ndarray'",
            None,
        ),
        (unit_vector, "(data: 'Any', axis: 'int' = None, out: 'Any' = None) -> 'Optional[np.ndarray]'", (None, None)),
    ],
)
def test_introspection(function, signature, defaults):
    name = function.__name__
    assert getattr(geometry, name) is function and name not in geometry.__all__
    assert function.__qualname__ == name and function.__module__ == "quarnel.geometry"
    assert str(inspect.signature(function)) == signature
    assert list(function.__annotations__)[-1] == "return"
    assert all(isinstance(text, str) for text in function.__annotations__.values())
    assert function.__defaults__ == defaults and function.__kwdefaults__ is None
    assert function.__doc__


def test_docstrings():
    assert "translat" in translation_matrix.__doc__.lower()
    assert "scal" in scaling_matrix.__doc__.lower()
    assert "right-hand rule" in rotation_matrix.__doc__
    assert "rotation_matrix(angle, direction, point)" in rotation_matrix.__doc__
    assert "[1, -1, 0, 1]" in rotation_matrix.__doc__
    assert "plane" in reflection_matrix.__doc__ and "normal" in reflection_matrix.__doc__
    assert unit_vector.__doc__.strip() == "Returns the unit vector of a given vector."


def test_keyword_arguments():
    assert np.array_equal(
        rotation_matrix(angle=1.0, direction=(0, 0, 1), point=(1, 0, 0)), rotation_matrix(1.0, (0, 0, 1), (1, 0, 0))
    )
    assert unit_vector(data=(3, 4), axis=None, out=None).tolist() == [0.6, 0.8]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: rotation_matrix(1), "rotation_matrix() takes at least 2 positional arguments (1 given)"),
        (lambda: rotation_matrix(1, 2, 3, 4), "rotation_matrix() takes at most 3 positional arguments (4 given)"),
        (lambda: translation_matrix(), "translation_matrix() takes exactly 1 positional argument (0 given)"),
        (lambda: unit_vector((1, 0), axes=1), "unit_vector() got an unexpected keyword argument 'axes'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_definition_order():
    names = [name for name in vars(geometry) if name in {f.__name__ for f in FUNCTIONS}]
    assert names == [f.__name__ for f in FUNCTIONS]


def test_no_warning_for_ordinary_input():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        rotation_matrix(1.0, (1, 2, 3), (1, 1, 1))
        reflection_matrix((1, 2, 3), (1, 1, 1))
