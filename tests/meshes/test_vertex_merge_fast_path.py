"""The vertex merge on doubles gives exactly the straightforward scan's result.

The native merge snapshots the coordinates of exact points of plain numbers
and merges them through a grid index; anything else (point subclasses,
rebound tolerances or math, other corner objects) takes the scan over the
objects. Both must agree with the scan written in Python, bit for bit.
"""

import math
import struct

import numpy as np
import pytest

import plain_meshes
import quarnel.geometry as geometry
from quarnel.geometry import Point, Triangle, TriangleAssembly


def bits(result):
    vertices, faces = result
    return [[struct.pack("<d", c) for c in v] for v in vertices], faces


def jittered_triangles(seed, count, spacing=1.0, jitter=1.5e-4, offset=0.0, kind=float, point=Point):
    rng = np.random.default_rng(seed)
    lattice = rng.integers(0, 5, size=(count, 3, 3)) * spacing + offset
    noisy = lattice + rng.uniform(-jitter, jitter, size=lattice.shape)
    coordinates = noisy if kind is float else lattice.astype(np.int64)
    return [Triangle(*(point(*(kind(c) for c in corner)) for corner in t)) for t in coordinates.tolist()]


@pytest.mark.parametrize(
    "seed, count, spacing, jitter, offset",
    [(1, 60, 1.0, 1.5e-4, 0.0), (2, 200, 1e-4, 5e-5, 0.0), (3, 120, 1.0, 3e-5, 1e7), (4, 90, 1e3, 1e-4, -5e5)],
)
def test_random_near_duplicate_meshes_match_the_scan(seed, count, spacing, jitter, offset):
    triangles = jittered_triangles(seed, count, spacing, jitter, offset)
    expected = plain_meshes.scan_vertices_and_faces(triangles)
    assert bits(TriangleAssembly(triangles)._get_vertices_and_faces()) == bits(expected)
    assert bits(geometry.get_vertices_faces(triangles)) == bits(expected)


@pytest.mark.parametrize("skip", [False, True])
def test_integer_and_mixed_coordinates_match_the_scan(skip):
    triangles = jittered_triangles(5, 80, kind=int)
    triangles += [Triangle(Point(1, 2.0, 3), Point(2**53 + 1, 0, 0), Point(-0.0, 0, 0))]
    expected = plain_meshes.scan_vertices_and_faces(triangles, skip)
    got = TriangleAssembly(triangles, skip_duplicate_vertices_check=skip)._get_vertices_and_faces()
    assert bits(got) == bits(expected)


def test_without_merging_every_corner_is_a_vertex_also_for_other_points():
    triangles = jittered_triangles(12, 30) + jittered_triangles(13, 5, point=Shifted)
    expected = plain_meshes.scan_vertices_and_faces(triangles, True)
    got = TriangleAssembly(triangles, skip_duplicate_vertices_check=True)._get_vertices_and_faces()
    assert bits(got) == bits(expected)


def test_special_values_match_the_scan():
    inf, nan = math.inf, math.nan
    corners = [(inf, 0, 0), (nan, 0, 0), (-inf, 1, 1), (inf, 0, 0), (nan, 0, 0), (-inf, 1, 1),
               (1e300, 0, 0), (1e300 * (1 + 1e-10), 0, 0), (-1e-300, 0, 0), (1e300, 0, 0), (0, 0, 0), (2, 0, 0)]
    triangles = [Triangle(*(Point(*c) for c in corners[i:i + 3])) for i in range(0, len(corners), 3)]
    expected = plain_meshes.scan_vertices_and_faces(triangles)
    got = TriangleAssembly(triangles)._get_vertices_and_faces()
    assert bits(got) == bits(expected)


class Shifted(Point):
    """A point whose equality is its own: it equals points one unit to its right."""

    def __eq__(self, other):
        return isinstance(other, Point) and math.isclose(self.x + 1, other.x) and self.y == other.y


def test_point_subclasses_take_their_own_equality():
    triangles = jittered_triangles(6, 30, kind=int, point=Shifted)
    expected = plain_meshes.scan_vertices_and_faces(triangles)
    assert TriangleAssembly(triangles)._get_vertices_and_faces() == expected


def test_a_subclass_corner_late_in_the_list_switches_to_the_scan():
    triangles = jittered_triangles(7, 40)
    triangles.append(Triangle(Shifted(0.0, 0.0), Point(1.0, 0.0), Point(0.0, 1.0)))
    expected = plain_meshes.scan_vertices_and_faces(triangles)
    assert bits(TriangleAssembly(triangles)._get_vertices_and_faces()) == bits(expected)


@pytest.mark.parametrize(
    "name, value",
    [("ISCLOSE_ATOL", 0.5), ("ISCLOSE_ATOL", 0), ("ISCLOSE_RTOL", 0.1), ("ISCLOSE_RTOL", 0.9)],
)
def test_rebound_tolerances_are_read_at_each_build(monkeypatch, name, value):
    triangles = jittered_triangles(8, 60, spacing=0.4)
    before = TriangleAssembly(triangles)._get_vertices_and_faces()
    monkeypatch.setattr(geometry, name, value)
    expected = plain_meshes.scan_vertices_and_faces(triangles)
    assert bits(TriangleAssembly(triangles)._get_vertices_and_faces()) == bits(expected)
    assert name == "ISCLOSE_RTOL" and value < 0.5 or expected != before


def test_rebound_math_is_used_by_the_comparisons(monkeypatch):
    triangles = jittered_triangles(9, 20)
    calls = []

    class Math:
        @staticmethod
        def isclose(a, b, **tolerances):
            calls.append((a, b))
            return a == b

    monkeypatch.setattr(geometry, "math", Math)
    expected = plain_meshes.scan_vertices_and_faces(triangles)
    calls.clear()
    assert TriangleAssembly(triangles)._get_vertices_and_faces() == expected
    assert calls


def test_rebound_point_class_turns_equality_into_identity(monkeypatch):
    shared = Point(0.0, 0.0)
    triangles = [Triangle(shared, Point(1.0, 0.0), Point(0.0, 1.0)),
                 Triangle(shared, Point(1.0, 0.0), Point(0.0, 1.0))]
    monkeypatch.setattr(geometry, "Point", type("Point", (), {}))
    assert TriangleAssembly(triangles)._get_vertices_and_faces()[1] == [[0, 1, 2], [0, 3, 4]]


def test_negative_tolerance_raises_as_math_isclose_does(monkeypatch):
    triangles = jittered_triangles(10, 3)
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", -1.0)
    with pytest.raises(ValueError, match="tolerances must be non-negative"):
        TriangleAssembly(triangles)._get_vertices_and_faces()


def test_indexed_plain_reference_matches_the_scan():
    # the benchmark's plain-Python baseline must be the same behaviour
    triangles = jittered_triangles(11, 150)
    assert bits(plain_meshes.indexed_vertices_and_faces(triangles)) == bits(
        plain_meshes.scan_vertices_and_faces(triangles))
