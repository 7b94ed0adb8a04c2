"""Triangle: corners, area, centroid, moments of inertia and representation."""

import inspect
import itertools
import math

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Point, Triangle


def triangle(*corners):
    return Triangle(*(Point(*c) for c in corners))


def test_fields_keep_the_corners_and_their_coordinates_unchanged():
    p1, p2, p3 = Point(0, 0, 0), Point(4, 0.5, 0), Point(0, 3, 1)
    t = Triangle(p1, p2, p3)
    assert t.profile[0] is p1 and t.profile[1] is p2 and t.profile[2] is p3
    assert t.vertices == [[0, 0, 0], [4, 0.5, 0], [0, 3, 1]]
    assert type(t.vertices[0][0]) is int


def test_corner_attributes_are_read_in_order():
    reads = []

    class Corner:
        def __getattr__(self, name):
            reads.append((id(self), name))
            return 1.0

    corners = [Corner(), Corner(), Corner()]
    Triangle(*corners)
    assert reads == [(id(c), n) for c in corners for n in "xyz"]


def test_corner_without_coordinates_fails():
    with pytest.raises(AttributeError):
        Triangle(Point(0, 0), Point(1, 0), object())


@pytest.mark.parametrize(
    "corners, area, centroid",
    [
        (((0, 0, 0), (4, 0, 0), (0, 3, 0)), 6.0, (4 / 3, 1.0, 0.0)),
        (((0, 0, 0), (1, 1, 0), (2, 2, 0)), 0.0, (1.0, 1.0, 0.0)),
        (((0, 0, 0), (1, 0, 0), (0.5, 0, 1)), 0.5, (0.5, 0.0, 1 / 3)),
    ],
)
def test_area_and_centroid(corners, area, centroid):
    for order in itertools.permutations(corners):
        t = triangle(*order)
        assert t.area() == pytest.approx(area)
        assert type(t.area()) is float
        assert t.centroid == pytest.approx(centroid)
        assert all(type(c) is float for c in t.centroid)


def test_area_follows_a_new_profile_while_centroid_keeps_the_old_vertices():
    t = triangle((0, 0, 0), (4, 0, 0), (0, 3, 0))
    t.profile = [Point(0, 0), Point(1, 0), Point(0, 1)]
    assert t.area() == 0.5
    assert t.centroid == pytest.approx((4 / 3, 1.0, 0.0))


@pytest.mark.parametrize(
    "corners, expected",
    [
        (((0, 0, 0), (4, 0, 0), (0, 3, 0)), (3.0, 16 / 3)),
        (((0, 0, 0), (4, 0, 0), (1, 3, 0)), (3.0, 13 / 3)),
        (((0, 0, 0), (0, 4, 0), (3, 0, 0)), (16 / 3, 3.0)),
        # any height above the x-y plane: the projection counts
        (((0, 0, 5), (4, 0, -1), (1, 3, 2)), (3.0, 13 / 3)),
        # seen edge-on from above: no area in the plane, no moments
        (((0, 0, 0), (1, 0, 0), (0.5, 0, 1)), (0.0, 0.0)),
        (((1, 1, 0), (1, 1, 0), (3, 2, 0)), (0.0, 0.0)),
    ],
)
def test_moment_of_inertia_is_the_centroidal_second_moment_of_the_projection(corners, expected):
    for order in itertools.permutations(corners):
        inertia = triangle(*order).moment_of_inertia
        assert type(inertia) is tuple and len(inertia) == 2
        assert all(type(value) is np.float64 for value in inertia)
        assert inertia == pytest.approx(expected, abs=1e-12)


def test_moment_of_inertia_matches_the_integral_on_random_triangles():
    rng = np.random.default_rng(7)
    for corners in rng.uniform(-10, 10, size=(50, 3, 3)):
        inertia = triangle(*corners.tolist()).moment_of_inertia
        # second moments of the projected triangle by exact quadrature
        (x1, y1), (x2, y2), (x3, y3) = corners[:, :2]
        area = abs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) / 2
        cy, cx = (y1 + y2 + y3) / 3, (x1 + x2 + x3) / 3
        mid = [((y1 + y2) / 2, (x1 + x2) / 2), ((y2 + y3) / 2, (x2 + x3) / 2), ((y3 + y1) / 2, (x3 + x1) / 2)]
        ix = area / 3 * sum((y - cy) ** 2 for y, _ in mid)
        iy = area / 3 * sum((x - cx) ** 2 for _, x in mid)
        assert inertia == pytest.approx((ix, iy), rel=1e-9, abs=1e-9)


