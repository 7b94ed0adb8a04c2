"""The solids' guarded fast paths: Arc.discretize and the profile orientation of ArcRevolve on doubles.

Each fast path is driven from the guard's registry through every callable it names and compared with
its object path (every fast path refused through guard_probe) and with the plain-Python reference; a
change to anything the object path reaches (math's functions and pi, numpy's, the conversions, the
classes, an instance's fields) takes effect at the next call; a float subclass keeps its own
conversions and operators; a long discretisation answers Ctrl-C.
"""

import math
import pathlib
import struct
import sys

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Arc, ArcRevolve, Point

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
import plain_solids  # noqa: E402

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded

SOLID_PATHS = ["Arc.discretize on doubles", "ArcRevolve profile orientation on doubles"]


def placed_arc(cls=Arc):
    return cls((1, 2), (3.5, 2), (1, 4.5), False).rotate(0.3, (0, 0, 1)).translate((0.25, -1, 0))


CALLS = {
    "Arc.discretize": (placed_arc, lambda arc: arc.discretize(9)),
    "Arc._to_trimesh": (placed_arc, lambda arc: arc._to_trimesh().vertices),
    "ArcRevolve._trimesh_linestring": (lambda: ArcRevolve(placed_arc()), lambda body: body._trimesh_linestring),
    "ArcRevolve._to_trimesh": (lambda: ArcRevolve(placed_arc()), lambda body: body._to_trimesh().vertices),
}


def picture(value):
    """The value with its types and the exact bits of its floats."""
    if isinstance(value, Point):
        return ("Point", tuple(picture(c) for c in (value.x, value.y, value.z)))
    if isinstance(value, (tuple, list)):
        return (type(value).__name__, tuple(picture(item) for item in value))
    if isinstance(value, np.ndarray):
        return ("ndarray", value.dtype.str, value.shape, value.tobytes())
    if isinstance(value, (float, np.floating)):
        return (type(value).__name__, np.asarray(value, dtype=float).tobytes())
    return (type(value).__name__, value)


def outcome(call):
    return guarded.outcome(call, picture)


def on_object_paths(call):
    return guarded.on_object_paths(geometry, call, picture)


def counts(name):
    return guard_probe.counts(geometry)[name]


def solid_fast_paths():
    return guarded.fast_paths(geometry, SOLID_PATHS)


def test_the_registry_names_what_the_object_paths_reach():
    registry = solid_fast_paths()
    assert set(registry) == set(SOLID_PATHS)
    discretize = set(registry["Arc.discretize on doubles"][1])
    assert {("class", "Arc", None), ("class", "Point", None), ("module_function", "np", "tile"),
            ("global", "cartesian_to_spherical", None), ("global", "spherical_to_cartesian", None),
            ("module_function", "math", "pi"), ("module_function", "math", "atan2")} <= discretize
    assert set(registry["ArcRevolve profile orientation on doubles"][1]) == {
        ("global", "_current_next", None), ("global", "tee", None), ("builtin", "next", None),
        ("builtin", "zip", None), ("class", "Point", None)}
    for callables, _ in registry.values():
        assert set(callables) <= set(CALLS)


@pytest.mark.parametrize(
    "path, callable_name",
    [(name, callable_name) for name, (callables, _) in solid_fast_paths().items() for callable_name in callables],
)
def test_every_callable_takes_its_fast_path_and_equals_its_object_path(path, callable_name):
    make, run = CALLS[callable_name]
    subject = make()
    before = counts(path)[0]
    fast = outcome(lambda: run(subject))
    assert counts(path)[0] > before
    subject = make()
    assert fast == on_object_paths(lambda: run(subject))


def reference_points(arc, num):
    """The plain-Python discretisation of an arc placed by the same matrix."""
    plain = plain_solids.Arc(arc._orig_centre_point, arc._orig_start_point, arc._orig_end_point, arc.short_arc)
    plain._transformation = arc._transformation
    return plain.discretize(num)


class Doubled(float):
    """numpy converts a float subclass through its __float__, which doubles here."""

    def __float__(self):
        return 2 * float.__float__(self)


class DoubledCentre(Arc):
    @property
    def centre_point(self):
        p = super().centre_point
        return Point(Doubled(p.x), Doubled(p.y), Doubled(p.z))


class PlainDoubledCentre(plain_solids.Arc):
    @property
    def centre_point(self):
        p = super().centre_point
        return Point(Doubled(p.x), Doubled(p.y), Doubled(p.z))


def test_a_float_subclass_keeps_the_conversion_numpy_gives_it():
    native = DoubledCentre((1, 1), (2, 1), (1, 2)).discretize(5)
    plain = PlainDoubledCentre((1, 1), (2, 1), (1, 2)).discretize(5)
    assert picture(native) == picture(plain)


class Flipped(float):
    """A float whose difference has the other sign: the orientation sum flips."""

    def __sub__(self, other):
        return Flipped(float(other) - float(self))


class FlippedPoints(Arc):
    def discretize(self, num=2):
        return [Point(Flipped(p.x), Flipped(p.y)) for p in super().discretize(num)]


