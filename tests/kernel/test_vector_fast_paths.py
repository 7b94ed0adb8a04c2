"""Vector results must be exactly what Python arithmetic on the components gives.

The native code takes fast paths (arithmetic on doubles for exact floats,
math.sqrt and math.isclose computed in place when the module global `math`
is the interpreter's own module, results made without going through
type.__call__, class facts remembered per class version). These tests pin
every fast_path to the plain-Python behaviour: same values bit for bit, same
result types, same errors, and every change to a class, a subclass or a
module global taking effect at once, also after the operations have run
many times.
"""

import abc
import copy
import functools
import math
import struct
import types

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Vector


class Plain:
    """The reference: the operations written in Python."""

    def __init__(self, x, y, z=0):
        self.x, self.y, self.z = x, y, z

    def __neg__(self):
        return Plain(-self.x, -self.y, -self.z)

    def __add__(self, o):
        return Plain(self.x + o.x, self.y + o.y, self.z + o.z)

    def __sub__(self, o):
        return Plain(self.x - o.x, self.y - o.y, self.z - o.z)

    def __mul__(self, s):
        return Plain(self.x * s, self.y * s, self.z * s)

    def __rmul__(self, s):
        return self.__mul__(s)

    @property
    def squared_magnitude(self):
        return self.x**2 + self.y**2 + self.z**2

    @property
    def magnitude(self):
        return math.sqrt(self.squared_magnitude)

    def normalize(self):
        m = self.magnitude
        try:
            return Plain(self.x / m, self.y / m, self.z / m)
        except ZeroDivisionError:
            raise ValueError("Null vector can't be normalized") from None

    def dot(self, o):
        return self.x * o.x + self.y * o.y + self.z * o.z

    def cross(self, o):
        return Plain(
            self.y * o.z - self.z * o.y,
            self.z * o.x - self.x * o.z,
            self.x * o.y - self.y * o.x,
        )

    def __eq__(self, o):
        close = lambda a, b: math.isclose(a, b, rel_tol=geometry.ISCLOSE_RTOL, abs_tol=geometry.ISCLOSE_ATOL)
        return close(self.x, o.x) and close(self.y, o.y) and close(self.z, o.z)


OPERATIONS = {
    "neg": lambda a, b: -a,
    "add": lambda a, b: a + b,
    "sub": lambda a, b: a - b,
    "mul": lambda a, b: a * b.x,
    "rmul": lambda a, b: b.y * a,
    "dot": lambda a, b: a.dot(b),
    "cross": lambda a, b: a.cross(b),
    "squared_magnitude": lambda a, b: a.squared_magnitude,
    "magnitude": lambda a, b: a.magnitude,
    "normalize": lambda a, b: a.normalize(),
    "eq": lambda a, b: a == b,
}

BIG = 2**70
COMPONENTS = [
    (1.5, 2.5, 3.5),
    (0.1, 0.2, 0.3),
    # squares where the C library's pow() and x * x round differently
    (6135428.699750485, 8.161232813237529e-86, 1.0698688572868127e-49),
    (-0.0, 0.0, -0.0),
    (1e-160, 3e-170, 1e-310),
    (1e150, -1e151, 1e152),
    (1e200, 1.0, 1.0),
    (math.inf, -math.inf, 1.0),
    (math.nan, 1.0, -1.0),
    (3, 4, 12),
    (1, 2.5, -3),
    (2**30 - 1, 2**30, -(2**30)),
    (BIG, -BIG, 7.0),
    (2**1100, 0, 0),
    (np.float64(1.5), np.float32(2.5), np.int64(3)),
    (True, 2.0, False),
]
OTHERS = [(0.5, -1.5, 2.0), (-0.0, -0.0, 0.0), (3, -2, 5), (math.inf, 1e308, -1e-320), (np.float64(2.0), 1, 0.25)]


def same(a, b):
    """Same type and same value, floats bit for bit (nan payloads and signed zeros included)."""
    if type(a) is not type(b):
        return False
    if isinstance(a, (Vector, Plain)):
        return all(same(getattr(a, n), getattr(b, n)) for n in "xyz")
    if isinstance(a, (float, np.floating)):
        return np.asarray(a).tobytes() == np.asarray(b).tobytes()
    return a == b


