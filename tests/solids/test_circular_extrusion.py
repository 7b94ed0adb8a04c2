"""Circular extrusions (cylinders and tubes along a line) and coordinate axes."""

import math

import numpy as np
import pytest

import quarnel.geometry as geometry

NEIGHBOURS = ('Line',)
if not all(hasattr(geometry, name) for name in NEIGHBOURS):
    pytest.skip("needs the neighbouring classes " + ", ".join(NEIGHBOURS), allow_module_level=True)

from quarnel.geometry import CartesianAxes, CircularExtrusion, Line, Material, Point


def apply(matrix, point):
    return (matrix @ np.array([*point, 1.0]))[:3]


def make(diameter=0.5, start=(0, 0, 0), end=(0, 0, 5), **kwargs):
    return CircularExtrusion(diameter, Line(Point(*start), Point(*end)), **kwargs)


def test_fields_and_members():
    line = Line(Point(0, 0, 0), Point(0, 0, 5))
    material = Material("m")
    body = CircularExtrusion(3, line, shell_thickness=1, material=material, identifier="pile")
    assert body.line is line and body.length == 5.0 and body.diameter == 3 and body.radius == 1.5
    assert body.shell_thickness == 1 and body.material is material and body._identifier == "pile"
    assert CircularExtrusion(4, line).radius == 2.0 and CircularExtrusion(4, line).shell_thickness is None
    assert CircularExtrusion(2, line, shell_thickness=0.1).cross_sectional_area == math.pi
    assert CircularExtrusion(2, line, material=0).material is not CircularExtrusion(2, line).material
    with pytest.raises(TypeError):
        CircularExtrusion(2, line, 0.1)


@pytest.mark.parametrize(("diameter", "thickness", "message"), [
    (2, -0.1, "^'shell_thickness' of CircularExtrusion cannot be smaller than 0$"),
    (-8, -5, "^'shell_thickness' of CircularExtrusion cannot be smaller than 0$"),
    (5, 3, r"^'shell_thickness' of CircularExtrusion cannot be larger than its radius \(3/2.5\)$"),
    (4, 2.5, r"^'shell_thickness' of CircularExtrusion cannot be larger than its radius \(2.5/2.0\)$"),
])
def test_shell_thickness_limits(diameter, thickness, message):
    with pytest.raises(ValueError, match=message):
        make(diameter, shell_thickness=thickness)
    make(diameter=4, shell_thickness=0)
    make(diameter=4, shell_thickness=2)


@pytest.mark.parametrize(("start", "end"), [((0, 0, 0), (0, 0, 5)), ((1, 2, 3), (1, 6, 3)), ((1, 2, 3), (1, -6, 3)),
                                            ((0, 0, 0), (3, 0, 0)), ((1, -2, 0.5), (-2, 4, 7)),
                                            ((0, 0, 0), (-1, -1, -1))])
def test_placement_maps_the_local_axis_onto_the_line(start, end):
    body = make(start=start, end=end)
    half = body.length / 2
    np.testing.assert_allclose(apply(body._transformation, (0, -half, 0)), start, atol=1e-12)
    np.testing.assert_allclose(apply(body._transformation, (0, half, 0)), end, atol=1e-12)
    np.testing.assert_allclose(body._transformation[:3, 3], np.add(start, end) / 2, atol=1e-12)


def test_placement_cases():
    np.testing.assert_allclose(make()._transformation[:3, :3], [[1, 0, 0], [0, 0, -1], [0, 1, 0]], atol=1e-15)
    np.testing.assert_allclose(make(start=(1, 2, 3), end=(1, 6, 3))._transformation[:3, :3], np.identity(3),
                               atol=1e-15)
    body = make()
    assert body._generate_transformation_matrix() is None
    placed = body._transformation
    body.translate((4, 0, 0))
    body._generate_transformation_matrix()
    np.testing.assert_array_equal(body._transformation, placed)
    body.line.translate((0, 1, 0))
    assert body._transformation[1, 3] == 0
    body._generate_transformation_matrix()
    assert body._transformation[1, 3] == 1


@pytest.mark.parametrize(("thickness", "inner"), [(None, 0.0), (0.1, 0.15), (0, 0.25), (0.25, 0.0)])
def test_tube_mesh(thickness, inner):
    body = make(0.5, shell_thickness=thickness, material=Material("m"), start=(1, 1, 1), end=(4, 5, 1))
    mesh = body._to_trimesh()
    radii = np.hypot(mesh.vertices[:, 0], mesh.vertices[:, 2])
    assert radii.max() == pytest.approx(0.25)
    assert radii.min() == pytest.approx(inner, abs=1e-12)
    assert mesh.vertices[:, 1].min() == pytest.approx(-2.5) and mesh.vertices[:, 1].max() == pytest.approx(2.5)
    assert mesh.visual.material.name == "m" and len(mesh.visual.uv) == len(mesh.vertices)
    body.material = Material("n")
    assert body._to_trimesh().visual.material.name == "n"


def test_axes():
    axes = CartesianAxes()
    x, y, z = axes.children
    assert all(type(axis) is CircularExtrusion for axis in (x, y, z))
    assert [tuple(axis.line.end_point) for axis in (x, y, z)] == [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
    assert [axis.material.color for axis in (x, y, z)] == [(255, 0, 0), (0, 255, 0), (0, 0, 255)]
    assert all(axis.material.name == "line" and axis.diameter == 0.05 and axis.shell_thickness is None
               and axis._identifier is None for axis in (x, y, z))
    assert axes._identifier is None
    origin = CartesianAxes.__init__.__defaults__[0]
    assert CartesianAxes.__init__.__defaults__ == (origin, 1, 0.05) and origin is CartesianAxes.__init__.__defaults__[0]
    assert tuple(origin) == (0, 0, 0) and x.line._orig_start_point == origin
    assert CartesianAxes.__init__.__kwdefaults__ is None
    other = CartesianAxes()
    assert other.children[0] is not x and other.children[0].material is not x.material


def test_axes_arguments():
    axes = CartesianAxes(Point(1, 2, 3), axis_length=2)
    np.testing.assert_allclose(axes.children[0]._transformation[:3, 3], (2, 2, 3))
    negative = CartesianAxes(axis_length=-1)
    assert tuple(negative.children[2].line.end_point) == (0, 0, -1)
    with pytest.raises(ValueError, match="^Start and end point may not coincide$"):
        CartesianAxes(axis_length=0)
    with pytest.raises(TypeError):
        CartesianAxes(identifier=None)
