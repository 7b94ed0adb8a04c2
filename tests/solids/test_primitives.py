"""Cones, spheres and tori."""

import math

import numpy as np
import pytest

import quarnel.geometry as geometry

NEIGHBOURS = ('Line', '_current_next',)
if not all(hasattr(geometry, name) for name in NEIGHBOURS):
    pytest.skip("needs the neighbouring classes " + ", ".join(NEIGHBOURS), allow_module_level=True)

from quarnel.geometry import (ArcRevolve, Cone, Line, LineRevolve, Material, Point, Sphere, Torus, Vector,
                              translation_matrix)

PI = math.pi


def apply(matrix, point):
    return (matrix @ np.array([*point, 1.0]))[:3]


def tip_and_base_centre(cone):
    base, side = cone._create_cone()
    h = cone._height
    return apply(side._transformation, (0, h, 0)), apply(base._transformation, (0, 0, 0))


@pytest.mark.parametrize(("kwargs", "tip", "base"), [
    ({}, (0, 0, 3), (0, 0, 0)),
    ({"orientation": Vector(0, 1, 0)}, (0, 3, 0), (0, 0, 0)),
    ({"orientation": Vector(0, -2, 0)}, (0, -3, 0), (0, 0, 0)),
    ({"orientation": Vector(1, 0, 0)}, (3, 0, 0), (0, 0, 0)),
    ({"origin": Point(1, 2, 3)}, (1, 2, 6), (1, 2, 3)),
    ({"origin": (1, 2, 3), "orientation": Vector(0, 0, -5)}, (1, 2, 0), (1, 2, 3)),
])
def test_cone_placement(kwargs, tip, base):
    cone = Cone(2, 3, **kwargs)
    found_tip, found_base = tip_and_base_centre(cone)
    np.testing.assert_allclose(found_tip, tip, atol=1e-12)
    np.testing.assert_allclose(found_base, base, atol=1e-12)
    np.testing.assert_array_equal(cone._transformation, np.identity(4))


def test_cone_fields_and_parts():
    cone = Cone(2, 3)
    assert (cone._diameter, cone._height) == (2, 3)
    assert tuple(cone._origin) == (0, 0, 0) and tuple(cone._orientation) == (0, 0, 1)
    assert cone.material.name == "default-material" and cone.material is not Cone(2, 3).material
    origin, orientation = Point(1, 1, 1), Vector(0, 0, 0)
    odd = Cone(2, 3, origin=origin, orientation=orientation)
    assert odd._origin is origin and odd._orientation is orientation
    first, second = cone._create_cone(), cone._create_cone()
    assert all(type(part) is LineRevolve for part in first)
    assert first[0] is not second[0] and first[0].uuid != second[0].uuid
    assert all(part.material is cone.material for part in first + second)
    base, side = first
    assert base.surface_area == pytest.approx(PI) and side.surface_area == pytest.approx(PI * math.sqrt(10))
    assert side.inner_volume == pytest.approx(PI * 3 / 3)
    np.testing.assert_array_equal(base.line._transformation, np.identity(4))
    with pytest.raises(ValueError, match="^Horizontal"):
        base.inner_volume


