"""Extrusions along a line and an arc, rectangular extrusions, beams and Polygon.extrude."""

import logging
import math

import numpy as np
import pytest

import quarnel.geometry as geometry

NEIGHBOURS = ('Line', 'Polygon', 'Triangle', 'TriangleAssembly', '_current_next', 'circumference_is_clockwise',)
if not all(hasattr(geometry, name) for name in NEIGHBOURS):
    pytest.skip("needs the neighbouring classes " + ", ".join(NEIGHBOURS), allow_module_level=True)

from quarnel.geometry import (Arc, ArcExtrusion, Extrusion, Line, Material, Point, Polygon, RectangularExtrusion,
                              SquareBeam, TriangleAssembly)

OPEN_WARNING = "An Extrusion is made with non-matching start and end-point. This is not supported."
CCW_WARNING = "An Extrusion is made with a counter-clockwise circumference. This is not supported."


def square():
    return [Point(0, 0), Point(0, 1), Point(1, 1), Point(1, 0), Point(0, 0)]


def line(start=(0, 0, 0), end=(0, 0, 1)):
    return Line(Point(*start), Point(*end))


def apply(matrix, point):
    return (matrix @ np.array([*point, 1.0]))[:3]


def warnings_of(caplog):
    return [record.getMessage() for record in caplog.records if record.name == "quarnel"]


def test_unit_square_along_z(caplog):
    caplog.set_level(logging.WARNING)
    profile, path = square(), line()
    body = Extrusion(profile, path)
    assert warnings_of(caplog) == []
    bottom, sides, top = body._children
    assert type(bottom) is Polygon and type(sides) is TriangleAssembly and type(top) is Polygon
    assert bottom.points == profile[:-1][::-1] and top.points == profile[:-1]
    assert len(sides._triangles) == 8
    np.testing.assert_allclose(top._transformation[:3, 3], (0, 0, 1))
    np.testing.assert_array_equal(bottom._transformation, np.identity(4))
    np.testing.assert_allclose(body._transformation, np.identity(4), atol=1e-15)
    assert body.profile is profile and body.line is path and body.geometries is path and body.length == 1.0
    assert body.transformation is body._transformation
    # the first side faces point away from the interior (-x for the edge along y at x = 0)
    first = sides._triangles[0]
    a, b, c = (np.array(tuple(p), dtype=float) for p in first.profile)
    normal = np.cross(b - a, c - a)
    assert normal[0] < 0 and normal[1] == 0 and normal[2] == 0


def test_placement_with_profile_rotation():
    body = Extrusion(square(), line((1, 2, 3), (1, 2, 5)), 90)
    np.testing.assert_allclose(body._transformation[:3, 0], (0, 1, 0), atol=1e-15)
    np.testing.assert_allclose(body._transformation[:3, 1], (-1, 0, 0), atol=1e-15)
    np.testing.assert_allclose(body._transformation[:3, 3], (1, 2, 3))
    np.testing.assert_allclose(body._children[2]._transformation[:3, 3], (0, 0, 2))


S3, S2, S6 = math.sqrt(3), math.sqrt(2), math.sqrt(6)