def outcome(operation, a, b):
    try:
        result = operation(a, b)
    except Exception as error:
        return type(error), str(error)
    if isinstance(result, Vector):
        return Plain(result.x, result.y, result.z)
    return result


@pytest.mark.parametrize("name", OPERATIONS)
def test_results_equal_plain_python_bit_for_bit(name):
    operation = OPERATIONS[name]
    with np.errstate(all="ignore"):
        for components in COMPONENTS:
            for other in OTHERS:
                for _ in range(3):  # cold and warm
                    native = outcome(operation, Vector(*components), Vector(*other))
                    plain = outcome(operation, Plain(*components), Plain(*other))
                    if isinstance(plain, tuple) and isinstance(plain[0], type):
                        assert native == plain, (components, other)
                    else:
                        assert same(native, plain), (components, other, native, plain)


def test_float_bits_of_signed_zero_and_nan():
    zero = Vector(0.0, -0.0, 0.0)
    assert struct.pack("<ddd", *(-zero).coordinates) == struct.pack("<ddd", -0.0, 0.0, -0.0)
    assert math.copysign(1, (Vector(-0.0, 0, 0) + Vector(-0.0, 0, 0)).x) == -1
    assert math.copysign(1, (Vector(0.0, 0, 0) - Vector(0.0, 0, 0)).x) == 1
    assert math.copysign(1, Vector(-0.0, -0.0, -0.0).squared_magnitude) == 1
    nan = (Vector(math.inf, 0.0, 0.0) - Vector(math.inf, 0.0, 0.0)).x
    assert struct.pack("<d", nan) == struct.pack("<d", math.inf - math.inf)


def test_squares_are_float_power_not_products():
    x = 6135428.699750485
    assert x**2 != x * x
    assert struct.pack("<d", Vector(x, 0.0, 0.0).squared_magnitude) == struct.pack("<d", x**2 + 0.0**2 + 0.0**2)


def test_power_overflow_and_underflow_behave_as_float_power():
    with pytest.raises(OverflowError) as info:
        Vector(1e200, 0.0, 0.0).squared_magnitude
    with pytest.raises(OverflowError) as expected:
        1e200**2
    assert str(info.value) == str(expected.value)
    assert Vector(1e-200, 0.0, 0.0).squared_magnitude == 0.0
    assert Vector(1e-160, 0.0, 0.0).squared_magnitude == (1e-160) ** 2


def test_integers_stay_integers_and_grow_into_bignums():
    v = Vector(2**62, -(2**62), 3)
    assert (v * 4).x == 2**64 and type((v * 4).x) is int
    assert v.dot(v) == 2 * 2**124 + 9
    assert v.squared_magnitude == 2 * 2**124 + 9
    assert (v + v).coordinates == (2**63, -(2**63), 6)
    assert Vector(2**30, 1, 1).cross(Vector(1, 2**30, 1)).coordinates == (1 - 2**30, 1 - 2**30, 2**60 - 1)
    with pytest.raises(OverflowError, match="int too large to convert to float"):
        Vector(2**1100, 0, 0) * 1.5


def test_numpy_components_keep_numpy_types():
    components = (np.float32(1.5), np.float64(2.5), np.int64(3))
    v = Vector(*components)
    assert [type(c) for c in (v * 2.0).coordinates] == [type(c * 2.0) for c in components]
    assert [type(c) for c in (v + Vector(1.0, 1, 1.0)).coordinates] == [
        type(components[0] + 1.0), type(components[1] + 1), type(components[2] + 1.0)
    ]
    assert type(v.dot(Vector(1.0, 1.0, 1.0))) is type(components[0] * 1.0 + components[1] * 1.0 + components[2] * 1.0)
    assert [type(c) for c in (-v).coordinates] == [np.float32, np.float64, np.int64]
    assert type(Vector(np.float64(3.0), 4.0, 0.0).squared_magnitude) is np.float64


