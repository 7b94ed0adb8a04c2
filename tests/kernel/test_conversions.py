import inspect
import math
import warnings
from fractions import Fraction

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Point, Vector
from quarnel.geometry import (
    cartesian_to_cylindrical,
    cartesian_to_spherical,
    cylindrical_to_cartesian,
    spherical_to_cartesian,
)

FUNCTIONS = [spherical_to_cartesian, cartesian_to_spherical, cylindrical_to_cartesian, cartesian_to_cylindrical]
UNPACKING = [spherical_to_cartesian, cylindrical_to_cartesian, cartesian_to_cylindrical]

PI = math.pi


def exact(result, expected):
    """The result is a new float64 vector equal to `expected`, signs of zeros included."""
    assert isinstance(result, np.ndarray)
    assert result.dtype == np.float64 and result.shape == (3,)
    assert result.tolist() == expected
    assert [math.copysign(1, v) for v in result.tolist()] == [math.copysign(1, v) for v in expected]


@pytest.mark.parametrize(
    "function, argument, expected",
    [
        (spherical_to_cartesian, (1, 0, 0), [0.0, 0.0, 1.0]),
        (spherical_to_cartesian, (2, PI / 2, 0), [2.0, 0.0, 1.2246467991473532e-16]),
        (spherical_to_cartesian, (-1, 0, 0), [-0.0, -0.0, -1.0]),
        (spherical_to_cartesian, (2, PI / 2, PI / 2), [1.2246467991473532e-16, 2.0, 1.2246467991473532e-16]),
        (cartesian_to_spherical, (0, 0, 1), [1.0, 0.0, 0.0]),
        (cartesian_to_spherical, (0, 0, -2), [2.0, PI, 0.0]),
        (cartesian_to_spherical, (1, 0, 0), [1.0, PI / 2, 0.0]),
        (cartesian_to_spherical, (-1, 0, 0), [1.0, PI / 2, PI]),
        (cartesian_to_spherical, (0, -1, 0), [1.0, PI / 2, -PI / 2]),
        (cartesian_to_spherical, (0, 0, 1, 99), [1.0, 0.0, 0.0]),
        (cylindrical_to_cartesian, (1, PI, 3), [-1.0, 1.2246467991473532e-16, 3.0]),
        (cylindrical_to_cartesian, (2, 0, -0.0), [2.0, 0.0, -0.0]),
        (cartesian_to_cylindrical, (0, 0, 0), [0.0, 0.0, 0.0]),
        (cartesian_to_cylindrical, (0, 0, 5), [0.0, 0.0, 5.0]),
        (cartesian_to_cylindrical, [3, 4, 7], [5.0, 0.9272952180016122, 7.0]),
        (cartesian_to_cylindrical, (-1, -0.0, 0), [1.0, -PI, 0.0]),
        (cartesian_to_cylindrical, (-1, 0.0, 0), [1.0, PI, 0.0]),
    ],
)
def test_conversion_results(function, argument, expected):
    exact(function(argument), expected)


def test_round_trip_is_not_exact():
    exact(cartesian_to_spherical(spherical_to_cartesian((1, 0, 0))), [1.0, 0.0, 0.0])
    exact(spherical_to_cartesian(cartesian_to_spherical((1, 0, 0))), [1.0, 0.0, 6.123233995736766e-17])


@pytest.mark.parametrize(
    "function, argument",
    [
        (spherical_to_cartesian, (1.5, 0.3, -2.0)),
        (cartesian_to_spherical, (1.5, -0.3, 2.0)),
        (cylindrical_to_cartesian, (1.5, 0.3, 2.0)),
        (cartesian_to_cylindrical, (-1.5, 0.3, 2.0)),
    ],
)
def test_results_follow_the_formulas_bit_for_bit(function, argument):
    a, b, c = argument
    expected = {
        spherical_to_cartesian: [a * math.sin(b) * math.cos(c), a * math.sin(b) * math.sin(c), a * math.cos(b)],
        cartesian_to_spherical: [
            math.sqrt(a**2 + b**2 + c**2),
            math.acos(c / math.sqrt(a**2 + b**2 + c**2)),
            math.atan2(b, a),
        ],
        cylindrical_to_cartesian: [a * math.cos(b), a * math.sin(b), c],
        cartesian_to_cylindrical: [math.sqrt(a**2 + b**2), math.atan2(b, a), c],
    }[function]
    exact(function(argument), expected)


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("argument", [Point(1, 2, 3), Vector(1, 2, 3), np.array([1.0, 2.0, 3.0]), [1, 2, 3]])
def test_points_vectors_and_arrays_are_accepted(function, argument):
    exact(function(argument), function((1, 2, 3)).tolist())