@pytest.mark.parametrize(("end", "rotation", "z_axis", "x_axis", "y_axis"), [
    ((0, 0, 1), 0, (0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ((0, 0, -1), 0, (0, 0, -1), (-1, 0, 0), (0, 1, 0)),
    ((1, 0, 0), 0, (1, 0, 0), (0, 0, -1), (0, 1, 0)),
    ((0, 1, 0), 0, (0, 1, 0), (1, 0, 0), (0, 0, -1)),
    ((0, -1, 0), 0, (0, -1, 0), (1, 0, 0), (0, 0, 1)),
    ((0, 0, 1), 90, (0, 0, 1), (0, 1, 0), (-1, 0, 0)),
    ((1, 1, 1), 0, (1 / S3, 1 / S3, 1 / S3), (1 / S2, 0, -1 / S2), (-1 / S6, 2 / S6, -1 / S6)),
])
def test_local_axes_follow_the_line(end, rotation, z_axis, x_axis, y_axis):
    rotation_part = Extrusion(square(), line((0, 0, 0), end), rotation)._transformation[:3, :3]
    np.testing.assert_allclose(rotation_part[:, 2], z_axis, atol=1e-12)
    np.testing.assert_allclose(rotation_part[:, 0], x_axis, atol=1e-12)
    np.testing.assert_allclose(rotation_part[:, 1], y_axis, atol=1e-12)


@pytest.mark.parametrize(("profile", "expected", "triangles"), [
    ([Point(0, 0), Point(0, 1), Point(1, 1), Point(1, 0)], [OPEN_WARNING], 6),
    ([Point(0, 0), Point(1, 0), Point(1, 1), Point(0, 1), Point(0, 0)], [CCW_WARNING], 8),
    ([Point(0, 0), Point(0, 1), Point(1, 0), Point(0, 0)], [], 6),
])
def test_orientation_warnings(caplog, profile, expected, triangles):
    caplog.set_level(logging.WARNING)
    body = Extrusion(profile, line())
    assert warnings_of(caplog) == expected
    assert len(body._children[1]._triangles) == triangles
    assert len(body._children[0].points) == len(profile) - 1


@pytest.mark.parametrize(("profile", "error", "message"), [
    ([], IndexError, None),
    ([Point(0, 0), Point(0, 1, 1), Point(1, 1), Point(0, 0)], ValueError, "^Points should line in x,y-plane$"),
    ([Point(0, 0), Point(1, 1), Point(2, 2), Point(0, 0)], ValueError, None),
])
def test_profile_errors(profile, error, message):
    with pytest.raises(error, match=message):
        Extrusion(profile, line())


def test_material_is_shared_and_set():
    body = Extrusion(square(), line(), identifier="e")
    material = body.material
    assert material.name == "default-material" and all(child.material is material for child in body._children)
    assert body._identifier == "e" and all(child._identifier is None for child in body._children)
    given = Material("m")
    body.material = given
    assert body.material is given and all(child.material is given for child in body._children)
    extra = Polygon([Point(0, 0), Point(1, 0), Point(0, 1)])
    body.add(extra)
    body.material = None
    assert extra.material is None and body.material is None
    assert Extrusion(square(), line(), material=given).material is given


@pytest.mark.parametrize("cls", [Extrusion, RectangularExtrusion, SquareBeam])
def test_children_are_hidden(cls):
    args = {Extrusion: (square(), line()), RectangularExtrusion: (1, 2, line()), SquareBeam: (1, 2, 3)}[cls]
    body = cls(*args)
    with pytest.raises(AttributeError, match=f"^'{cls.__name__}' has no attribute 'children'$"):
        body.children
    assert len(body._children) == 3


def test_members_are_live_or_fixed():
    path = line()
    body = Extrusion(square(), path)
    first_uuid = body.uuid
    assert isinstance(first_uuid, str) and len(first_uuid) == 36 and body.uuid == first_uuid
    assert Extrusion(square(), path).uuid != first_uuid
    matrix = body.transformation
    body.translate((1, 0, 0))
    assert body.transformation is not matrix and matrix[0, 3] == 0
    path.translate((0, 0, 1))
    assert body.length == 1.0
    path.scale((1, 1, 3))
    assert body.length == pytest.approx(3.0)
    np.testing.assert_allclose(body._children[2]._transformation[:3, 3], (0, 0, 1))
    again = body._create_visualisation_elements()
    assert type(again) is tuple and again[0] is not body._children[0]
    assert body._generate_transformation_matrix() is not body._transformation


def test_sub_scene_of_three_parts():
    body = Extrusion(square(), line((0, 0, 0), (0, 0, 2)))
    body.translate((5, 0, 0))
    scene = body._to_trimesh()
    children = scene.graph.transforms.children[scene.graph.base_frame]
    assert len(children) == 3 and len(scene.geometry) == 3
    matrices = [scene.graph[name][0] for name in children]
    translations = sorted(m[2, 3] for m in matrices)
    assert translations == [0, 0, 2]


def test_rectangular_extrusion(caplog):
    caplog.set_level(logging.WARNING)
    body = RectangularExtrusion(2, 1, line((0, 0, 0), (0, 0, 3)))
    assert [tuple(p) for p in body.profile] == [(-1.0, 0.5, 0), (1.0, 0.5, 0), (1.0, -0.5, 0), (-1.0, -0.5, 0),
                                               (-1.0, 0.5, 0)]
    assert warnings_of(caplog) == []
    assert (body.width, body.height, body.cross_sectional_area, body.inner_volume) == (2, 1, 2, 6.0)
    assert len(body._children[1]._triangles) == 8
    assert type(RectangularExtrusion(2, 3, line()).cross_sectional_area) is int
    RectangularExtrusion(-2, 1, line())
    assert warnings_of(caplog) == [CCW_WARNING]
    RectangularExtrusion(-2, -1, line())
    assert warnings_of(caplog) == [CCW_WARNING]
    with pytest.raises(ValueError, match="^Duplicate points are not supported"):
        RectangularExtrusion(0, 1, line())


@pytest.mark.parametrize("length_z", [3, -3])
def test_square_beam_occupies_its_box(length_z):
    material = Material("m")
    beam = SquareBeam(1, 2, length_z, material=material, identifier="b")
    corners = [apply(beam._transformation, apply(part._transformation, p)) for part in beam._children
               for p in (part.points if isinstance(part, Polygon) else [])]
    np.testing.assert_allclose(np.min(corners, axis=0), (-0.5, -1, -1.5), atol=1e-12)
    np.testing.assert_allclose(np.max(corners, axis=0), (0.5, 1, 1.5), atol=1e-12)
    np.testing.assert_allclose(beam._transformation[:3, 3], (0, 0, -length_z / 2))
    assert beam.material is material and all(part.material is material for part in beam._children)
    assert beam._identifier == "b" and all(part._identifier is None for part in beam._children)
    assert tuple(beam.line.start_point) == (0, 0, -length_z / 2)


def test_square_beam_errors():
    with pytest.raises(ValueError, match="^Start and end point may not coincide$"):
        SquareBeam(1, 2, 0)
    with pytest.raises(TypeError):
        SquareBeam(1, 2, 3, Material("m"))


def arc_path():
    return Arc((0, 0), (10, 0), (0, 10))


def test_arc_extrusion_segments():
    profile = square()
    arc = arc_path()
    body = ArcExtrusion(profile, arc, identifier="a")
    segments = body._children
    assert len(segments) == 50 and all(type(s) is Extrusion for s in segments)
    for before, after in zip(segments, segments[1:]):
        assert before.line.end_point == after.line.start_point
    assert segments[0].line.start_point == Point(10, 0) and segments[-1].line.end_point == Point(0, 10)
    assert all(s.profile is profile and s._identifier is None for s in segments)
    assert len({id(s.material) for s in segments}) == 50 and body._identifier == "a"
    material = Material("m")
    shared = ArcExtrusion(profile, arc, 0, 3, material=material)
    assert len(shared._children) == 3
    assert all(part.material is material for s in shared._children for part in s._children)
    single = ArcExtrusion(profile, arc, n_segments=1)._children[0]
    assert single.line.start_point == Point(10, 0) and single.line.end_point == Point(0, 10)
    rebuilt = body._construct_segments(5)
    assert len(rebuilt) == 5 and len(body._children) == 50
    with pytest.raises(AttributeError, match="^'ArcExtrusion' has no attribute 'children'$"):
        body.children


def test_arc_extrusion_warns_per_segment_and_refuses_bad_counts(caplog):
    caplog.set_level(logging.WARNING)
    ArcExtrusion([Point(0, 0), Point(0, 1), Point(1, 1), Point(1, 0)], arc_path(), n_segments=4)
    assert warnings_of(caplog) == [OPEN_WARNING] * 4
    with pytest.raises(ValueError, match=r"^Provides at least two points \(start and end\)$"):
        ArcExtrusion(square(), arc_path(), n_segments=0)
    with pytest.raises(ValueError, match="^Start and end point may not coincide$"):
        ArcExtrusion(square(), Arc((0, 0), (1, 0), (1, 0)), n_segments=2)


def test_arc_extrusion_sub_scene():
    body = ArcExtrusion(square(), arc_path(), n_segments=3)
    scene = body._to_trimesh()
    frames = scene.graph.transforms.children[scene.graph.base_frame]
    assert len(frames) == 3 and len(scene.geometry) == 9
    assert all(len(scene.graph.transforms.children[frame]) == 3 for frame in frames)


@pytest.mark.parametrize("corners", [[(0, 0), (1, 0), (1, 1), (0, 1)], [(0, 0), (0, 1), (1, 1), (1, 0)]])
def test_polygon_extrude(caplog, corners):
    caplog.set_level(logging.WARNING)
    polygon = Polygon([Point(*c, 0) for c in corners], material=Material("own"))
    kept = list(polygon.points)
    path = line()
    body = polygon.extrude(path, profile_rotation=30, identifier="p")
    assert type(body) is Extrusion and body.line is path and body._profile_rotation == 30
    assert [tuple(p) for p in body.profile] == [(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0), (0, 0, 0)]
    assert body.profile[0] is body.profile[-1] and all(p is not q for p in body.profile for q in kept)
    assert body.material.name == "default-material" and body._identifier == "p"
    assert polygon.points == kept and warnings_of(caplog) == []
    with pytest.raises(TypeError):
        polygon.extrude(path, 30)
