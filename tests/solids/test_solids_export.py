"""Every solid reaches a valid GLB, and its closed meshes measure what its formulas say."""

import math

import numpy as np
import pytest

import quarnel.geometry as geometry

NEIGHBOURS = ('Line', 'Polygon', 'Triangle', 'TriangleAssembly', '_current_next', 'circumference_is_clockwise',)
if not all(hasattr(geometry, name) for name in NEIGHBOURS):
    pytest.skip("needs the neighbouring classes " + ", ".join(NEIGHBOURS), allow_module_level=True)

from quarnel._vendor import trimesh
from quarnel.geometry import (Arc, ArcExtrusion, ArcRevolve, CartesianAxes, CircularExtrusion, Cone, Extrusion,
                              Group, Line, LineRevolve, Material, Point, RectangularExtrusion, Sphere, SquareBeam,
                              Torus, Vector, _GLTF, surface_cone_without_base, volume_cone)


def square():
    return [Point(0, 0), Point(0, 1), Point(1, 1), Point(1, 0), Point(0, 0)]


SOLIDS = {
    "arc": lambda: Arc((0, 0), (1, 0), (0, 1), identifier="arc"),
    "line-revolve": lambda: Line(Point(1, 0), Point(2, 3)).revolve(material=Material("steel", color=(200, 10, 10))),
    "arc-revolve": lambda: Arc((2, 0), (3, 0), (2, 1)).revolve(rotation_angle=math.pi / 3),
    "extrusion": lambda: Extrusion(square(), Line(Point(0, 0, 0), Point(1, 2, 3)), 15, identifier="e"),
    "arc-extrusion": lambda: ArcExtrusion(square(), Arc((0, 0), (10, 0), (0, 10)), n_segments=4),
    "circular": lambda: CircularExtrusion(0.5, Line(Point(0, 0, 0), Point(0, 0, 5)), shell_thickness=0.1),
    "rectangular": lambda: RectangularExtrusion(2, 1, Line(Point(0, 0, 0), Point(3, 0, 0)), 30),
    "beam": lambda: SquareBeam(1, 2, 3, identifier="beam"),
    "cone": lambda: Cone(2, 3, origin=Point(1, 1, 1), orientation=Vector(1, 1, 0)),
    "sphere": lambda: Sphere(Point(1, 2, 3), 1.5, 12, 8),
    "torus": lambda: Torus(0.5, 2, math.pi, identifier="ring"),
    "axes": lambda: CartesianAxes(Point(1, 0, 0)),
}


@pytest.mark.parametrize("name", SOLIDS)
def test_glb_validates(gltf_validator, name):
    solid = SOLIDS[name]().translate((1, 0, 0))
    report = gltf_validator(_GLTF.to_gltf(solid).getvalue())
    assert report["issues"]["numErrors"] == 0, report["issues"]["messages"]


def test_scene_of_all_solids_validates(gltf_validator):
    scene = Group([make() for make in SOLIDS.values()], identifier="all")
    report = gltf_validator(_GLTF.to_gltf(scene, *[make() for make in SOLIDS.values()]).getvalue())
    assert report["issues"]["numErrors"] == 0, report["issues"]["messages"]


def world_mesh(solid):
    """The solid's geometry with every matrix below it applied, as one mesh."""
    geometry = solid._to_trimesh()
    if isinstance(geometry, trimesh.Scene):
        return geometry.to_mesh()
    return geometry


@pytest.mark.parametrize(("radius", "segments"), [(1.5, (30, 30)), (0.2, (12, 8))])
def test_sphere_mesh_measures(radius, segments):
    sphere = Sphere(Point(0, 0, 0), radius, *segments)
    mesh = world_mesh(sphere)
    assert mesh.is_watertight
    assert mesh.volume == pytest.approx(sphere.volume(), rel=0.05)
    assert mesh.area == pytest.approx(sphere.surface_area(), rel=0.05)


def test_cone_mesh_measures():
    cone = Cone(2, 3, origin=Point(1, 2, 3), orientation=Vector(1, -1, 2))
    mesh = world_mesh(cone)
    # trimesh revolves a two-point profile into a two-sided surface
    assert mesh.area == pytest.approx(2 * (math.pi + surface_cone_without_base(1, 3)), rel=0.01)
    base, side = cone._create_cone()
    assert base.surface_area == pytest.approx(math.pi)
    assert side.inner_volume == pytest.approx(volume_cone(1, 3))
    assert side.surface_area == pytest.approx(surface_cone_without_base(1, 3))


def test_full_torus_mesh_encloses_its_volume():
    torus = Torus(0.5, 2)
    mesh = world_mesh(torus)
    assert mesh.is_watertight
    assert mesh.volume == pytest.approx(torus.inner_volume, rel=0.02)


def test_line_revolve_mesh_area():
    frustum = Line(Point(1, 1), Point(3, 2)).revolve()
    assert world_mesh(frustum).area == pytest.approx(2 * frustum.surface_area, rel=0.01)


@pytest.mark.parametrize("thickness", [None, 0.1])
def test_circular_extrusion_mesh_measures(thickness):
    body = CircularExtrusion(0.5, Line(Point(0, 0, 0), Point(1, 2, 3)), shell_thickness=thickness)
    mesh = world_mesh(body)
    inner = 0 if thickness is None else 0.25 - thickness
    assert mesh.is_watertight
    assert mesh.volume == pytest.approx(math.pi * (0.25**2 - inner**2) * body.length, rel=0.01)


def test_beam_mesh_measures():
    beam = RectangularExtrusion(2, 1, Line(Point(1, 2, 3), Point(2, 4, 7)), 20)
    mesh = world_mesh(beam)
    assert mesh.volume == pytest.approx(beam.inner_volume)
    assert mesh.area == pytest.approx(2 * beam.cross_sectional_area + 6 * beam.length)


@pytest.mark.parametrize("name", ["cone", "torus", "beam", "sphere"])
def test_patterns_of_solids_validate(gltf_validator, name):
    pattern = geometry.LinearPattern(SOLIDS[name](), (1, 0, 0), 3, 4.0)
    report = gltf_validator(_GLTF.to_gltf(pattern).getvalue())
    assert report["issues"]["numErrors"] == 0, report["issues"]["messages"]


@pytest.mark.parametrize("name", ["line-revolve", "arc-revolve", "extrusion", "cone", "torus"])
def test_mirrored_solids_get_a_new_uuid_and_keep_their_measures(name):
    solid = SOLIDS[name]()
    mirrored = geometry.mirror_object(solid, Point(0, 0, 0), Vector(1, 0, 0))
    assert mirrored is not solid and type(mirrored) is type(solid)
    assert mirrored._uuid != getattr(solid, "_uuid", None)
    assert not np.array_equal(mirrored._transformation, solid._transformation)
    for measure in ("surface_area", "inner_volume", "length"):
        try:
            expected = getattr(solid, measure)
        except (AttributeError, ValueError, NotImplementedError):
            continue
        assert getattr(mirrored, measure) == expected