def test_other_objects_keep_their_own_arithmetic():
    class Tracked(float):
        def __add__(self, other):
            return "tracked"

    assert (Vector(Tracked(1.0), 0.0, 0.0) + Vector(1.0, 0.0, 0.0)).x == "tracked"
    with pytest.raises(TypeError):
        Vector("a", 0.0, 0.0) * 1.5
    assert (Vector("ab", 0.0, 0.0) * 2).x == "abab"


@pytest.fixture
def warm():
    """Runs every operation often enough for per-class facts to be remembered."""

    def run(*vectors):
        for _ in range(50):
            for v in vectors:
                w = Vector(1.0, 2.0, 3.0)
                -v, v + w, v - w, v * 2.0, 2.0 * v, v.cross(w), v.normalize()
                v.dot(w), v.magnitude, v == w

    return run


class WithPropertyX(Vector):
    @property
    def x(self):
        return 100.0

    @x.setter
    def x(self, value):
        pass


def test_a_subclass_property_is_read_through(warm):
    v = WithPropertyX(1.0, 2.0, 3.0)
    warm(v)
    assert v.x == 100.0 and "x" not in vars(v)
    assert (v + Vector(1.0, 1.0, 1.0)).coordinates == (100.0, 3.0, 4.0)
    assert v.dot(Vector(1.0, 0.0, 0.0)) == 100.0
    assert (-v).x == 100.0  # the result's own property
    assert Vector(1.0, 0.0, 0.0).dot(v) == 100.0
    assert v.squared_magnitude == 100.0**2 + 4.0 + 9.0


def test_a_property_added_to_the_class_later_takes_effect(warm):
    v, w = Vector(1.0, 2.0, 3.0), Vector(0.5, 0.5, 0.5)
    warm(v, w)
    assert (v + w).x == 1.5
    Vector.x = property(lambda self: -7.0, lambda self, value: None)
    try:
        assert (v + w).x == -7.0
        assert v.dot(Vector(1.0, 0.0, 0.0)) == 49.0  # both x read as -7.0
        assert Vector(5.0, 0.0, 0.0).x == -7.0
        assert (v * 2.0).coordinates == (-7.0, 4.0, 6.0)
    finally:
        del Vector.x
    assert (v + w).x == 1.5


def test_a_class_attribute_read_through_a_property_takes_effect(warm):
    class Other(Vector):
        pass

    class Masked(Vector):
        @property
        def __class__(self):
            return Other

    v = Masked(1.0, 2.0, 3.0)
    warm(v)
    for result in (-v, v + v, v - v, v * 2.0, 2.0 * v, v.cross(v), v.normalize()):
        assert type(result) is Other


def test_a_getattribute_hook_added_later_takes_effect(warm):
    class Hooked(Vector):
        pass

    v = Hooked(1.0, 2.0, 3.0)
    warm(v)
    Hooked.__getattribute__ = lambda self, name: 10.0 if name in "xyz" else object.__getattribute__(self, name)
    assert (v + Vector(0.0, 0.0, 0.0)).coordinates == (10.0, 10.0, 10.0)
    assert v.dot(Vector(1.0, 1.0, 1.0)) == 30.0


def test_construction_follows_init_and_new_assigned_later(warm):
    warm(Vector(1.0, 2.0, 3.0))
    init = Vector.__init__
    calls = []

    def logging_init(self, x, y, z=0):
        calls.append((x, y, z))
        init(self, x, y, z)

    Vector.__init__ = logging_init
    try:
        result = Vector(1.0, 2.0, 3.0) + Vector(1.0, 1.0, 1.0)
        assert result.coordinates == (2.0, 3.0, 4.0)
        assert calls[-1] == (2.0, 3.0, 4.0)
        Vector.__init__ = lambda self, *args: 5
        with pytest.raises(TypeError, match=r"^__init__\(\) should return None, not 'int'$"):
            Vector(1, 2, 3)
    finally:
        Vector.__init__ = init
    assert Vector(1, 2).coordinates == (1, 2, 0)


