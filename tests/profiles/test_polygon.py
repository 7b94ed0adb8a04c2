"""Polygon: construction and validation, orientation, ear clipping and the mesh."""

import inspect

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Material, Point, Polygon, Triangle

SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]
CLOCKWISE_SQUARE = [(0, 0), (0, 1), (1, 1), (1, 0)]


def points(coordinates):
    return [Point(*c) for c in coordinates]


def corners(triangles):
    return [[tuple(p) for p in triangle.profile] for triangle in triangles]


# ---- construction ----


def test_construction_stores_a_new_list_of_the_callers_points():
    given = points([(0, 0), (1, 0), (0, 1)])
    polygon = Polygon(given)
    assert polygon.points == given and polygon.points is not given
    assert all(a is b for a, b in zip(polygon.points, given))
    assert polygon._surface_orientation is False and polygon._skip_duplicate_vertices_check is False
    assert polygon._identifier is None
    assert np.array_equal(polygon._transformation, np.identity(4))


@pytest.mark.parametrize("make", [tuple, iter, lambda p: (q for q in p)])
def test_any_iterable_of_points(make):
    polygon = Polygon(make(points(SQUARE)))
    assert type(polygon.points) is list and len(polygon.points) == 4


@pytest.mark.parametrize("coordinates", [[(0, 0), (1, 0), (0, 1)], [(0, 0), (0, 1), (1, 0)]])
def test_triangle_in_either_orientation(coordinates):
    Polygon(points(coordinates))


def test_options_are_stored_unchanged():
    material = Material("steel")
    polygon = Polygon(
        points(SQUARE), surface_orientation=1, material=material, skip_duplicate_vertices_check="yes", identifier="p"
    )
    assert polygon.material is material
    assert polygon._surface_orientation == 1 and polygon._skip_duplicate_vertices_check == "yes"
    assert polygon._identifier == "p"


@pytest.mark.parametrize("material", [None, 0, ""])
def test_falsy_material_gives_a_new_default_material(material):
    a = Polygon(points(SQUARE), material=material)
    b = Polygon(points(SQUARE))
    assert isinstance(a.material, Material) and a.material.name == "default-material"
    assert a.material is not b.material


def test_keyword_only_options():
    with pytest.raises(TypeError):
        Polygon(points(SQUARE), True)


# ---- validation ----


@pytest.mark.parametrize(
    "coordinates, message",
    [
        # D equals B within the tolerance: the message names B, the first of the two
        ([(0, 0), (1, 0), (1, 1), (1.00001, 0)], "Duplicate points are not supported (Point(1.000e+00, 0.000e+00, 0.000e+00))"),
        # a duplicate is reported before a crossing
        ([(0, 0), (1, 1), (1, 0), (0, 1), (1, 0)], "Duplicate points are not supported (Point(1.000e+00, 0.000e+00, 0.000e+00))"),
        ([(0, 0), (1, 0), (0, 0)], "Duplicate points are not supported (Point(0.000e+00, 0.000e+00, 0.000e+00))"),
        ([(0, 0), (1, 1), (1, 0), (0, 1)], "Constructed polygon has self-intersecting lines, which is not supported."),
        # the fourth corner lies on the first edge
        ([(0, 0), (4, 0), (4, 2), (2, 0)], "Constructed polygon has self-intersecting lines, which is not supported."),
        ([(0, 0), (4, 0), (4, 4), (2, 4), (2, -1), (0, 4)], "Constructed polygon has self-intersecting lines, which is not supported."),
        ([(0, 0), (1, 0)], "All points of the polygon are collinear."),
        ([(0, 0), (1, 0), (2, 0)], "All points of the polygon are collinear."),
        ([(0, 0), (1, 1), (3, 3), (2, 2)], "All points of the polygon are collinear."),
        ([(0, 0), (1, 0), (2, 0.00001)], "All points of the polygon are collinear."),
    ],
)
def test_refused_rings(coordinates, message):
    with pytest.raises(ValueError) as raised:
        Polygon(points(coordinates))
    assert str(raised.value) == message


def test_one_corner_and_no_corner():
    with pytest.raises(ValueError, match="^Start and end point may not coincide$"):
        Polygon([Point(0, 0)])
    with pytest.raises(IndexError):
        Polygon([])


def test_validation_ignores_z_but_orientation_does_not():
    polygon = Polygon(points([(0, 0, 1), (1, 0, 1), (0, 1, 1)]))
    with pytest.raises(ValueError, match="^Points should line in x,y-plane$"):
        polygon.has_clockwise_circumference()
    for measure in ("_triangles", "_triangle_vertices_and_faces", "_to_trimesh"):
        with pytest.raises(ValueError, match="^Points should line in x,y-plane$"):
            getattr(polygon, measure)()


