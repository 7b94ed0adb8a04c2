"""The geographic fast paths behind the guard: GeoPoint equality with math.isclose computed in place, and
the RD and WGS84 series on doubles while RDWGSConverter is the class the module made.

Each fast path is driven from the guard's registry through every callable it names and compared with
its object path (every fast path refused through guard_probe); a change to what it relies on takes
effect at the next call, and a long polyline comparison answers Ctrl-C.
"""

import math
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import GeoPoint, GeoPolyline, RDWGSConverter

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded

GEO_PATHS = ["math.isclose with ISCLOSE_ATOL", "RD and WGS84 series on doubles"]

CALLS = {
    "GeoPoint.__eq__": (lambda: (GeoPoint(52.0, 5.0), GeoPoint(52.0 + 1e-9, 5.0)), lambda a, b: a == b),
    "RDWGSConverter.from_rd_to_wgs": (lambda: ((150000.5, 450000),), RDWGSConverter.from_rd_to_wgs),
    "RDWGSConverter.from_wgs_to_rd": (lambda: ([52.25, 5.5],), RDWGSConverter.from_wgs_to_rd),
    "GeoPoint.from_rd": (lambda: ((150000.5, 450000),), GeoPoint.from_rd),
    "GeoPoint.rd": (lambda: (GeoPoint(52.25, 5.5),), lambda point: point.rd),
}


def picture(value):
    """The value with its types and the exact bits of its floats."""
    if isinstance(value, GeoPoint):
        return ("GeoPoint", picture(value.lat), picture(value.lon))
    if isinstance(value, (tuple, list)):
        return (type(value).__name__, tuple(picture(item) for item in value))
    if isinstance(value, (float, np.floating)):
        return (type(value).__name__, np.asarray(value, dtype=float).tobytes())
    return (type(value).__name__, value)


def outcome(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = guarded.outcome(call, picture)
    return result, [str(w.message) for w in caught]


def on_object_paths(call):
    with guarded.object_paths_only(geometry):
        return outcome(call)


def counts(name):
    return guard_probe.counts(geometry)[name]


def geo_fast_paths():
    return guarded.fast_paths(geometry, GEO_PATHS)


def test_the_registry_names_what_the_object_paths_reach():
    registry = geo_fast_paths()
    assert set(registry) == set(GEO_PATHS)
    assert set(registry["math.isclose with ISCLOSE_ATOL"][1]) == {
        ("global", "math", None), ("module_function", "math", "isclose")}
    assert registry["RD and WGS84 series on doubles"][1] == [("class", "RDWGSConverter", None)]
    for callables, _ in registry.values():
        assert set(callables) <= set(CALLS)


class SubPoint(GeoPoint):
    """An instance of a subclass is compared through attribute reads."""


@pytest.mark.parametrize(
    "path, callable_name",
    [(name, callable_name) for name, (callables, _) in geo_fast_paths().items() for callable_name in callables],
)
def test_every_callable_takes_its_fast_path_and_equals_its_object_path(path, callable_name):
    make, run = CALLS[callable_name]
    operands = make()
    before = counts(path)[0]
    fast = outcome(lambda: run(*operands))
    assert counts(path)[0] > before
    operands = make()
    assert fast == on_object_paths(lambda: run(*operands))


COORDINATES = [52, 52.0, -0.0, 52.00000001, 52.0001, np.float64(52.0), np.float32(52.0), 2**40, math.nan,
               math.inf]


@pytest.mark.parametrize("cls", [GeoPoint, SubPoint])
def test_equality_of_every_kind_of_number_equals_the_object_path(monkeypatch, cls):
    points = []
    for value in COORDINATES:
        point = cls(0, 0)
        point.lat = point.lon = value
        points.append(point)
    for tolerance in (1e-4, 0, 1, -1.0, np.float64(0.5), "x"):
        monkeypatch.setattr(geometry, "ISCLOSE_ATOL", tolerance)
        for a in points:
            call = lambda: [a == b for b in points] + [b == a for b in points]
            assert outcome(call) == on_object_paths(call), (a.lat, tolerance)


def test_replacing_math_isclose_takes_effect_and_its_undo_restores_the_fast_path(monkeypatch):
    calls = []
    original = math.isclose

    def isclose(*args, **keywords):
        calls.append(args)
        return original(*args, **keywords)

    a, b = GeoPoint(52.0, 5.0), GeoPoint(52.0, 5.0)
    monkeypatch.setattr(math, "isclose", isclose)
    assert a == b and calls == [(52.0, 52.0), (5.0, 5.0)]
    monkeypatch.undo()
    before = counts("math.isclose with ISCLOSE_ATOL")[0]
    assert a == b and len(calls) == 2
    assert counts("math.isclose with ISCLOSE_ATOL")[0] > before


def test_a_conversion_replaced_on_the_class_is_called_by_geo_point(monkeypatch):
    seen = []
    monkeypatch.setattr(RDWGSConverter, "from_rd_to_wgs", staticmethod(lambda coords: seen.append(coords) or [1, 2]))
    monkeypatch.setattr(RDWGSConverter, "from_wgs_to_rd", staticmethod(lambda coords: seen.append(coords) or (3, 4)))
    point = GeoPoint.from_rd((150000, 450000))
    assert (point.lat, point.lon) == (1, 2) and point.rd == (3, 4)
    assert seen == [(150000, 450000), (1, 2)]
    monkeypatch.undo()
    assert GeoPoint.from_rd((155000, 463000)) == GeoPoint(52.1551744, 5.38720621)



def test_a_long_polyline_comparison_answers_ctrl_c():
    points = [GeoPoint(52.0, 5.0)] * 5_000_000
    first, second = GeoPolyline(*points), GeoPolyline(*points)
    assert "GeoPolyline.__eq__" in guarded.interrupted_traceback(lambda: first == second)
