"""Revolved bodies: the abstract base, LineRevolve, ArcRevolve and Line.revolve, and their meshes."""

import math
import uuid

import numpy as np
import pytest

import quarnel.geometry as geometry

NEIGHBOURS = ('Line', '_current_next',)
if not all(hasattr(geometry, name) for name in NEIGHBOURS):
    pytest.skip("needs the neighbouring classes " + ", ".join(NEIGHBOURS), allow_module_level=True)

from quarnel._vendor import trimesh
from quarnel.geometry import Arc, ArcRevolve, Cone, Line, LineRevolve, Material, Point, Revolve, Torus, Vector

PI = math.pi


def line_revolve(start, end, **kwargs):
    return LineRevolve(Line(Point(*start), Point(*end)), **kwargs)


def test_revolve_is_abstract():
    with pytest.raises(TypeError):
        Revolve()
    assert Revolve.__abstractmethods__ == frozenset({"surface_area", "inner_volume", "_trimesh_linestring"})

    class Bare(Revolve):
        surface_area = inner_volume = _trimesh_linestring = None

    bare = Bare(1, 2, rotation_angle=0, unused=3, identifier="b")
    assert (bare._thickness, bare._rotation_angle, bare._identifier) == (0.0, 0, "b")
    assert bare.material.name == "default-material"
    for name in ("surface_area", "inner_volume", "_trimesh_linestring"):
        with pytest.raises(NotImplementedError) as raised:
            getattr(Revolve, name).fget(bare)
        assert raised.value.args == ()


@pytest.mark.parametrize(("start", "end", "height", "area", "volume"), [
    ((1, 1, 0), (3, 2, 0), 1.0, 4 * PI * math.sqrt(5), 13 * PI / 3),
    ((3, 2, 0), (1, 1, 0), -1.0, -4 * PI * math.sqrt(5), NotImplementedError),
    ((1, 2, 0), (3, 2, 0), 0.0, 8 * PI, ValueError),
    ((3, 2, 0), (1, 2, 0), 0.0, 8 * PI, ValueError),
    ((2, 0, 0), (2, 5, 0), 5.0, 20 * PI, 20 * PI),
    ((2, 5, 0), (2, 0, 0), -5.0, 20 * PI, NotImplementedError),
    ((0, 0, 0), (2, 0, 0), 0.0, 4 * PI, ValueError),
    ((-3, 0, 0), (-1, 0, 0), 0.0, -8 * PI, ValueError),
    ((-2, 0, 0), (-2, 1, 0), 1.0, -4 * PI, 4 * PI),
    ((2, 0, 0), (0, 3, 0), 3.0, PI * 2 * math.sqrt(13), 4 * PI),
])
def test_line_revolve_measures(start, end, height, area, volume):
    body = line_revolve(start, end)
    assert body.height == height and isinstance(body.height, np.floating)
    assert body.surface_area == pytest.approx(area)
    if isinstance(volume, type):
        with pytest.raises(volume):
            body.inner_volume
    else:
        assert body.inner_volume == pytest.approx(volume)


def test_line_revolve_messages():
    with pytest.raises(ValueError, match=r"^Horizontal line-revolve \(equal y\) does not have an inner volume$"):
        line_revolve((1, 2, 0), (3, 2, 0)).inner_volume
    with pytest.raises(NotImplementedError,
                       match="^Inner volume of line-revolve is not defined with inner oriented surface$"):
        line_revolve((3, 2, 0), (1, 1, 0)).inner_volume
    folded = line_revolve((1, 0, 0), (1, 1, 0))
    folded.line.scale((1, 0, 1))
    with pytest.raises(ValueError, match=r"^Point revolve \(two equal points\) does not have a surface area$"):
        folded.surface_area


@pytest.mark.parametrize(("start", "end"), [((0, 0, 1e-12), (1, 1, 0)), ((0, 0, 0), (1, 1, 1e-12))])
def test_line_revolve_only_in_the_xy_plane(start, end):
    with pytest.raises(NotImplementedError, match=r"^Line revolve only implemented in xy plane \(z=0\)$"):
        line_revolve(start, end)
    line = Line(Point(0, 0, 0), Point(1, 1, 0))
    line.translate((0, 0, 1))
    with pytest.raises(NotImplementedError):
        line.revolve()