def test_later_changes_are_not_validated():
    polygon = Polygon(points(SQUARE))
    polygon.points = points([(0, 0), (1, 1), (1, 0), (0, 1)])
    polygon.points.append(polygon.points[0])
    assert polygon.points[0] is polygon.points[-1]


def test_is_simple_static():
    assert Polygon._is_simple(points(SQUARE)) is True
    assert Polygon._is_simple(points([(0, 0), (1, 1), (1, 0), (0, 1)])) is False
    # parallel edges never count as meeting, even where they overlap
    assert Polygon._is_simple(points([(0, 0), (2, 0), (1, 0)])) is True
    # a corner on a non-adjacent edge does
    assert Polygon._is_simple(points([(0, 0), (2, 0), (1, 0), (1, 1)])) is False


# ---- orientation ----


@pytest.mark.parametrize("coordinates, clockwise", [(SQUARE, False), (CLOCKWISE_SQUARE, True)])
def test_has_clockwise_circumference(coordinates, clockwise):
    assert Polygon(points(coordinates)).has_clockwise_circumference() is clockwise


def test_orientation_reads_the_module_function_at_call_time(monkeypatch):
    polygon = Polygon(points(SQUARE))
    seen = []
    monkeypatch.setattr(geometry, "circumference_is_clockwise", lambda ring: seen.append(ring) or "answer")
    assert polygon.has_clockwise_circumference() == "answer"
    assert seen[0] == polygon.points + [polygon.points[0]] and seen[0][-1] is polygon.points[0]


# ---- ear clipping ----


@pytest.mark.parametrize(
    "coordinates, expected",
    [
        ([(0, 0), (1, 0), (0, 1)], [[(0, 0, 0), (1, 0, 0), (0, 1, 0)]]),
        ([(0, 0), (0, 1), (1, 0)], [[(1, 0, 0), (0, 1, 0), (0, 0, 0)]]),
        (SQUARE, [[(0, 1, 0), (0, 0, 0), (1, 0, 0)], [(1, 0, 0), (1, 1, 0), (0, 1, 0)]]),
        (CLOCKWISE_SQUARE, [[(0, 0, 0), (1, 0, 0), (1, 1, 0)], [(1, 1, 0), (0, 1, 0), (0, 0, 0)]]),
        # a straight corner is cut first, as an ear of zero area
        (
            [(1, 0), (2, 0), (2, 2), (0, 2), (0, 0)],
            [[(0, 0, 0), (1, 0, 0), (2, 0, 0)], [(0, 0, 0), (2, 0, 0), (2, 2, 0)], [(2, 2, 0), (0, 2, 0), (0, 0, 0)]],
        ),
        # the convex pentagon: the fan from the last corner, then the remainder
        (
            [(0, 0), (2, 0), (3, 1), (1, 3), (-1, 1)],
            [[(-1, 1, 0), (0, 0, 0), (2, 0, 0)], [(-1, 1, 0), (2, 0, 0), (3, 1, 0)], [(3, 1, 0), (1, 3, 0), (-1, 1, 0)]],
        ),
        # (1, 0) lies on the diagonal of the convex corner (1, -1): that ear is passed over
        ([(1, -1), (2, 0), (1, 0), (0, 0)], [[(1, -1, 0), (2, 0, 0), (1, 0, 0)], [(1, -1, 0), (1, 0, 0), (0, 0, 0)]]),
    ],
)
def test_ears(coordinates, expected):
    polygon = Polygon(points(coordinates))
    triangles = polygon._triangles()
    assert type(triangles) is list and all(type(t) is Triangle for t in triangles)
    assert corners(triangles) == expected
    # the triangles hold the polygon's own Point objects
    assert all(any(p is q for q in polygon.points) for t in triangles for p in t.profile)


def test_triangulation_is_fresh_and_leaves_the_points_alone():
    polygon = Polygon(points(CLOCKWISE_SQUARE))
    before = list(polygon.points)
    first, second = polygon._triangles(), polygon._triangulate_by_earclipping()
    assert first is not second and corners(first) == corners(second)
    assert polygon.points == before and all(a is b for a, b in zip(polygon.points, before))


