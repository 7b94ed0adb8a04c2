"""Arc: construction, transformed accessors, angles, discretisation, revolve and path."""

import math

import numpy as np
import pytest

from quarnel.core import Color
from quarnel.geometry import Arc, ArcRevolve, Material, Point

PI = math.pi


def quarter(short_arc=True, **kwargs):
    return Arc((0, 0), (1, 0), (0, 1), short_arc, **kwargs)


def coordinates(point):
    return tuple(float(c) for c in point)


def test_defaults_and_stored_fields():
    arc = Arc((0, 0), (1, 0), (0, 1))
    assert arc.short_arc is True and arc.n_segments == 30
    assert arc.color == (0, 0, 0) and arc.color is Arc((1, 1), (2, 1), (1, 2)).color
    assert arc.color is Arc.__init__.__kwdefaults__["color"]
    assert Arc.__init__.__defaults__ == (True,)
    assert Arc.__init__.__kwdefaults__ == {"n_segments": 30, "color": arc.color, "identifier": None}
    assert type(arc._orig_start_point) is Point and tuple(arc._orig_start_point) == (1, 0, 0)
    assert Arc((0, 0), (1, 0), (0, 1), 1).short_arc == 1
    assert arc._identifier is None and Arc((0, 0), (1, 0), (0, 1), identifier="a")._identifier == "a"


@pytest.mark.parametrize(("points", "kwargs", "message"), [
    (((0, 0), (1, 0), (0, 1 + 1e-8)), {}, "Only circular arcs are possible. start_point and end-point should have "
                                          "the same distance to the centre."),
    (((0, 0, 1e-12), (1, 0), (0, 1)), {}, r"Arc can only be drawn in xy plane \(z=0\)"),
    (((0, 0), (1, 0, 1e-12), (0, 1)), {}, r"Arc can only be drawn in xy plane \(z=0\)"),
    (((0, 0), (1, 0), (0, 1, 1e-12)), {}, r"Arc can only be drawn in xy plane \(z=0\)"),
    (((0, 0, 1e-12), (2, 0), (0, 1)), {}, "Only circular arcs"),
    (((0, 0), (1, 0), (0, 1)), {"n_segments": 0}, "Arc argument 'n_segments' should be larger than 0"),
])
def test_constructor_errors(points, kwargs, message):
    with pytest.raises(ValueError, match=message):
        Arc(*points, **kwargs)


def test_constructor_other_errors():
    Arc((0, 0), (1, 0), (0, 1 + 1e-10))
    with pytest.raises(TypeError, match="Cannot instantiate a Point with None."):
        Arc((0, None), (1, 0), (0, 1))
    with pytest.raises(TypeError):
        Arc((0, 0), (1, 0), (0, 1), n_segments="3")
    with pytest.raises(TypeError):
        Arc((0, 0), (1, 0), (0, 1), True, 3)


def test_points_follow_the_transformation():
    arc = Arc((0, 0), (1, 0), (0, 1))
    first, second = arc.start_point, arc.start_point
    assert first is not second and type(first) is Point
    assert all(isinstance(c, float) for c in first)
    assert arc.geometries == (Point(1, 0), Point(0, 1), Point(0, 0))
    radius, length, thetas = arc.radius, arc.length, arc.theta1_theta2
    arc.translate((1, 2, 0))
    assert coordinates(arc.centre_point) == (1.0, 2.0, 0.0)
    assert coordinates(arc.end_point) == (1.0, 3.0, 0.0)
    assert (arc.radius, arc.length, arc.theta1_theta2) == (radius, length, thetas)
    arc.rotate(PI / 2, (0, 0, 1))
    assert arc.theta1 == pytest.approx(PI) and arc.theta2 == pytest.approx(PI / 2)
    assert arc.radius == pytest.approx(1) and arc.length == pytest.approx(PI / 2)


def test_scaled_radius_is_measured_to_the_start_point():
    arc = Arc((0, 0), (1, 0), (0, 1)).scale((2, 1, 1))
    assert arc.radius == 2.0