def test_line_revolve_fields_and_members():
    line = Line(Point(1, 1, 0), Point(3, 2, 0))
    material = Material("steel", density=8)
    body = LineRevolve(line, 1, 2, material=material, identifier="x", rotation_angle=PI, colour="red")
    assert body.line is line and body.geometries == (line,) and body.geometries[0] is line
    assert body._rotation_angle == 2 * PI and body.material is material and body._identifier == "x"
    assert isinstance(body.uuid, uuid.UUID) and body.uuid is body.uuid and body.uuid.version == 1
    assert body._trimesh_linestring == [(1.0, 1.0), (3.0, 2.0)]
    assert line_revolve((3, 2, 0), (1, 1, 0))._trimesh_linestring == [(3.0, 2.0), (1.0, 1.0)]
    assert LineRevolve(line).material is not LineRevolve(line).material
    assert LineRevolve(line, material=0).material.name == "default-material"


def test_measures_follow_the_line_not_the_body():
    line = Line(Point(1, 1, 0), Point(3, 2, 0))
    body = line.revolve()
    area = body.surface_area
    body.translate((5, 0, 0))
    assert body.surface_area == area
    assert body._trimesh_linestring == [(1.0, 1.0), (3.0, 2.0)]
    line.translate((1, 0, 0))
    assert body.surface_area != area
    assert body._trimesh_linestring == [(2.0, 1.0), (4.0, 2.0)]


def test_line_revolve_through_line():
    line = Line(Point(0, 0, 0), Point(2, 1, 0))
    material = Material("m")
    body = line.revolve(material=material, identifier="i", rotation_angle=1.0)
    assert type(body) is LineRevolve and body.line is line
    assert body.material is material and body._identifier == "i" and body._rotation_angle == 2 * PI
    with pytest.raises(TypeError):
        line.revolve(material)


def test_thickness_and_mass():
    body = line_revolve((0, 0, 0), (2, 0, 0), material=Material("steel", density=8))
    assert body.thickness == 0.0 and body.mass == 0.0
    body.thickness = 0.01
    assert body.mass == 8 * body.surface_area * 0.01
    body.thickness = -2
    assert body.thickness == -2 and body.mass < 0
    body.material = Material("none")
    with pytest.raises(ValueError, match="^Mass can not be calculated, since material does not have a density "
                                         "assigned$"):
        body.mass
    body.material = Material("zero", density=0)
    assert body.mass == 0


def test_mass_checks_density_before_the_area():
    body = line_revolve((1, 0, 0), (1, 1, 0))
    body.line.scale((1, 0, 1))
    with pytest.raises(ValueError, match="^Mass can not"):
        body.mass


def quarter_arc(centre=(2, 0), start=(3, 0), end=(2, 1), short_arc=True):
    return Arc(centre, start, end, short_arc)


def test_arc_revolve_fields_and_members():
    arc = quarter_arc()
    body = ArcRevolve(arc, 7, rotation_angle=PI, identifier="d", anything=1)
    assert body.arc is arc and body.geometries == (arc,) and body.geometries[0] is arc
    assert body._rotation_angle == PI and body._identifier == "d" and body.material.name == "default-material"
    assert isinstance(body.uuid, str) and len(body.uuid) == 36 and uuid.UUID(body.uuid) == body._uuid
    assert ArcRevolve(arc)._rotation_angle == 2 * PI
    ArcRevolve(object())


@pytest.mark.parametrize(("angle", "area"), [(None, 2 * PI * (PI + 1)), (PI, PI * (PI + 1))])
def test_arc_revolve_area(angle, area):
    assert ArcRevolve(quarter_arc(), rotation_angle=angle).surface_area == pytest.approx(area)


def test_arc_revolve_area_uses_the_angles_as_they_come():
    a, b = math.radians(170), math.radians(-170)
    arc = Arc((3, 0), (3 + math.cos(a), math.sin(a)), (3 + math.cos(b), math.sin(b)))
    expected = abs(2 * PI * ((3 * a + math.sin(a)) - (3 * b + math.sin(b))))
    assert ArcRevolve(arc).surface_area == pytest.approx(expected)
    with pytest.raises(ValueError, match="^Point revolve"):
        ArcRevolve(Arc((0, 0), (1, 0), (1, 0))).surface_area


