"""TriangleAssembly, add_point and get_vertices_faces: the vertex merge and the mesh."""

import inspect

import pytest

import quarnel.geometry as geometry
from quarnel._vendor import trimesh
from quarnel.geometry import Material, Point, TransformableObject, Triangle, TriangleAssembly


def triangle(*corners):
    return Triangle(*(Point(*c) for c in corners))


SQUARE = [((0, 0, 0), (1, 0, 0), (0, 1, 0)), ((1, 0, 0), (1, 1, 0), (0, 1, 0))]


@pytest.mark.parametrize(
    "triangles, skip, vertices, faces",
    [
        (SQUARE, False, [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [1.0, 1.0, 0.0]], [[0, 1, 2], [1, 3, 2]]),
        (SQUARE, True, [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0],
                        [0.0, 1.0, 0.0]], [[0, 1, 2], [3, 4, 5]]),
        ([], False, [], []),
        # corners of one triangle never merge with each other
        ([((0, 0, 0), (0, 0, 0), (1, 0, 0))], False, [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0], [1.0, 0.0, 0.0]],
         [[0, 1, 2]]),
        # corners 1 and 2 both equal one stored vertex: corner 1 takes it
        ([((0, 0, 0), (1, 0, 0), (2, 0, 0)), ((1, 0, 0), (1, 0, 0), (3, 0, 0))], False,
         [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [2.0, 0.0, 0.0], [1.0, 0.0, 0.0], [3.0, 0.0, 0.0]],
         [[0, 1, 2], [1, 3, 4]]),
        # within tolerance of two stored vertices: the later one wins
        ([((0, 0, 0), (1.5e-4, 0, 0), (5, 5, 5)), ((0.8e-4, 0, 0), (7, 0, 0), (8, 0, 0))], False,
         [[0.0, 0.0, 0.0], [1.5e-4, 0.0, 0.0], [5.0, 5.0, 5.0], [7.0, 0.0, 0.0], [8.0, 0.0, 0.0]],
         [[0, 1, 2], [1, 3, 4]]),
        # a nearly equal corner takes the first point's coordinates
        ([((0, 0, 0), (1, 0, 0), (0, 1, 0)), ((1.00005, 0, 0), (2, 0, 0), (0, 1, 0))], False,
         [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [2.0, 0.0, 0.0]], [[0, 1, 2], [1, 3, 2]]),
    ],
)
def test_vertices_and_faces(triangles, skip, vertices, faces):
    assembly = TriangleAssembly([triangle(*t) for t in triangles], skip_duplicate_vertices_check=skip)
    result = assembly._get_vertices_and_faces()
    assert result == (vertices, faces)
    assert all(type(c) is float for v in result[0] for c in v)
    assert all(type(i) is int for f in result[1] for i in f)


def test_the_triangle_list_is_shared_and_read_at_every_build():
    triangles = [triangle(*SQUARE[0])]
    assembly = TriangleAssembly(triangles)
    assert assembly._triangles is triangles
    triangles.append(triangle(*SQUARE[1]))
    assert assembly._get_vertices_and_faces()[1] == [[0, 1, 2], [1, 3, 2]]


def test_the_skip_flag_is_tested_for_truth_at_every_build():
    assembly = TriangleAssembly([triangle(*t) for t in SQUARE], skip_duplicate_vertices_check=[])
    assert len(assembly._get_vertices_and_faces()[0]) == 4
    assembly._skip_duplicate_vertices_check = "yes"
    assert len(assembly._get_vertices_and_faces()[0]) == 6


@pytest.mark.parametrize("material", [None, 0, ""])
def test_falsy_material_gives_a_default_material_of_its_own(material):
    a, b = TriangleAssembly([], material=material), TriangleAssembly([], material=material)
    assert a.material.name == "default-material"
    assert a.material is not b.material


def test_fields_and_base():
    material = Material("steel")
    assembly = TriangleAssembly([], material=material, identifier="deck")
    assert assembly.material is material
    assert assembly._identifier == "deck"
    assert (assembly._transformation == geometry.translation_matrix((0, 0, 0))).all()
    assert isinstance(assembly, TransformableObject)
    assert assembly.translate((1, 2, 3)) is assembly




def test_the_object_path_compares_stored_points_on_the_left_in_chain_order():
    log = []

    class Logged(Point):
        def __eq__(self, other):
            log.append((self.x, other.x))
            return Point.__eq__(self, other)

    t1 = Triangle(Logged(0, 0), Logged(1, 0), Logged(2, 0))
    t2 = Triangle(Logged(0, 0), Logged(5, 0), Logged(1, 0))
    assert TriangleAssembly([t1, t2])._get_vertices_and_faces()[1] == [[0, 1, 2], [0, 3, 1]]
    # slot 0 equals corner 1, so it is not tried against corners 2 and 3
    assert log == [(0, 0), (1, 0), (1, 5), (1, 1), (2, 0), (2, 5), (2, 1)]