@pytest.mark.parametrize(("start", "end", "short_arc", "thetas", "angle"), [
    ((1, 0), (0, 1), True, (PI / 2, 0.0), PI / 2),
    ((1, 0), (0, 1), False, (PI / 2, 0.0), 3 * PI / 2),
    ((1, 0), (-1, 0), True, (PI, 0.0), PI),
    ((1, 0), (-1, 0), False, (PI, 0.0), PI),
    ((-1, 0), (0, 1), True, (PI / 2, PI), PI / 2),
    ((1, 0), (1, 0), True, (0.0, 0.0), 0.0),
    ((1, 0), (1, 0), False, (0.0, 0.0), 2 * PI),
])
def test_angles_and_length(start, end, short_arc, thetas, angle):
    arc = Arc((0, 0), start, end, short_arc)
    assert arc.theta1_theta2 == thetas
    assert (arc.theta1, arc.theta2) == thetas
    assert arc.angle == angle
    assert arc.length == angle * 1.0


@pytest.mark.parametrize(("arc", "expected"), [
    (quarter(True), [(1, 0, 0), (math.cos(PI / 4), math.sin(PI / 4), 0), (0, 1, 0)]),
    (quarter(False), [(1, 0, 0), (-math.cos(PI / 4), -math.sin(PI / 4), 0), (0, 1, 0)]),
    (Arc((0, 0), (1, 0), (-1, 0), True), [(1, 0, 0), (0, -1, 0), (-1, 0, 0)]),
    (Arc((0, 0), (1, 0), (-1, 0), False), [(1, 0, 0), (0, -1, 0), (-1, 0, 0)]),
    (Arc((0, 0), (-1, 0), (1, 0), True), [(-1, 0, 0), (0, -1, 0), (1, 0, 0)]),
    (Arc((0, 0), (-1, 0), (1, 0), False), [(-1, 0, 0), (0, -1, 0), (1, 0, 0)]),
    (Arc((2, 3), (3, 3), (3, 3), False), [(3, 3, 0)] * 3),
])
def test_discretize(arc, expected):
    points = arc.discretize(num=3)
    assert all(type(p) is Point for p in points)
    np.testing.assert_allclose([coordinates(p) for p in points], expected, atol=1e-12)


def test_discretize_counts_and_placement():
    arc = quarter()
    assert len(arc.discretize()) == 2 and len(arc.discretize(31)) == 31
    with pytest.raises(ValueError, match=r"^Provides at least two points \(start and end\)$"):
        arc.discretize(num=1)
    before = arc.discretize(5)
    arc.translate((5, 0, 0))
    after = arc.discretize(5)
    np.testing.assert_allclose([coordinates(p) for p in after],
                               [np.add(coordinates(p), (5, 0, 0)) for p in before], atol=1e-12)


@pytest.mark.parametrize(("arc", "fails"), [
    (Arc((0, -1), (1, 0), (-1, 0), True), True),
    (Arc((0, -1), (1, 0), (-1, 0), False), False),
    (Arc((0, 0), (0, 1), (1, 0), True), False),
])
def test_revolve_refuses_short_arcs_across_the_axis(arc, fails):
    if fails:
        with pytest.raises(ValueError, match="^Arc cannot be revolved when it intersects the y-axis$"):
            arc.revolve()
    else:
        assert type(arc.revolve()) is ArcRevolve


def test_revolve_passes_its_arguments():
    arc = Arc((2, 0), (3, 0), (2, 1))
    material = Material("m")
    revolved = arc.revolve(rotation_angle=1.5, material=material, identifier="r", extra=1)
    assert revolved.arc is arc and revolved._rotation_angle == 1.5
    assert revolved.material is material and revolved._identifier == "r"
    assert arc.revolve()._rotation_angle == 2 * PI
    with pytest.raises(TypeError):
        arc.revolve(1.0)


def test_path_is_local_and_coloured():
    arc = Arc((0, 0), (1, 0), (0, 1), n_segments=4, color=Color(255, 0, 0))
    path = arc._to_trimesh()
    arc.translate((5, 0, 0))
    moved = arc._to_trimesh()
    assert len(path.vertices) == 5
    np.testing.assert_allclose(path.vertices, moved.vertices)
    np.testing.assert_allclose(path.vertices[0], (1, 0, 0), atol=1e-12)
    np.testing.assert_allclose(path.vertices[-1], (0, 1, 0), atol=1e-12)
    assert [tuple(c) for c in path.colors] == [(255, 0, 0, 255)]
    single = Arc((0, 0), (1, 0), (0, 1), n_segments=1)._to_trimesh()
    assert len(single.vertices) == 2
    arc.color = Color(0, 0, 255)
    assert [tuple(c) for c in arc._to_trimesh().colors] == [(0, 0, 255, 255)]