def test_arc_revolve_inner_volume():
    arc = Arc((3, 0), (3, 1), (4, 0))
    assert ArcRevolve(arc).inner_volume == pytest.approx(PI * (2 / 3 + 3 * PI / 2 + 9))
    assert ArcRevolve(arc, rotation_angle=PI).inner_volume == pytest.approx(PI * (2 / 3 + 3 * PI / 2 + 9) / 2)


@pytest.mark.parametrize(("arc", "message"), [
    (Arc((3, 0), (4, 0), (3, 1)), "^Inner volume of arc-revolve is not defined with inner oriented surface$"),
    (Arc((3, 0), (3, 1), (4, 0), False), "^Inner volume of arc-revolve is not defined when using long arc$"),
    (Arc((3, 0), (2, 0), (4, 0), False), "when using long arc"),
    (Arc((3, 0), (2, 0), (4, 0), True), "^Start- and end-point should lie on the same vertical side from the centre$"),
])
def test_arc_revolve_inner_volume_errors(arc, message):
    with pytest.raises(NotImplementedError, match=message):
        ArcRevolve(arc).inner_volume


@pytest.mark.parametrize(("arc", "height"), [
    (Arc((0, 0), (1, 0), (0, 1)), 1.0),
    (Arc((0, 0), (1, 0), (-1, 0)), 1.0),
    (Arc((0, 0), (math.cos(-3), math.sin(-3)), (math.cos(3), math.sin(3))), 1 - math.sin(-3)),
    (Arc((0, 0), (math.cos(-3), math.sin(-3)), (math.cos(3), math.sin(3)), False), 1 - math.sin(-3)),
    (Arc((0, 0), (-1, 0), (0, -1)), 2.0),  # pi/2 lies between pi and -pi/2
    (Arc((0, 0), (math.cos(-1), math.sin(-1)), (math.cos(-2), math.sin(-2))), 1 + math.sin(-1)),
])
def test_arc_revolve_height(arc, height):
    assert ArcRevolve(arc).height == pytest.approx(height)


def test_measures_ignore_the_body_transformation():
    arc = quarter_arc()
    body = ArcRevolve(arc)
    area = body.surface_area
    body.translate((4, 0, 0))
    assert body.surface_area == area
    arc.translate((1, 0, 0))
    assert body.surface_area != area


@pytest.mark.parametrize(("start", "end", "short_arc", "first"), [
    ((1, 0), (0, 1), True, (1, 0)), ((0, 1), (1, 0), True, (1, 0)),
    ((1, 0), (0, 1), False, (0, 1)), ((0, 1), (1, 0), False, (0, 1)),
])
def test_arc_profile(start, end, short_arc, first):
    profile = ArcRevolve(Arc((0, 0), start, end, short_arc, n_segments=5))._trimesh_linestring
    assert len(profile) == 20 and all(type(p) is tuple and len(p) == 2 for p in profile)
    np.testing.assert_allclose(profile[0], first, atol=1e-12)
    np.testing.assert_allclose(profile[-1], (first[1], first[0]), atol=1e-12)


def test_mesh_ignores_the_body_transformation():
    body = line_revolve((1, 0, 0), (2, 3, 0), material=Material("m"))
    mesh = body._to_trimesh()
    body.translate((3, 0, 0))
    np.testing.assert_array_equal(body._to_trimesh().vertices, mesh.vertices)
    assert mesh.visual.material.name == "m" and len(mesh.visual.uv) == len(mesh.vertices)
    # the axis of revolution is local y: every vertex keeps its height and radius
    radii = np.hypot(mesh.vertices[:, 0], mesh.vertices[:, 2])
    assert set(np.round(mesh.vertices[:, 1], 9)) == {0.0, 3.0}
    np.testing.assert_allclose(sorted(set(np.round(radii, 9))), [1.0, 2.0])


# --- meshes of part and full turns ---------------------------------------------------