def test_repr():
    t = triangle((0, 0), (1, 0), (0, 1))
    assert repr(t) == (
        "<Triangle (Point(0.000e+00, 0.000e+00, 0.000e+00), Point(1.000e+00, 0.000e+00, 0.000e+00), "
        "Point(0.000e+00, 1.000e+00, 0.000e+00))>"
    )


@pytest.mark.parametrize(
    "profile, message",
    [
        ([Point(0, 0)] * 4, "too many values to unpack (expected 3)"),
        ([Point(0, 0)] * 2, "need more than 2 values to unpack"),
        ([Point(0, 0)], "need more than 1 value to unpack"),
    ],
)
def test_repr_of_a_profile_of_another_length(profile, message):
    t = triangle((0, 0), (1, 0), (0, 1))
    t.profile = profile
    with pytest.raises(ValueError, match=f"^{message.replace('(', '[(]').replace(')', '[)]')}$"):
        repr(t)


def test_identity_equality_and_no_scene_object():
    a = triangle((0, 0), (1, 0), (0, 1))
    b = triangle((0, 0), (1, 0), (0, 1))
    assert a != b and a == a
    assert Triangle.__bases__ == (object,)
    assert not hasattr(a, "_to_trimesh")


def test_definition():
    assert Triangle.__doc__ == " Creates a Triangle object from 3D vertices. "
    assert "Triangle" in geometry.__all__
    assert str(inspect.signature(Triangle.__init__)) == "(self, point1: 'Point', point2: 'Point', point3: 'Point')"
    assert Triangle.area.__annotations__ == {"return": "float"}
    assert Triangle.centroid.fget.__annotations__ == {"return": "Tuple[float, float, float]"}
    assert Triangle.moment_of_inertia.fget.__annotations__ == {"return": "Tuple[float, float]"}
    assert Triangle.area.__doc__ == " Returns the area of the triangle. "
    assert Triangle.centroid.__doc__ == " Returns the centroid (X, Y, Z) of the triangle. "
    assert Triangle.moment_of_inertia.__doc__ == " Returns the moment of inertia (Ix, Iy) (only in x-y plane). "
    assert list(vars(Triangle)).index("area") < list(vars(Triangle)).index("centroid")
    with pytest.raises(AttributeError):
        triangle((0, 0), (1, 0), (0, 1)).centroid = (0, 0, 0)
    with pytest.raises(TypeError):
        Triangle(Point(0, 0), Point(1, 0))


def area_cases():
    rng = np.random.default_rng(3)
    cases = [rng.uniform(-100, 100, size=(3, 3)).tolist() for _ in range(200)]
    cases += [[[*p, 0.0] for p in rng.uniform(-5, 5, size=(3, 2)).tolist()] for _ in range(100)]  # planar
    cases += [(np.array(c) * scale).tolist() for c in cases[:40] for scale in (1e-160, 1e-75, 1e74, 1e160)]
    cases += [[[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [-0.0, 1.0, 0.0]], [[1.0, 1.0, 1.0]] * 3,
              [[math.inf, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]], [[math.nan, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]],
              [[1, 2, 3], [4.0, 5, 6], [7, 8.5, 9]]]
    return cases


def test_area_of_float_points_is_bit_identical_to_the_vector_arithmetic():
    import plain_meshes
    for corners in area_cases():
        points = [Point(*c) for c in corners]
        native, plain = Triangle(*points).area(), plain_meshes.Triangle(*points).area()
        assert np.float64(native).tobytes() == np.float64(plain).tobytes(), corners


def test_area_follows_rebound_vector_and_point_classes(monkeypatch):
    t = triangle((0.0, 0.0, 0.0), (4.0, 0.0, 0.0), (0.0, 3.0, 0.0))
    assert t.area() == 6.0

    class Doubled(geometry.Vector):
        @property
        def magnitude(self):
            return 2 * super().magnitude

    monkeypatch.setattr(geometry, "Vector", Doubled)
    assert t.area() == 12.0
    monkeypatch.undo()

    class Offset(Point):
        def vector_to(self, point):
            return super().vector_to(point) + geometry.Vector(0.0, 0.0, 1.0)

    assert Triangle(Offset(0.0, 0.0), Point(4.0, 0.0), Point(0.0, 3.0)).area() != 6.0


def test_centroid_and_moments_are_bit_identical_to_the_plain_arithmetic():
    import plain_meshes
    for corners in area_cases():
        points = [Point(*c) for c in corners]
        native, plain = Triangle(*points), plain_meshes.Triangle(*points)
        assert np.array(native.centroid).tobytes() == np.array(plain.centroid).tobytes(), corners
        assert [type(c) for c in native.centroid] == [type(c) for c in plain.centroid]
        assert np.array(native.moment_of_inertia).tobytes() == np.array(plain.moment_of_inertia).tobytes(), corners