def test_a_shortened_ring_has_no_triangles():
    polygon = Polygon(points(SQUARE))
    del polygon.points[2:]
    assert polygon._triangles() == []
    assert polygon.cross_sectional_area == 0
    with pytest.raises(ZeroDivisionError):
        polygon.centroid
    with pytest.raises(ZeroDivisionError):
        polygon.moment_of_inertia


def test_collinear_points_after_construction():
    polygon = Polygon(points(SQUARE))
    polygon.points = points([(0, 0), (1, 0), (2, 0)])
    with pytest.raises(ValueError, match="^Circumference should be counter clockwise$"):
        polygon._triangles()


def test_get_ear():
    polygon = Polygon(points(SQUARE))
    ring = points([(0, 0), (1, 0), (1, 1)])
    ear, rest = polygon._get_ear(ring)
    assert ear.profile == ring and rest == []
    ear, rest = polygon._get_ear(polygon.points)
    assert corners([ear]) == [[(0, 1, 0), (0, 0, 0), (1, 0, 0)]] and rest == polygon.points[1:]
    for short in ([], points([(0, 0)]), points([(0, 0), (1, 0)])):
        with pytest.raises((ValueError, IndexError)) as raised:
            polygon._get_ear(short)
        if short:
            assert str(raised.value) == "Circumference should be counter clockwise"
    with pytest.raises(ValueError, match="^Circumference should be counter clockwise$"):
        polygon._get_ear(points(CLOCKWISE_SQUARE))


@pytest.mark.parametrize(
    "p, inside",
    [((1 / 3, 1 / 3), True), ((0.5, 0), True), ((0, 0.5), False), ((0.5, 0.5), False), ((0, 0), False),
     ((1, 0), False), ((0, 1), False), ((2, 2), False), ((0.5, -1e-12), True)],
)
def test_in_triangle(p, inside):
    assert Polygon._in_triangle(Point(0, 0), Point(1, 0), Point(0, 1), Point(*p)) is inside


def test_in_triangle_of_a_degenerate_triangle():
    # the denominator is 1e-7 itself, so the coefficients are 1e7 times their numerators
    assert Polygon._in_triangle(Point(0, 0), Point(1, 0), Point(2, 0), Point(1, 1e-9)) is False


@pytest.mark.parametrize(
    "p, on", [((0.5, 0), True), ((0, 0), True), ((0.5, 0.5), True), ((0, 0.5), True), ((0.2, 0.2), False), ((2, 0), False)]
)
def test_on_triangle(p, on):
    assert bool(Polygon._on_triangle(Point(0, 0), Point(1, 0), Point(0, 1), Point(*p))) is on


def test_on_triangle_with_equal_corners():
    with pytest.raises(ValueError, match="^Start and end point may not coincide$"):
        Polygon._on_triangle(Point(0, 0), Point(0, 0), Point(0, 1), Point(5, 5))


@pytest.mark.parametrize("p3, convex", [((2, 0), True), ((1, 1), True), ((1, -1), False)])
def test_convex_angle_when_ccw(p3, convex):
    assert Polygon._convex_angle_when_ccw(Point(0, 0), Point(1, 0), Point(*p3)) is convex


# ---- mesh arrays and mesh ----


@pytest.mark.parametrize(
    "options, vertices, faces",
    [
        ({}, [[0.0, 1.0, 0.0], [0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0]], [[0, 1, 2], [2, 3, 0]]),
        ({"surface_orientation": True}, [[0.0, 1.0, 0.0], [0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0]],
         [[2, 1, 0], [0, 3, 2]]),
        ({"skip_duplicate_vertices_check": True},
         [[0.0, 1.0, 0.0], [0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0], [0.0, 1.0, 0.0]],
         [[0, 1, 2], [3, 4, 5]]),
    ],
)
def test_vertices_and_faces(options, vertices, faces):
    assert Polygon(points(SQUARE), **options)._triangle_vertices_and_faces() == (vertices, faces)


def test_a_clockwise_polygon_keeps_its_faces_with_surface_orientation():
    plain = Polygon(points(CLOCKWISE_SQUARE))._triangle_vertices_and_faces()
    oriented = Polygon(points(CLOCKWISE_SQUARE), surface_orientation=True)._triangle_vertices_and_faces()
    assert plain == oriented


def test_mesh():
    polygon = Polygon(points(SQUARE), material=Material("red"))
    mesh = polygon._to_trimesh()
    assert np.array_equal(mesh.vertices, [[0, 1, 0], [0, 0, 0], [1, 0, 0], [1, 1, 0]])
    assert np.array_equal(mesh.faces, [[0, 1, 2], [2, 3, 0]])
    assert mesh.visual.material.name == "red" and len(mesh.visual.uv) == 4
    # the normals point to +z: the surface faces up
    assert np.allclose(mesh.face_normals, [[0, 0, 1], [0, 0, 1]])