@pytest.mark.parametrize("function", UNPACKING)
def test_the_unpacking_functions_accept_an_iterator(function):
    exact(function(iter([1, 2, 3])), function((1, 2, 3)).tolist())


def test_cartesian_to_spherical_refuses_an_iterator():
    with pytest.raises(TypeError):
        cartesian_to_spherical(iter([1, 2, 3]))


def test_components_keep_their_own_arithmetic():
    # exact rational squares and sum; only math.sqrt and the array make floats
    # (float squares would give 0.223606797749979)
    result = cartesian_to_cylindrical((Fraction(1, 10), Fraction(1, 5), Fraction(1, 2)))
    exact(result, [0.22360679774997896, math.atan2(0.2, 0.1), 0.5])
    seen = []

    class Radius(float):
        def __mul__(self, other):
            seen.append(other)
            return float(self) * other

    spherical_to_cartesian((Radius(2), 0.5, 0.25))
    assert seen == [math.sin(0.5), math.sin(0.5), math.cos(0.5)]


def test_cartesian_to_spherical_indexes_its_argument_for_each_use():
    reads = []

    class Recorded:
        def __getitem__(self, index):
            reads.append(index)
            assert type(index) is int
            return (3.0, 4.0, 12.0)[index]

    exact(cartesian_to_spherical(Recorded()), [13.0, math.acos(12.0 / 13.0), math.atan2(4.0, 3.0)])
    assert reads == [0, 1, 2, 2, 1, 0]


def test_origin_in_spherical_coordinates():
    with pytest.raises(ZeroDivisionError):
        cartesian_to_spherical((0, 0, 0))
    with pytest.raises(ZeroDivisionError):
        cartesian_to_spherical((0.0, 0.0, 0.0))
    with pytest.warns(RuntimeWarning):
        result = cartesian_to_spherical(np.array([0, 0, 0]))
    assert result[0] == 0.0 and math.isnan(result[1]) and result[2] == 0.0


@pytest.mark.parametrize(
    "function, argument",
    [
        (cartesian_to_cylindrical, (1e200, 0, 0)),
        (cartesian_to_spherical, (1e200, 0, 0)),
        (cartesian_to_cylindrical, (10**400, 0, 0)),
        (cartesian_to_spherical, (0, 10**400, 0)),
    ],
)
def test_overflow_of_python_numbers(function, argument):
    with pytest.raises(OverflowError):
        function(argument)


def test_overflow_of_numpy_floats_gives_inf():
    with pytest.warns(RuntimeWarning):
        result = cartesian_to_cylindrical(np.array([1e200, 0.0, 0.0]))
    assert result[0] == math.inf


def test_acos_argument_is_not_clamped():
    # with integer components the rounded radius is smaller than z
    z = 9007199254740995
    assert z / math.sqrt(z**2) > 1
    with pytest.raises(ValueError):
        cartesian_to_spherical((0, 0, z))


@pytest.mark.parametrize("function", FUNCTIONS)
def test_non_numbers_fail_in_the_arithmetic(function):
    with pytest.raises(TypeError):
        function(("a", 0, 0))


@pytest.mark.parametrize("function", UNPACKING)
@pytest.mark.parametrize(
    "argument, message",
    [
        (lambda: (0, 0, 1, 99), "too many values to unpack (expected 3)"),
        (lambda: [1, 2, 3, 4, 5], "too many values to unpack (expected 3)"),
        (lambda: (1, 0), "need more than 2 values to unpack"),
        (lambda: [1], "need more than 1 value to unpack"),
        (lambda: (), "need more than 0 values to unpack"),
        (lambda: iter([1, 2]), "need more than 2 values to unpack"),
        (lambda: iter(range(10)), "too many values to unpack (expected 3)"),
    ],
)
def test_unpacking_errors(function, argument, message):
    with pytest.raises(ValueError) as info:
        function(argument())
    assert str(info.value) == message


def test_an_iterator_is_drawn_once_past_three_items():
    drawn = []

    def numbers():
        for n in range(10):
            drawn.append(n)
            yield n

    with pytest.raises(ValueError):
        cartesian_to_cylindrical(numbers())
    assert drawn == [0, 1, 2, 3]


@pytest.mark.parametrize("function", UNPACKING)
def test_a_non_iterable_is_refused(function):
    with pytest.raises(TypeError):
        function(5)