def test_results_follow_new_assigned_later(warm):
    # On a subclass: after `del Cls.__new__` CPython keeps calling __new__
    # with the arguments, which object.__new__ refuses, so the class stays
    # unusable; Vector itself must not be the victim.
    class Fresh(Vector):
        pass

    v = Fresh(1.0, 2.0, 3.0)
    warm(v)
    Fresh.__new__ = staticmethod(lambda cls, *args: ("made by __new__", args))
    assert v + v == ("made by __new__", (2.0, 4.0, 6.0))
    assert -v == ("made by __new__", (-1.0, -2.0, -3.0))


def test_construction_binds_arguments_as_a_call_does():
    assert Vector(x=1, y=2, z=3).coordinates == (1, 2, 3)
    assert Vector(1, z=5, y=2).coordinates == (1, 2, 5)
    assert type.__call__(Vector, 1, 2).coordinates == (1, 2, 0)
    for arguments, keywords, message in [
        ((1,), {}, "__init__() takes at least 3 positional arguments (2 given)"),
        ((1, 2, 3, 4), {}, "__init__() takes at most 4 positional arguments (5 given)"),
        ((1, 2), {"w": 3}, "__init__() got an unexpected keyword argument 'w'"),
        ((1, 2), {"x": 3}, "__init__() got multiple values for keyword argument 'x'"),
    ]:
        with pytest.raises(TypeError) as info:
            Vector(*arguments, **keywords)
        assert str(info.value) == message


def test_construction_through_other_calling_conventions():
    assert functools.partial(Vector, 1, z=3)(2).coordinates == (1, 2, 3)
    assert [v.coordinates for v in map(Vector, [1, 4], [2, 5])] == [(1, 2, 0), (4, 5, 0)]
    assert Vector(*[1, 2, 3], **{}).coordinates == (1, 2, 3)
    assert copy.copy(Vector(1, 2, 3)).coordinates == (1, 2, 3)


def test_metaclasses_and_abstract_subclasses_construct_as_type_call_does():
    class Meta(type):
        def __call__(cls, *args):
            return ("made by the metaclass", args)

    class WithMeta(Vector, metaclass=Meta):
        pass

    class Abstract(Vector, metaclass=abc.ABCMeta):
        @abc.abstractmethod
        def required(self): ...

    class Concrete(Abstract):
        def required(self):
            return None

    assert WithMeta(1, 2, 3) == ("made by the metaclass", (1, 2, 3))
    with pytest.raises(TypeError, match="abstract"):
        Abstract(1, 2, 3)
    v = Concrete(1.0, 2.0, 3.0)
    for _ in range(5):
        assert type(v + v) is Concrete and (v + v).coordinates == (2.0, 4.0, 6.0)


def test_defaults_are_read_live():
    init = Vector.__init__
    init.__defaults__ = (42,)
    try:
        assert Vector(1, 2).z == 42
        assert (Vector(1, 2) + Vector(1, 2)).z == 84
    finally:
        init.__defaults__ = (0,)
    assert Vector(1, 2).z == 0


def test_subclasses_construct_through_their_own_init():
    made = []

    class Recorded(Vector):
        def __init__(self, x, y, z=0):
            made.append(x)
            super().__init__(x, y, z)

    v = Recorded(1.0, 2.0, 3.0)
    for _ in range(5):
        assert type(v + v) is Recorded
    assert len(made) == 6


class FakeMath(types.ModuleType):
    def __init__(self):
        super().__init__("math")
        self.calls = []

    def sqrt(self, value):
        self.calls.append(("sqrt", value))
        return "root"

    def isclose(self, a, b, *, rel_tol, abs_tol):
        self.calls.append(("isclose", a, b, rel_tol, abs_tol))
        return True


