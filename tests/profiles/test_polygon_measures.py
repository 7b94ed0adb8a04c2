"""Polygon section properties and extrusion, with independent judges of the results."""

import math
import random

import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Material, Point, Polygon


def polygon(coordinates, **options):
    return Polygon([Point(*c) for c in coordinates], **options)


def rectangle(x, y, width, height):
    return [(x, y), (x + width, y), (x + width, y + height), (x, y + height)]


def star(rng, n, inner=0.3):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    return [(r * math.cos(a), r * math.sin(a)) for a, r in zip(angles, (rng.uniform(inner, 1) for _ in angles))]


I_SHAPE = [(0, 0), (10, 0), (10, 1), (6, 1), (6, 9), (10, 9), (10, 10), (0, 10), (0, 9), (4, 9), (4, 1), (0, 1)]
L_SHAPE = [(0, 0), (2, 0), (2, 1), (1, 1), (1, 2), (0, 2)]


@pytest.mark.parametrize(
    "coordinates, area, centroid, moments",
    [
        (rectangle(0, 0, 1, 1), 1.0, (0.5, 0.5), (1 / 12, 1 / 12)),
        (rectangle(0, 0, 1, 1)[::-1], 1.0, (0.5, 0.5), (1 / 12, 1 / 12)),
        (rectangle(2, -3, 4, 2), 8.0, (4.0, -2.0), (4 * 2**3 / 12, 2 * 4**3 / 12)),
        (rectangle(0, 0, 0.3, 7.5), 2.25, (0.15, 3.75), (0.3 * 7.5**3 / 12, 7.5 * 0.3**3 / 12)),
        # right triangle with legs b along x and h along y: b h^3 / 36 and h b^3 / 36
        ([(0, 0), (4, 0), (0, 3)], 6.0, (4 / 3, 1.0), (4 * 27 / 36, 3 * 64 / 36)),
        ([(0, 0), (0, 3), (4, 0)], 6.0, (4 / 3, 1.0), (4 * 27 / 36, 3 * 64 / 36)),
        # the L-shape: two unit squares... and a third; moments by the parallel-axis rule
        (L_SHAPE, 3.0, (2.5 / 3, 2.5 / 3), (0.9166666666666666, 0.9166666666666666)),
        # the I-shaped profile: flanges 10 x 1, web 2 x 8
        (I_SHAPE, 36.0, (5.0, 5.0), (2 * (10 / 12 + 10 * 4.5**2) + 2 * 8**3 / 12, 2 * 1000 / 12 + 8 * 8 / 12)),
    ],
)
def test_section_properties(coordinates, area, centroid, moments):
    shape = polygon(coordinates)
    assert shape.cross_sectional_area == pytest.approx(area, rel=1e-12)
    assert type(shape.centroid) is tuple
    assert shape.centroid == pytest.approx(centroid, rel=1e-12, abs=1e-12)
    assert type(shape.moment_of_inertia) is tuple
    assert shape.moment_of_inertia == pytest.approx(moments, rel=1e-12)


def test_measures_ignore_the_transformation():
    shape = polygon(L_SHAPE)
    before = (shape.cross_sectional_area, shape.centroid, shape.moment_of_inertia)
    shape.translate((3, 4, 5)).rotate(1.0, (0, 0, 1))
    assert (shape.cross_sectional_area, shape.centroid, shape.moment_of_inertia) == before


def test_measures_repeat_exactly():
    shape = polygon(star(random.Random(3), 30))
    assert shape.moment_of_inertia == shape.moment_of_inertia
    assert shape.centroid == shape.centroid


def test_area_is_the_builtin_sum_of_the_triangle_areas():
    shape = polygon(star(random.Random(4), 25))
    assert shape.cross_sectional_area == sum(t.area() for t in shape._triangles())


def test_measures_reflect_later_changes_of_the_points():
    shape = polygon(rectangle(0, 0, 1, 1))
    shape.points = [Point(*c) for c in rectangle(0, 0, 2, 2)]
    assert shape.cross_sectional_area == 4.0


# ---- extrusion: a call of the module's Extrusion ----


class ExtrusionRecorder:
    def __init__(self):
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return "extrusion"


@pytest.fixture
def extrusion(monkeypatch):
    recorder = ExtrusionRecorder()
    monkeypatch.setattr(geometry, "Extrusion", recorder)
    return recorder