def test_a_float_subclass_keeps_its_operators_in_the_profile_orientation():
    arc = FlippedPoints((0, 0), (1, 0), (0, 1))
    native = ArcRevolve(arc)._trimesh_linestring
    plain = plain_solids.ArcRevolve(arc)._trimesh_linestring
    assert [(float(x), float(y)) for x, y in native] == [(float(x), float(y)) for x, y in plain]
    assert all(type(x) is Flipped and type(y) is Flipped for x, y in native)
    assert outcome(lambda: ArcRevolve(arc)._trimesh_linestring) == on_object_paths(
        lambda: ArcRevolve(arc)._trimesh_linestring)


def float64_points(count, shift):
    return [Point(np.float64(math.cos(i / count) + shift), np.float64(math.sin(i / count))) for i in range(count)]


class GivenPoints(Arc):
    def discretize(self, num=2):
        return self.points


@pytest.mark.parametrize("points", [
    float64_points(20, 0.5), float64_points(20, -3.0), [Point(0.0, 0.0), Point(1.0, 1.0), Point(2.0, 0.0)],
    [Point(1, 0), Point(0, 1)], [Point(np.float64(1.0), 0.5), Point(0.5, np.float32(1.5))],
    [Point(math.inf, 0.0), Point(0.0, 1.0)], [Point(2**40, 1), Point(3, 2**60)],
])
def test_profiles_of_given_points_equal_the_reference(points):
    arc = GivenPoints((0, 0), (1, 0), (0, 1))
    arc.points = points
    native = outcome(lambda: ArcRevolve(arc)._trimesh_linestring)
    assert native == outcome(lambda: plain_solids.ArcRevolve(arc)._trimesh_linestring)
    assert native == on_object_paths(lambda: ArcRevolve(arc)._trimesh_linestring)


@pytest.mark.parametrize("module, attribute, value", [
    (math, "pi", 3.0), (math, "sin", lambda t: math.sin(t) * 2), (math, "atan2", lambda y, x: 0.5),
    (math, "sqrt", lambda v: 2.0), (math, "acos", lambda v: 1.0), (math, "cos", lambda t: 0.25),
    (np, "tile", lambda a, reps: np.tile(a, reps) * 2), (np, "array", lambda *a, **k: np.asarray(*a, **k) + 1),
    (geometry, "cartesian_to_spherical", lambda c: np.array([1.0, 0.5, 0.25])),
    (geometry, "spherical_to_cartesian", lambda c: np.array([9.0, 8.0, 7.0])),
])
def test_what_the_object_path_reaches_takes_effect_at_the_next_call(monkeypatch, module, attribute, value):
    arc = placed_arc()
    arc.discretize(5)
    monkeypatch.setattr(module, attribute, value)
    refused = counts("Arc.discretize on doubles")[1]
    changed = outcome(lambda: arc.discretize(5))
    assert counts("Arc.discretize on doubles")[1] > refused
    assert changed == on_object_paths(lambda: arc.discretize(5))
    monkeypatch.undo()
    before = counts("Arc.discretize on doubles")[0]
    assert outcome(lambda: arc.discretize(5)) == on_object_paths(lambda: arc.discretize(5)) != changed
    assert counts("Arc.discretize on doubles")[0] > before


def test_math_pi_reaches_the_discretisation(monkeypatch):
    arc = Arc((0, 0), (1, 0), (0, -1), False)
    monkeypatch.setattr(math, "pi", 3.0)
    assert picture(arc.discretize(7)) == picture(reference_points(arc, 7))


class CountingMatrix:
    """A placement matrix of another type: its dot is called for every point placed."""

    def __init__(self):
        self.calls = 0

    def dot(self, homogeneous):
        self.calls += 1
        return np.identity(4).dot(homogeneous)


@pytest.mark.parametrize("change", ["matrix", "flag", "point", "field", "hiding", "subclass"])
def test_instances_that_placement_would_run_code_for_take_the_object_path(change):
    arc = Arc((1, 2), (3.5, 2), (1, 4.5))
    plain = reference_points(arc, 6)
    if change == "matrix":
        arc._transformation = matrix = CountingMatrix()
    elif change == "flag":
        arc._short_arc = np.True_  # truth through numpy's __bool__
    elif change == "point":
        arc._orig_centre_point = Point(np.float32(1), 2)
    elif change == "field":
        arc._orig_start_point = Point(3.5, 2)
        arc._orig_start_point._x = Doubled(3.5)
    elif change == "hiding":
        arc.__dict__["radius"] = 5.0  # names a property: the guard refuses to read the fields
    else:
        arc = DoubledCentre((1, 2), (3.5, 2), (1, 4.5))
    native = outcome(lambda: arc.discretize(6))
    assert native == on_object_paths(lambda: arc.discretize(6))
    if change == "matrix":
        assert matrix.calls == 6  # three points, for the fast path's look and the object path
    if change in ("flag", "hiding"):
        assert native == ("value", picture(plain))



@pytest.mark.parametrize("object_paths", [False, True])
def test_a_long_discretisation_answers_ctrl_c(object_paths):
    arc = placed_arc()
    guard_probe.object_paths_only(geometry, object_paths)
    try:
        assert "Arc.discretize" in guarded.interrupted_traceback(lambda: arc.discretize(1_000_000))
    finally:
        guard_probe.object_paths_only(geometry, False)