def test_a_replaced_math_module_is_used_at_the_next_call(monkeypatch, warm):
    v = Vector(3.0, 4.0, 0.0)
    warm(v)
    fake = FakeMath()
    monkeypatch.setattr(geometry, "math", fake)
    assert v.magnitude == "root"
    assert v == Vector(100.0, 0.0, 0.0)
    assert fake.calls[0] == ("sqrt", 25.0)
    assert fake.calls[1][:3] == ("isclose", 3.0, 100.0)
    monkeypatch.setattr(geometry, "math", types.SimpleNamespace(sqrt=math.sqrt, isclose=math.isclose))
    assert v.magnitude == 5.0
    monkeypatch.setattr(geometry, "math", types.SimpleNamespace(sqrt=math.exp, isclose=lambda *a, **k: False))
    assert v.magnitude == math.exp(25.0)
    assert v != Vector(3.0, 4.0, 0.0)


def test_builtin_sqrt_errors_are_its_own(monkeypatch):
    class Negative(Vector):
        squared_magnitude = -1.0

    with pytest.raises(ValueError) as info:
        Negative(1.0, 0.0, 0.0).magnitude
    with pytest.raises(ValueError) as expected:
        math.sqrt(-1.0)
    assert str(info.value) == str(expected.value)
    assert Vector(3, 4, 0).magnitude == 5.0 and type(Vector(3, 4, 0).magnitude) is float
    assert math.isnan(Vector(math.nan, 0.0, 0.0).magnitude)
    assert Vector(math.inf, 0.0, 0.0).magnitude == math.inf


@pytest.mark.parametrize(
    "a, b",
    [
        (1.0, 1.0 + 5e-5),
        (1.0, 1.0 + 2e-4),
        (1e9, 1e9 + 0.9),
        (1e9, 1e9 + 1.1),
        (math.inf, math.inf),
        (math.inf, -math.inf),
        (math.inf, 1e308),
        (math.nan, math.nan),
        (0.0, -0.0),
        (3, 3.00005),
        (2**40, 2**40 + 1),
        (np.float64(1.0), 1.00005),
    ],
)
def test_equality_is_math_isclose(a, b):
    expected = math.isclose(a, b, rel_tol=geometry.ISCLOSE_RTOL, abs_tol=geometry.ISCLOSE_ATOL)
    assert (Vector(a, 0, 0) == Vector(b, 0, 0)) is expected
    assert (Vector(0, 0, a) == Vector(0, 0, b)) is expected


def test_equality_reads_tolerances_and_class_at_each_call(monkeypatch):
    v, w = Vector(1.0, 0.0, 0.0), Vector(1.5, 0.0, 0.0)
    assert v != w
    monkeypatch.setattr(geometry, "ISCLOSE_RTOL", 0.5)
    assert v == w
    monkeypatch.setattr(geometry, "ISCLOSE_RTOL", -1.0)
    with pytest.raises(ValueError, match="tolerances must be non-negative"):
        v == w
    monkeypatch.setattr(geometry, "ISCLOSE_RTOL", 1e-9)
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 2)
    assert v == w
    monkeypatch.setattr(geometry, "Vector", Plain)
    assert (v == w) is False  # w is no longer an instance of the module's Vector


def test_components_are_read_in_python_order():
    reads = []

    class Logged(Vector):
        def __getattribute__(self, name):
            if name in ("x", "y", "z"):
                reads.append((object.__getattribute__(self, "tag"), name))
            return object.__getattribute__(self, name)

    def logged(tag, *components):
        v = Logged(*components)
        v.tag = tag
        return v

    s, o = logged("s", 1.0, 2.0, 3.0), logged("o", 4.0, 5.0, 6.0)
    expected = {
        "add": [("s", "x"), ("o", "x"), ("s", "y"), ("o", "y"), ("s", "z"), ("o", "z")],
        "dot": [("s", "x"), ("o", "x"), ("s", "y"), ("o", "y"), ("s", "z"), ("o", "z")],
        "cross": [("s", "y"), ("o", "z"), ("s", "z"), ("o", "y"), ("s", "z"), ("o", "x"),
                  ("s", "x"), ("o", "z"), ("s", "x"), ("o", "y"), ("s", "y"), ("o", "x")],
    }
    for name, expected_reads in expected.items():
        reads.clear()
        getattr(Vector, "__add__" if name == "add" else name)(s, o)
        assert reads == expected_reads, name