@pytest.mark.parametrize(
    "coordinates", [rectangle(0, 0, 1, 1), [(0, 0), (0, 1), (1, 1), (1, 0)]], ids=["counter-clockwise", "clockwise"]
)
def test_extrude_passes_a_closed_clockwise_profile(extrusion, coordinates):
    shape = polygon(coordinates)
    before = list(shape.points)
    assert shape.extrude("line") == "extrusion"
    ((profile, line, rotation), keywords), = extrusion.calls
    assert [tuple(p) for p in profile] == [(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0), (0, 0, 0)]
    assert profile[0] is profile[-1]
    assert all(p is not q for p in profile for q in before)
    assert line == "line" and rotation == 0 and keywords == {"material": None, "identifier": None}
    assert shape.points == before and all(a is b for a, b in zip(shape.points, before))


def test_extrude_passes_its_own_arguments_not_the_polygons(extrusion):
    own = Material("own")
    given = Material("given")
    shape = polygon(rectangle(0, 0, 1, 1), material=own, identifier="p", surface_orientation=True)
    shape.extrude("line", profile_rotation=30.0, material=given, identifier="x")
    shape.extrude(line="other")
    (args, keywords), (other_args, other_keywords) = extrusion.calls
    assert args[1:] == ("line", 30.0) and keywords == {"material": given, "identifier": "x"}
    assert other_args[1:] == ("other", 0) and other_keywords == {"material": None, "identifier": None}


def test_extrude_flattens_the_profile(extrusion):
    shape = polygon([(0, 0, 0), (2, 0, 0), (0, 2, 0)])
    shape.points[1] = Point(2, 0, 0.0)
    shape.extrude("line")
    (profile, _, _), _ = extrusion.calls[0]
    assert all(p.z == 0 for p in profile)


def test_extrude_of_a_lifted_polygon_raises():
    with pytest.raises(ValueError, match="^Points should line in x,y-plane$"):
        polygon([(0, 0, 1), (1, 0, 1), (0, 1, 1)]).extrude("line")


# ---- independent judges ----


def random_shapes():
    rng = random.Random(11)
    shapes = [star(rng, n) for n in (5, 12, 40, 80)]
    shapes += [star(rng, 30, inner=0.95) for _ in range(2)]  # nearly convex
    shapes += [[(x * 10 + 3, y * 10 - 7) for x, y in star(rng, 25)] for _ in range(2)]
    shapes.append(I_SHAPE)
    return shapes


@pytest.mark.parametrize("coordinates", random_shapes())
def test_area_centroid_and_cover_against_shapely(coordinates):
    shapely = pytest.importorskip("shapely", reason="shapely judges the measures")
    from shapely.geometry import Polygon as ShapelyPolygon

    reference = ShapelyPolygon(coordinates)
    shape = polygon(coordinates)
    assert shape.cross_sectional_area == pytest.approx(reference.area, rel=1e-9)
    assert shape.centroid == pytest.approx((reference.centroid.x, reference.centroid.y), rel=1e-9, abs=1e-9)
    grown = reference.buffer(1e-9)
    total = 0.0
    for triangle in shape._triangles():
        corners = [(p.x, p.y) for p in triangle.profile]
        part = ShapelyPolygon(corners)
        total += part.area
        assert grown.covers(part)
    assert total == pytest.approx(reference.area, rel=1e-9)
    assert shapely.union_all([ShapelyPolygon([(p.x, p.y) for p in t.profile]) for t in shape._triangles()]).area == (
        pytest.approx(reference.area, rel=1e-9)
    )


@pytest.mark.parametrize("coordinates", random_shapes())
def test_area_against_earcut(coordinates):
    earcut = pytest.importorskip("mapbox_earcut", reason="earcut judges the triangulated area")
    import numpy as np

    vertices = np.array(coordinates, dtype=float)
    indices = earcut.triangulate_float64(vertices, np.array([len(coordinates)], dtype=np.uint32)).reshape(-1, 3)
    a, b, c = vertices[indices[:, 0]], vertices[indices[:, 1]], vertices[indices[:, 2]]
    u, v = b - a, c - a
    area = float(np.sum(np.abs(u[:, 0] * v[:, 1] - u[:, 1] * v[:, 0])) / 2)
    shape = polygon(coordinates)
    assert len(shape._triangles()) == len(indices) == len(coordinates) - 2
    assert shape.cross_sectional_area == pytest.approx(area, rel=1e-9)