@pytest.mark.parametrize("argument, error", [((1, 0), IndexError), (5, TypeError)])
def test_cartesian_to_spherical_reads_by_index(argument, error):
    with pytest.raises(error):
        cartesian_to_spherical(argument)


def test_arguments_are_not_changed():
    values = [3, 4, 5]
    array = np.array([3.0, 4.0, 5.0])
    for function in FUNCTIONS:
        function(values)
        function(array)
    assert values == [3, 4, 5] and array.tolist() == [3.0, 4.0, 5.0]


def test_module_globals_are_looked_up_at_call_time(monkeypatch):
    class FakeNumpy:
        @staticmethod
        def array(values, dtype):
            return ("array", values, dtype)

    monkeypatch.setattr(geometry, "np", FakeNumpy)
    assert cartesian_to_cylindrical((3, 4, 7)) == ("array", [5.0, math.atan2(4, 3), 7], float)
    monkeypatch.undo()

    class FakeMath:
        sqrt = staticmethod(lambda value: 2.0)
        sin = staticmethod(lambda value: 0.5)
        cos = staticmethod(lambda value: 0.25)
        acos = staticmethod(lambda value: value)
        atan2 = staticmethod(lambda y, x: -1.0)

    monkeypatch.setattr(geometry, "math", FakeMath)
    exact(spherical_to_cartesian((4, 0, 0)), [0.5, 1.0, 1.0])
    exact(cartesian_to_spherical((0, 0, 3)), [2.0, 1.5, -1.0])


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda: cartesian_to_cylindrical(),
            "cartesian_to_cylindrical() takes exactly 1 positional argument (0 given)",
        ),
        (
            lambda: cartesian_to_cylindrical((1, 2, 3), (4, 5, 6)),
            "cartesian_to_cylindrical() takes exactly 1 positional argument (2 given)",
        ),
        (
            lambda: cartesian_to_cylindrical((1, 2, 3), xyz=1),
            "cartesian_to_cylindrical() got an unexpected keyword argument 'xyz'",
        ),
        (
            lambda: cartesian_to_cylindrical((1, 2, 3), cartesian_coordinates=(1, 2, 3)),
            "cartesian_to_cylindrical() got multiple values for keyword argument 'cartesian_coordinates'",
        ),
        (lambda: spherical_to_cartesian(), "spherical_to_cartesian() takes exactly 1 positional argument (0 given)"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_keyword_argument():
    exact(cartesian_to_cylindrical(cartesian_coordinates=(3, 4, 7)), [5.0, 0.9272952180016122, 7.0])


@pytest.mark.parametrize(
    "function, parameter, convention",
    [
        (spherical_to_cartesian, "spherical_coordinates", "ISO/physical convention"),
        (cartesian_to_spherical, "cartesian_coordinates", "ISO/physical convention"),
        (cylindrical_to_cartesian, "cylindrical_coordinates", "ISO convention"),
        (cartesian_to_cylindrical, "cartesian_coordinates", "ISO convention"),
    ],
)
def test_introspection(function, parameter, convention):
    name = function.__name__
    assert getattr(geometry, name) is function
    assert name not in geometry.__all__
    assert function.__qualname__ == name and function.__module__ == "quarnel.geometry"
    assert str(inspect.signature(function)) == f"({parameter}: 'Tuple[float, float, float]') -> 'np.ndarray'"
    assert list(function.__annotations__.items()) == [
        (parameter, "Tuple[float, float, float]"),
        ("return", "np.ndarray"),
    ]
    assert function.__defaults__ is None and function.__kwdefaults__ is None
    assert convention in function.__doc__


def test_docstrings_name_the_coordinates():
    assert "Spherical coordinates (r, theta, phi)" in spherical_to_cartesian.__doc__
    assert "Cartesian coordinates (x, y, z)" in spherical_to_cartesian.__doc__
    assert "Cartesian coordinates (x, y, z)" in cartesian_to_spherical.__doc__
    assert "Cylindrical coordinates (rho, phi, z)" in cylindrical_to_cartesian.__doc__
    for function in (cylindrical_to_cartesian, cartesian_to_cylindrical):
        assert "xy-plane" in function.__doc__ and "z-axis" in function.__doc__
    assert "-pi and +pi" in cartesian_to_cylindrical.__doc__


def test_definition_order():
    names = [name for name in vars(geometry) if name in {f.__name__ for f in FUNCTIONS}]
    assert names == [f.__name__ for f in FUNCTIONS]


def test_no_warning_for_ordinary_input():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for function in FUNCTIONS:
            function((1.0, 2.0, 3.0))