@pytest.mark.parametrize(("diameter", "height", "message"), [
    (0, 1, "Cone diameter should be larger than 0"), (-1, 1, "Cone diameter should be larger than 0"),
    (1, 0, "Cone height should be larger than 0"), (0, 0, "Cone diameter should be larger than 0"),
])
def test_cone_refuses_sizes(diameter, height, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        Cone(diameter, height)


def test_cone_errors_at_export():
    with pytest.raises(TypeError):
        Cone(None, 1)
    with pytest.raises(TypeError):
        Cone(1, 2, None)
    cone = Cone(2, 3, orientation=Vector(0, 0, 0))
    with pytest.raises(ValueError, match="^Null vector can't be normalized$"):
        cone._to_trimesh()


def test_cone_from_line():
    line = Line(Point(0, 0, 0), Point(0, 0, 5))
    material = Material("m")
    cone = Cone.from_line(2, line, material=material, identifier="c")
    assert cone._height == 5.0 and tuple(cone._origin) == (0, 0, 0) and tuple(cone._orientation) == (0, 0, 1)
    assert cone.material is material and cone._identifier == "c"
    line.translate((1, 0, 0))
    moved = Cone.from_line(2, line)
    assert tuple(moved._origin) == (1, 0, 0) and moved._identifier is None
    assert tuple(cone._origin) == (0, 0, 0)

    class Sub(Cone):
        pass

    assert type(Sub.from_line(1, line)) is Sub
    for diameter in (0, -1):
        with pytest.raises(ValueError, match="^Cone diameter should be larger than 0$"):
            Cone.from_line(diameter, line)


def test_cone_sub_scene():
    cone = Cone(2, 3, material=Material("m"))
    scene = cone._to_trimesh()
    other = cone._to_trimesh()
    assert scene.graph.base_frame != other.graph.base_frame
    assert len(scene.geometry) == 2
    children = scene.graph.transforms.children[scene.graph.base_frame]
    assert len(children) == 2
    cone.translate((1, 0, 0))
    again = cone._to_trimesh()
    matrices = [again.graph[name][0] for name in again.graph.transforms.children[again.graph.base_frame]]
    base, side = cone._create_cone()
    np.testing.assert_allclose(sorted(m.tolist() for m in matrices),
                               sorted([base._transformation.tolist(), side._transformation.tolist()]))


def test_sphere_fields_and_measures():
    centre = Point(1, 2, 3)
    sphere = Sphere(centre, 2)
    assert sphere.centre_point is centre and sphere.radius == 2
    assert (sphere.width_segments, sphere.height_segments) == (30, 30)
    np.testing.assert_array_equal(sphere._transformation, translation_matrix((1, 2, 3)))
    assert sphere.diameter() == 4 and type(sphere.diameter()) is int
    assert Sphere(centre, 1.5).diameter() == 3.0
    assert sphere.volume() == 33.510321638291124 and Sphere(centre, 1).volume() == 4.1887902047863905
    one = Sphere(centre, 1)
    assert one.circumference() == 2 * PI and one.surface_area() == 4 * PI
    assert callable(one.circumference)
    assert Sphere.__init__.__defaults__ == (30, 30, None)
    material = Material("m")
    assert Sphere(centre, 1, 8, 6, material).material is material
    assert Sphere(centre, 1).material is not Sphere(centre, 1).material
    with pytest.raises(TypeError):
        Sphere(centre, 1, 8, 6, material, "id")


def test_sphere_follows_its_fields():
    sphere = Sphere((0, 0, 0), 1, 8, 6, Material("m"))
    sphere.translate(Vector(1, 0, 0))
    assert tuple(sphere.centre_point) == (0, 0, 0)
    sphere.radius = 3
    assert sphere.surface_area() == 36 * PI
    mesh = sphere._to_trimesh()
    np.testing.assert_allclose(np.linalg.norm(mesh.vertices, axis=1), 3)
    assert mesh.visual.material.name == "m" and len(mesh.visual.uv) == len(mesh.vertices)


def test_torus_fields_and_parts():
    material = Material("m")
    torus = Torus(1, 5, material=material, identifier="t")
    assert torus._rotation_angle == 6.283185307179586 and torus.material is material
    first, second = torus._children
    assert type(first) is ArcRevolve and type(second) is ArcRevolve
    assert first.arc.short_arc is False and second.arc.short_arc is True
    assert all(part.material is material and part._rotation_angle == 2 * PI for part in (first, second))
    assert all(part._identifier is None for part in (first, second)) and torus._identifier == "t"
    assert tuple(first.arc.start_point) == (5, -1, 0) and tuple(first.arc.end_point) == (6, 0, 0)
    assert Torus.__init__.__defaults__ == (2 * PI,)
    assert Torus.__init__.__kwdefaults__ == {"material": None, "identifier": None}
    assert Torus(1, 5).material.name == "default-material"
    assert Torus(1, 5, material=0).material is not Torus(1, 5).material


@pytest.mark.parametrize(("args", "volume"), [((1, 3), 2 * PI**2 * 3), ((1, 3, PI), PI**2 * 3),
                                               ((1, -3), -2 * PI**2 * 3)])
def test_torus_volume(args, volume):
    assert Torus(*args).inner_volume == pytest.approx(volume)


def test_torus_odd_cases():
    unset = Torus(1, 3, None)
    assert unset._rotation_angle is None
    assert all(part._rotation_angle == 2 * PI for part in unset._children)
    with pytest.raises(TypeError):
        unset.inner_volume
    with pytest.raises(ValueError, match="^Arc cannot be revolved when it intersects the y-axis$"):
        Torus(1, -0.5)


def test_torus_hides_children_and_sets_material():
    class Ring(Torus):
        pass

    torus = Ring(1, 3)
    with pytest.raises(AttributeError, match="^'Ring' has no attribute 'children'$"):
        torus.children
    assert not hasattr(torus, "children")
    material = Material("m")
    torus.material = material
    assert torus.material is material and all(part.material is material for part in torus._children)
    torus.material = None
    assert torus.material is None and all(part.material is None for part in torus._children)


def test_torus_sub_scene():
    torus = Torus(1, 3)
    scene = torus._to_trimesh()
    assert len(scene.geometry) == 2
    children = scene.graph.transforms.children[scene.graph.base_frame]
    assert len(children) == 2
    for name in children:
        np.testing.assert_array_equal(scene.graph[name][0], np.identity(4))
        assert "default-identifier" not in scene.graph.transforms.edge_data[(scene.graph.base_frame, name)].get(
            "metadata", {})