def test_mesh_ignores_the_transformation():
    polygon = Polygon(points(SQUARE)).translate((5, 5, 5))
    assert np.array_equal(polygon._to_trimesh().vertices[1], [0, 0, 0])


def test_scene_export_validates(gltf_validator):
    polygon = Polygon(points([(0, 0), (3, 0), (3, 1), (1, 1), (1, 3), (0, 3)]), identifier="profile")
    polygon.rotate(0.5, (0, 0, 1))
    oriented = Polygon(points(CLOCKWISE_SQUARE), surface_orientation=True)
    facing_down = Polygon(points(SQUARE), surface_orientation=True, skip_duplicate_vertices_check=True)
    file = geometry._GLTF.to_gltf(polygon, oriented, facing_down)
    report = gltf_validator(file.getvalue())
    assert report["issues"]["numErrors"] == 0


# ---- definitions ----


def test_class_definition():
    assert Polygon.__bases__ == (geometry.TransformableObject,)
    assert Polygon.__doc__ is None and "Polygon" in geometry.__all__
    members = [name for name in vars(Polygon) if not name.startswith(("__", "_abc")) or name == "__init__"]
    assert members == [
        "__init__", "_verify", "_is_simple", "has_clockwise_circumference", "cross_sectional_area", "centroid",
        "moment_of_inertia", "extrude", "_convex_angle_when_ccw", "_on_triangle", "_in_triangle", "_get_ear",
        "_triangulate_by_earclipping", "_triangle_vertices_and_faces", "_triangles", "_check_duplicate_points",
        "_to_trimesh",
    ]
    for name in ("_is_simple", "_convex_angle_when_ccw", "_on_triangle", "_in_triangle"):
        assert isinstance(vars(Polygon)[name], staticmethod)
    for name in ("cross_sectional_area", "centroid", "moment_of_inertia"):
        assert isinstance(vars(Polygon)[name], property) and vars(Polygon)[name].fset is None


@pytest.mark.parametrize(
    "member, parameters, annotations",
    [
        ("__init__", "self, points, *, surface_orientation=False, material=None, skip_duplicate_vertices_check=False, identifier=None",
         {"points": "list[Point]", "surface_orientation": "bool", "material": "Material",
          "skip_duplicate_vertices_check": "bool", "identifier": "str"}),
        ("extrude", "self, line, *, profile_rotation=0, material=None, identifier=None",
         {"line": "Line", "profile_rotation": "float", "material": "Material", "identifier": "str",
          "return": "Extrusion"}),
        ("_is_simple", "points", {"points": "list[Point]", "return": "bool"}),
        ("_in_triangle", "p1, p2, p3, p", {"p1": "Point", "p2": "Point", "p3": "Point", "p": "Point", "return": "bool"}),
        ("_get_ear", "self, circumference", {"circumference": "list[Point]", "return": "tuple[Triangle, list]"}),
        ("_triangle_vertices_and_faces", "self", {"return": "tuple[list[list[float]], list[list[int]]]"}),
        ("_to_trimesh", "self", {"return": "trimesh.parent.Geometry3D"}),
    ],
)
def test_member_signatures(member, parameters, annotations):
    function = inspect.unwrap(getattr(Polygon, member))
    signature = inspect.signature(function)
    bare = signature.replace(
        parameters=[p.replace(annotation=inspect.Parameter.empty) for p in signature.parameters.values()],
        return_annotation=inspect.Signature.empty,
    )
    assert str(bare) == f"({parameters})"
    assert function.__annotations__ == annotations
    assert function.__qualname__ == f"Polygon.{member}" and function.__module__ == "quarnel.geometry"


def test_properties_cannot_be_assigned():
    polygon = Polygon(points(SQUARE))
    with pytest.raises(AttributeError):
        polygon.centroid = (0, 0)


@pytest.mark.parametrize(
    "coordinates, surface_orientation, normal",
    [(SQUARE, False, 1), (CLOCKWISE_SQUARE, False, 1), (SQUARE, True, -1), (CLOCKWISE_SQUARE, True, 1)],
)
def test_which_way_the_mesh_faces(coordinates, surface_orientation, normal):
    mesh = Polygon(points(coordinates), surface_orientation=surface_orientation)._to_trimesh()
    assert np.allclose(mesh.face_normals, [[0, 0, normal]] * 2)
