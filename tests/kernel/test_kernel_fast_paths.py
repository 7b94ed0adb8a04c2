"""The kernel's guarded fast paths: math.isclose and math.sqrt computed in place while the module global
``math`` is the module it imported and those are the interpreter's builtins.

Every fast path of the kernel is driven from the guard's registry through each callable it names, and
each call is compared with its object path (every fast path refused through guard_probe); a change to
what a fast path relies on takes effect at the next call, and undoing it brings the fast path back.
"""

import math
import struct

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Arc, ArcRevolve, Line, Point, Vector

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded

KERNEL_PATHS = ["math.isclose with the package tolerances", "math.sqrt of a plain number"]


class SubLine(Line):
    """The line functions take their object path for it, which compares with math.isclose."""


# For each callable: what makes its operands (outside the counted call), and the call.
CALLS = {
    "Point.__eq__": (lambda: (Point(1.5, 2.5, 3.5), Point(1.5, 2.5, 3.50001)), lambda a, b: a == b),
    "Vector.__eq__": (lambda: (Vector(1.5, 2.5, 3.5), Vector(1.5, 2.5 + 1e-12, 3.5)), lambda a, b: a == b),
    "Line.horizontal": (lambda: (SubLine(Point(0, 0), Point(2, 1e-12)),), lambda line: line.horizontal),
    "Line.vertical": (lambda: (SubLine(Point(0, 0), Point(1e-12, 2)),), lambda line: line.vertical),
    "Line.get_line_function_parameters": (
        lambda: (SubLine(Point(0, 1), Point(2, 3)),),
        lambda line: line.get_line_function_parameters(),
    ),
    "Line.find_overlap": (
        lambda: (SubLine(Point(0, 0), Point(2, 2)), SubLine(Point(1, 1), Point(3, 3))),
        lambda a, b: a.find_overlap(b),
    ),
    "calculate_intersection_bounded_lines": (
        lambda: (SubLine(Point(0, 0), Point(2, 2)), SubLine(Point(0, 2), Point(2, 0))),
        geometry.calculate_intersection_bounded_lines,
    ),
    "Vector.magnitude": (lambda: (Vector(3.0, 4.0, 12.0),), lambda v: v.magnitude),
    "Vector.normalize": (lambda: (Vector(3.0, 4.0, 12.0),), lambda v: v.normalize()),
    "Arc.radius": (lambda: (Arc((0, 0), (1.5, 0), (0, 1.5)),), lambda arc: arc.radius),
    "ArcRevolve.surface_area": (lambda: (ArcRevolve(Arc((3, 0), (4, 0), (3, 1))),), lambda body: body.surface_area),
}


def picture(value):
    """The value with its types and the exact bits of its floats."""
    if isinstance(value, (Point, Vector)):
        return (type(value).__name__, tuple(picture(c) for c in value))
    if isinstance(value, Line):
        return ("Line", picture(value.start_point), picture(value.end_point))
    if isinstance(value, (tuple, list)):
        return (type(value).__name__, tuple(picture(item) for item in value))
    if isinstance(value, (float, np.floating)):
        return (type(value).__name__, np.asarray(value).tobytes())
    return (type(value).__name__, value)


def outcome(call):
    return guarded.outcome(call, picture)


def on_object_paths(call):
    return guarded.on_object_paths(geometry, call, picture)


def taken(name):
    return guard_probe.counts(geometry)[name][0]


def kernel_fast_paths():
    return guarded.fast_paths(geometry, KERNEL_PATHS)


def test_the_registry_names_every_kernel_fast_path_with_its_reliances():
    registry = kernel_fast_paths()
    assert set(registry) == set(KERNEL_PATHS)
    assert ("module_function", "math", "isclose") in registry["math.isclose with the package tolerances"][1]
    assert ("module_function", "math", "sqrt") in registry["math.sqrt of a plain number"][1]
    for callables, reliances in registry.values():
        assert ("global", "math", None) in reliances
        assert set(callables) <= set(CALLS)


@pytest.mark.parametrize(
    "path, callable_name",
    [(name, callable_name) for name, (callables, _) in kernel_fast_paths().items() for callable_name in callables],
)
def test_every_callable_takes_its_fast_path_and_equals_its_object_path(path, callable_name):
    make, run = CALLS[callable_name]
    operands = make()
    before = taken(path)
    fast = outcome(lambda: run(*operands))
    assert taken(path) > before
    operands = make()
    assert fast == on_object_paths(lambda: run(*operands))