@pytest.mark.parametrize(
    "triangles, error, message",
    [
        (iter([]), TypeError, None),
        ([object()], AttributeError, "profile"),
        ([type("T", (), {"profile": [Point(0, 0)] * 4})()], ValueError, r"too many values to unpack \(expected 3\)"),
        ([type("T", (), {"profile": [Point(0, 0)] * 2})()], ValueError, "need more than 2 values to unpack"),
        ([type("T", (), {"profile": [Point(0, 0), Point(1, 0), Point("a", 0)]})()], ValueError, None),
    ],
)
def test_build_errors_propagate(triangles, error, message):
    assembly = TriangleAssembly(triangles, skip_duplicate_vertices_check=True)
    with pytest.raises(error, match=message):
        assembly._get_vertices_and_faces()


def test_to_trimesh_keeps_vertices_and_faces_and_the_material():
    material = Material("red", color=(255, 0, 0))
    assembly = TriangleAssembly([triangle(*t) for t in SQUARE], material=material)
    mesh = assembly._to_trimesh()
    assert isinstance(mesh, trimesh.Trimesh)
    assert mesh.vertices.tolist() == [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]]
    assert mesh.faces.tolist() == [[0, 1, 2], [1, 3, 2]]
    assert mesh.visual.material.name == "red"
    assert len(mesh.visual.uv) == 4


def test_empty_assembly_builds_an_empty_mesh():
    mesh = TriangleAssembly([])._to_trimesh()
    assert len(mesh.vertices) == 0 and len(mesh.faces) == 0


def test_material_without_to_trimesh_fails_at_build():
    assembly = TriangleAssembly([])
    assembly.material = object()
    with pytest.raises(AttributeError):
        assembly._to_trimesh()


def test_assembly_exports_a_valid_glb(gltf_validator):
    assembly = TriangleAssembly([triangle(*t) for t in SQUARE], identifier="plate")
    glb = geometry._GLTF.to_gltf(assembly.translate((0, 0, 1))).getvalue()
    assert gltf_validator(glb)["issues"]["numErrors"] == 0


def test_add_point():
    p = Point(1, 1)
    assert geometry.add_point([], p) == ([p], 0)
    a, b, c = Point(0, 0), Point(1, 1.00001), Point(1, 1)
    points = [a, b, c]
    new, index = geometry.add_point(points, p)
    assert new == [a, b, c] and index == 1 and new is not points and points == [a, b, c]
    new, index = geometry.add_point((a,), Point(5, 5))
    assert type(new) is list and len(new) == 2 and index == 1
    with pytest.raises(TypeError):
        geometry.add_point(None, p)


def test_get_vertices_faces_merges_like_an_assembly():
    triangles = [triangle(*t) for t in SQUARE]
    assert geometry.get_vertices_faces(triangles) == TriangleAssembly(triangles)._get_vertices_and_faces()


def test_definitions():
    assert "TriangleAssembly" in geometry.__all__
    assert "add_point" not in geometry.__all__ and "get_vertices_faces" not in geometry.__all__
    assert TriangleAssembly.__doc__ is None
    assert str(inspect.signature(TriangleAssembly.__init__)) == (
        "(self, triangles: 'List[Triangle]', *, material: 'Material' = None, "
        "skip_duplicate_vertices_check: 'bool' = False, identifier: 'str' = None)"
    )
    doc = TriangleAssembly.__init__.__doc__
    assert "Fundamental visualisation geometry, built up from triangles." in doc
    assert "Right hand rule on triangle circumference determines the surface direction." in doc
    assert TriangleAssembly._get_vertices_and_faces.__annotations__ == {
        "return": "Tuple[List[List[float]], List[List[int]]]"}
    assert TriangleAssembly._to_trimesh.__annotations__ == {"return": "trimesh.parent.Geometry3D"}
    assert str(inspect.signature(geometry.add_point)) == (
        "(unique_points: 'List[Point]', point: 'Point') -> 'Tuple[List[Point], int]'")
    assert str(inspect.signature(geometry.get_vertices_faces)) == (
        "(triangles: 'List[Triangle]') -> 'Tuple[list, list]'")
    assert geometry.add_point.__qualname__ == "add_point" and geometry.add_point.__module__ == "quarnel.geometry"
    with pytest.raises(TypeError):
        TriangleAssembly([], None)