class RingRevolve(Revolve):
    """A closed profile, its corners given once each, revolved."""

    surface_area = inner_volume = None

    def __init__(self, corners, **kwargs):
        super().__init__(**kwargs)
        self.corners = corners

    @property
    def _trimesh_linestring(self):
        return self.corners


SQUARE_RING = [(1, 0), (2, 0), (2, 1), (1, 1)]

# Every solid whose mesh is a revolve, as the list of its revolved bodies.
PART_TURNS = {
    "half torus": lambda: Torus(0.4, 2.0, PI)._children,
    "quarter torus": lambda: Torus(0.15, 2.0, PI / 2)._children,
    "arc from the axis, half turn": lambda: [Arc((0, 0), (2, 0), (0, 2), n_segments=30).revolve(rotation_angle=PI)],
    "arc, sixth of a turn": lambda: [Arc((2, 0), (3, 0), (2, 1)).revolve(rotation_angle=PI / 3)],
    "long arc, turned backwards": lambda: [Arc((3, 0), (3, -1), (4, 0), False).revolve(rotation_angle=-PI / 2)],
    "closed profile, three quarters": lambda: [RingRevolve(SQUARE_RING, rotation_angle=1.5 * PI)],
}
FULL_TURNS = {
    "torus": lambda: Torus(0.4, 2.0)._children,
    "cone": lambda: Cone(2, 3, origin=Point(1, 1, 1), orientation=Vector(1, 1, 0))._create_cone(),
    "line, a rotation angle given": lambda: [Line(Point(1, 0), Point(2, 3)).revolve(rotation_angle=1.0)],
    "arc, default angle": lambda: [Arc((0, 0), (2, 0), (0, 2)).revolve()],
    "arc, 2 pi less 1e-12": lambda: [Arc((2, 0), (3, 0), (2, 1)).revolve(rotation_angle=2 * PI - 1e-12)],
    "closed profile": lambda: [RingRevolve(SQUARE_RING)],
}


def library_revolve(body):
    """trimesh's revolve of the body's profile, called as the body calls it."""
    return trimesh.creation.revolve(body._trimesh_linestring, angle=body._rotation_angle, sections=60,
                                    transform=trimesh.geometry.align_vectors((0, 0, 1), (0, 1, 0)), process=False)


def across_the_opening(faces, per, vertex_count):
    """Which faces have a vertex in the first section and one in the last (`per` vertices each)."""
    return (faces < per).any(axis=1) & (faces >= vertex_count - per).any(axis=1)


def longest_edge(mesh):
    triangles = mesh.triangles
    return max(np.linalg.norm(triangles[:, i] - triangles[:, i - 1], axis=1).max() for i in range(3))


@pytest.mark.parametrize("name", PART_TURNS)
def test_part_turn_drops_only_the_faces_across_its_opening(name):
    for body in PART_TURNS[name]():
        mesh, library = body._to_trimesh(), library_revolve(body)
        per = len(body._trimesh_linestring)
        # a part turn has a last section of its own, apart from the first
        assert len(mesh.vertices) == 61 * per
        np.testing.assert_array_equal(mesh.vertices, library.vertices)
        assert len(mesh.visual.uv) == len(mesh.vertices)
        wrapped = across_the_opening(library.faces, per, len(library.vertices))
        assert wrapped.any()
        assert not across_the_opening(mesh.faces, per, len(mesh.vertices)).any()
        np.testing.assert_array_equal(mesh.faces, library.faces[~wrapped])


@pytest.mark.parametrize("name", PART_TURNS)
def test_part_turn_has_no_edge_longer_than_its_full_turn(name):
    for body in PART_TURNS[name]():
        part = longest_edge(body._to_trimesh())
        body._rotation_angle = 2 * PI
        assert part <= longest_edge(body._to_trimesh()) + 1e-12


@pytest.mark.parametrize("name", FULL_TURNS)
def test_full_turn_is_the_library_mesh(name):
    for body in FULL_TURNS[name]():
        mesh, library = body._to_trimesh(), library_revolve(body)
        assert len(mesh.vertices) == 60 * len(body._trimesh_linestring)
        np.testing.assert_array_equal(mesh.vertices, library.vertices)
        np.testing.assert_array_equal(mesh.faces, library.faces)