BIG = 2**70
VALUES = [
    1.5, -0.0, 0.0, 1e-300, 5e-324, 1e308, math.inf, -math.inf, math.nan, 3, -(2**30), 2**30 + 1, BIG, True,
    np.float64(1.5), np.float64(math.nan), np.float32(1.5), np.int64(3),
]


class Exotic(float):
    """A float subclass: the builtin reads the double it holds, whatever its operators."""

    def __eq__(self, other):
        return False

    __hash__ = float.__hash__


@pytest.mark.parametrize("cls", [Point, Vector])
def test_equality_of_every_kind_of_number_equals_the_object_path(cls):
    values = VALUES + [Exotic(1.5), "text", None]
    for a in values:
        for b in values[:6] + [np.float64(1.5000000001), 1.5 + 1e-5]:
            call = lambda: (cls(0.25, a, 1) == cls(0.25, b, 1), cls(a, 7, 1) == cls(b, 7, 2))
            assert outcome(call) == on_object_paths(call), (a, b)


@pytest.mark.parametrize(
    "rel_tol, abs_tol",
    [(1e-9, 1e-4), (0.5, 0), (0, 2), (-1.0, 0.1), (0.1, -1), (math.nan, 0.0), (np.float64(0.5), 0.0), ("x", 0.1)],
)
def test_tolerances_of_any_kind_equal_the_object_path(monkeypatch, rel_tol, abs_tol):
    monkeypatch.setattr(geometry, "ISCLOSE_RTOL", rel_tol)
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", abs_tol)
    for cls in (Point, Vector):
        call = lambda: [cls(1.0, 0, 0) == cls(b, 0, 0) for b in (1.0, 1.4, 1.6, 3.5, 1e9)]
        assert outcome(call) == on_object_paths(call)


@pytest.mark.parametrize(
    "squared",
    [25.0, 0.0, -0.0, 2.0, 1e-320, 1e308, math.inf, math.nan, -1.0, 7, 2**40, BIG, np.float64(2.0),
     np.float32(2.0), "x"],
)
def test_magnitude_of_every_kind_of_square_equals_the_object_path(squared):
    class Given(Vector):
        pass

    Given.squared_magnitude = squared
    call = lambda: Given(1.0, 0.0, 0.0).magnitude
    assert outcome(call) == on_object_paths(call)


def bits(value):
    return struct.pack("<d", value)


@pytest.mark.parametrize("module_name, attribute", [("math", "isclose"), ("math", "sqrt")])
def test_replacing_the_builtin_in_math_takes_effect_and_its_undo_restores_the_fast_path(
    monkeypatch, module_name, attribute
):
    path = "math.isclose with the package tolerances" if attribute == "isclose" else "math.sqrt of a plain number"
    calls = []
    original = getattr(math, attribute)

    def replacement(*args, **keywords):
        calls.append(args)
        return original(*args, **keywords)

    v, w = Vector(3.0, 4.0, 0.0), Vector(3.0, 4.0, 0.0)
    v == w, v.magnitude
    monkeypatch.setattr(math, attribute, replacement)
    refused = guard_probe.counts(geometry)[path][1]
    assert v == w and bits(v.magnitude) == bits(5.0)
    assert calls and guard_probe.counts(geometry)[path][1] > refused
    monkeypatch.undo()
    calls.clear()
    before = taken(path)
    assert v == w and bits(v.magnitude) == bits(5.0)
    assert not calls and taken(path) > before


def test_magnitude_calls_the_sqrt_it_looked_up_before_reading_the_square(monkeypatch):
    class Rebinding(Vector):
        @property
        def squared_magnitude(self):
            monkeypatch.setattr(math, "sqrt", lambda value: "replaced")
            return 25.0

    assert Rebinding(3.0, 4.0, 0.0).magnitude == 5.0
    assert Rebinding(3.0, 4.0, 0.0).magnitude == "replaced"
    monkeypatch.undo()
    assert on_object_paths(lambda: Rebinding(3.0, 4.0, 0.0).magnitude) == ("value", picture(5.0))
    monkeypatch.undo()


def test_equality_reads_the_tolerances_that_an_attribute_read_rebinds(monkeypatch):
    class Loosening(Point):
        @property
        def _y(self):
            monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 10)
            return 0.0

        @_y.setter
        def _y(self, value):
            pass

    other = Loosening(0, 0)
    assert (Point(0, 0, 5) == other) is True  # y and z are compared with the tolerance that reading y set
    monkeypatch.undo()
    assert on_object_paths(lambda: Point(0, 0, 5) == other) == ("value", picture(True))
    monkeypatch.undo()
