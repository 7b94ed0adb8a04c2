"""Arc.discretize on doubles must give exactly what the Python-number path gives.

The native discretisation runs its numeric code when the points are exact module
Points of float coordinates and the module's own conversions, Point method
and numpy are in place. These tests compare it bit for bit, with the result
types, against the object path (forced by rebinding a module global) and
against the plain-Python reference, on random arcs and placements.
"""

import math
import pathlib
import struct
import sys
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Arc

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
import plain_solids  # noqa: E402


def random_arcs(count, seed):
    rng = np.random.default_rng(seed)
    for _ in range(count):
        cx, cy = (float(v) for v in rng.uniform(-20, 20, 2))
        radius = float(rng.choice([rng.uniform(1e-3, 1), rng.uniform(1, 100)]))
        a, b = (float(v) for v in rng.uniform(-math.pi, math.pi, 2))
        if rng.random() < 0.1:
            b = a + math.pi  # exactly opposite ends
        start = (cx + radius * math.cos(a), cy + radius * math.sin(a))
        end = (cx + radius * math.cos(b), cy + radius * math.sin(b))
        moves = []
        if rng.random() < 0.5:
            moves.append(("translate", (tuple(float(v) for v in rng.uniform(-5, 5, 3)),)))
        if rng.random() < 0.5:
            axis = tuple(float(v) for v in rng.normal(size=3))
            moves.append(("rotate", (float(rng.uniform(-3, 3)), axis)))
        yield (cx, cy), start, end, bool(rng.random() < 0.5), int(rng.integers(2, 40)), moves


def build(cls, centre, start, end, short_arc, moves):
    arc = cls(centre, start, end, short_arc)
    for name, args in moves:
        getattr(arc, name)(*args)
    return arc


def bits(points):
    return [(type(c), struct.pack("<d", c)) for p in points for c in p]


def object_path(monkeypatch):
    original = geometry.spherical_to_cartesian
    monkeypatch.setattr(geometry, "spherical_to_cartesian", lambda coordinates: original(coordinates))


@pytest.mark.parametrize("seed", range(4))
def test_random_arcs_match_both_paths(monkeypatch, seed):
    cases = list(random_arcs(60, seed))
    fast = [build(Arc, *case[:4], case[5]).discretize(case[4]) for case in cases]
    plain = [build(plain_solids.Arc, *case[:4], case[5]).discretize(case[4]) for case in cases]
    object_path(monkeypatch)
    general = [build(Arc, *case[:4], case[5]).discretize(case[4]) for case in cases]
    for fast_points, general_points, plain_points in zip(fast, general, plain):
        assert all(type(p) is geometry.Point for p in fast_points)
        assert bits(fast_points) == bits(general_points) == bits(plain_points)


@pytest.mark.parametrize("rebind", ["spherical_to_cartesian", "cartesian_to_spherical", "np", "Point"])
def test_rebound_globals_take_effect(monkeypatch, rebind):
    calls = []
    original = getattr(geometry, rebind)
    if rebind == "np":
        class Numpy:
            def __getattr__(self, name):
                calls.append(name)
                return getattr(np, name)
        replacement = Numpy()
    elif rebind == "Point":
        class Point(original):
            def __init__(self, *args):
                calls.append(args)
                super().__init__(*args)
        replacement = Point
    else:
        def replacement(coordinates):
            calls.append(coordinates)
            return original(coordinates)
    arc = Arc((0, 0), (1, 0), (0, 1))
    expected = bits(arc.discretize(5))
    monkeypatch.setattr(geometry, rebind, replacement)
    assert bits(arc.discretize(5)) == expected
    assert calls


def test_degenerate_arc_follows_the_general_path():
    arc, plain = Arc((1, 1), (1, 1), (1, 1)), plain_solids.Arc((1, 1), (1, 1), (1, 1))
    with warnings.catch_warnings(record=True) as native_warnings:
        warnings.simplefilter("always")
        native_points = arc.discretize(3)
    with warnings.catch_warnings(record=True) as plain_warnings:
        warnings.simplefilter("always")
        plain_points = plain.discretize(3)
    assert [str(w.message) for w in native_warnings] == [str(w.message) for w in plain_warnings]
    assert np.array_equal(np.array([tuple(p) for p in native_points]), np.array([tuple(p) for p in plain_points]),
                          equal_nan=True)


def test_integer_matrix_takes_the_general_path():
    arc, plain = Arc((0, 0), (2, 0), (0, 2)), plain_solids.Arc((0, 0), (2, 0), (0, 2))
    for body in (arc, plain):
        body._transformation = np.identity(4, dtype=np.int64)
    assert bits(arc.discretize(4)) == bits(plain.discretize(4))


def profile_bits(profile):
    return [(type(c), struct.pack("<d", c)) for pair in profile for c in pair]


@pytest.mark.parametrize("seed", range(2))
def test_arc_profiles_match_the_general_path(monkeypatch, seed):
    cases = list(random_arcs(40, seed + 10))
    fast = [geometry.ArcRevolve(build(Arc, *case[:4], case[5]))._trimesh_linestring for case in cases]
    plain = [plain_solids.ArcRevolve(build(plain_solids.Arc, *case[:4], case[5]))._trimesh_linestring
             for case in cases]
    original = geometry._current_next
    monkeypatch.setattr(geometry, "_current_next", lambda lst: original(lst))
    general = [geometry.ArcRevolve(build(Arc, *case[:4], case[5]))._trimesh_linestring for case in cases]
    for fast_profile, general_profile, plain_profile in zip(fast, general, plain):
        assert type(fast_profile) is list and all(type(pair) is tuple for pair in fast_profile)
        assert profile_bits(fast_profile) == profile_bits(general_profile) == profile_bits(plain_profile)


def test_rebound_align_vectors_takes_effect(monkeypatch):
    from quarnel._vendor import trimesh

    line_body = geometry.Line(geometry.Point(1, 0), geometry.Point(0, 1)).revolve()
    before = line_body._to_trimesh().vertices
    assert np.allclose(before[:, 1].max(), 1)  # the axis of revolution is y
    calls = []
    original = trimesh.geometry.align_vectors

    def turned_onto_x(a, b):
        calls.append((a, b))
        return original((0, 0, 1), (1, 0, 0))

    monkeypatch.setattr(trimesh.geometry, "align_vectors", turned_onto_x)
    after = line_body._to_trimesh().vertices
    assert np.allclose(after[:, 0].max(), 1) and not np.allclose(after, before)
    line_body._to_trimesh()
    assert len(calls) == 2  # a replacement is called for every mesh
    tube = geometry.CircularExtrusion(0.5, geometry.Line(geometry.Point(0, 0, 0), geometry.Point(0, 0, 4)))
    assert np.allclose(np.abs(tube._to_trimesh().vertices[:, 0]).max(), 2)
    monkeypatch.undo()
    assert np.array_equal(line_body._to_trimesh().vertices, before)
