"""OBJ and MTL readers, and the meshes imported with them."""

import inspect
import io

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel._vendor import trimesh
from quarnel.geometry import Material, _Mesh, _MeshAssembly

read_faces = geometry._parse_vertices_and_faces_from_obj
read_groups = geometry._parse_vertices_and_grouped_faces_from_obj
read_library = geometry._parse_obj_material_library

CUBE_CORNERS = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"


def text(*lines):
    return io.StringIO("\n".join(lines) + "\n")


@pytest.mark.parametrize("reader, empty", [(read_faces, ([], [])), (read_groups, ([], [])), (read_library, {})])
@pytest.mark.parametrize("stream", [io.StringIO(""), io.BytesIO(b"v 1 2 3\nf 1 1 1\nnewmtl a\nKd 1 0 0\n")])
def test_empty_and_bytes_streams_give_empty_results(reader, empty, stream):
    assert reader(stream) == empty


@pytest.mark.parametrize(
    "lines, vertices, faces",
    [
        (["v 1 2 3 4", "V 5 5 5", "# v 9 9 9", "", "   ", "\tv\t-1e3  0 inf", "vt 1 2", "o x"], 2, []),
        (["v 1 2 3", "v 4 5 6", "v 7 8 9", "f 1 2 3"], 3, [[0, 1, 2]]),
        (["v 1 2 3", "v 4 5 6", "v 7 8 9", "f 1/5/7 2//8 3/6"], 3, [[0, 1, 2]]),
        ([CUBE_CORNERS, "f 1 2 3 4 5"], 5, [[0, 1, 2], [0, 2, 3], [0, 3, 4]]),
        (["v 0 0 0", "f 1 2", "f a b"], 1, []),
        # relative references count back from the vertices read so far
        (["v 0 0 0", "v 1 0 0", "v 0 1 0", "f -3 -2 -1", "v 5 5 5", "f -1 1 -2"], 4, [[0, 1, 2], [3, 0, 2]]),
        # a forward reference to a vertex given later in the text
        (["f 1 2 3", "v 0 0 0", "v 1 0 0", "v 0 1 0"], 3, [[0, 1, 2]]),
        (["v 1 2 3\r", "v 4 5 6\r", "v 7 8 9\r", "f 1 2 3\r"], 3, [[0, 1, 2]]),
    ],
)
def test_plain_reader(lines, vertices, faces):
    found_vertices, found_faces = read_faces(text(*lines))
    assert len(found_vertices) == vertices
    assert found_faces == faces
    assert all(type(c) is float for v in found_vertices for c in v)


def test_vertex_values_convert_as_float_does():
    vertices, _ = read_faces(text("v 1_000 -0 1e-3", "v +.5 nan -Infinity", "v 1 2 3 4", "\tv\t-1e3  0 inf"))
    assert vertices[2:] == [[1.0, 2.0, 3.0], [-1000.0, 0.0, float("inf")]]
    assert vertices[0] == [1000.0, -0.0, 0.001] and str(vertices[0][1]) == "-0.0"
    assert vertices[1][0] == 0.5 and vertices[1][1] != vertices[1][1] and vertices[1][2] == float("-inf")


@pytest.mark.parametrize(
    "lines, error, message",
    [
        (["v 1 2"], IndexError, None),
        (["v 1 x 3"], ValueError, "could not convert string to float: 'x'"),
        (["v 0 0 0", "f 1.0 1 1"], ValueError, "invalid literal for int"),
        (["v 0 0 0", "f /1 1 1"], ValueError, "invalid literal for int"),
        (["v 0 0 0", "v 0 0 0", "v 0 0 0", "f 1 2 3 #c"], ValueError, "invalid literal for int"),
        (["v 0 0 0", "v 1 0 0", "v 0 1 0", "f 0 1 2"], ValueError, "face reference 0 on line 4"),
        (["v 0 0 0", "v 1 0 0", "f -3 1 2"], ValueError, "face reference -3 on line 3"),
        (["v 0 0 0", "v 1 0 0", "v 0 1 0", "", "f 1 2 4"], ValueError, "face reference 4 on line 5"),
    ],
)
@pytest.mark.parametrize("reader", [read_faces, read_groups])
def test_reader_errors(reader, lines, error, message):
    with pytest.raises(error, match=message):
        reader(text(*lines))


@pytest.mark.parametrize(
    "lines, groups",
    [
        (["usemtl red", "g a", "f 1 2 3"], [([[0, 1, 2]], "red")]),
        (["g a", "f 1 2 3", "usemtl blue", "g b", "f 1 2 3"], [([[0, 1, 2]], "blue"), ([[0, 1, 2]], None)]),
        (["g a", "g b", "f 1 2 3"], [([[0, 1, 2]], None)]),
        (["usemtl a", "f 1 2 3", "usemtl two words", "f 3 2 1"], [([[0, 1, 2], [2, 1, 0]], "two")]),
        (["g a", "usemtl x", "g b"], []),
    ],
)
def test_grouped_reader(lines, groups):
    vertices, found = read_groups(text("v 0 0 0", "v 1 0 0", "v 0 1 0", *lines))
    assert len(vertices) == 3
    assert found == groups
    assert all(type(entry) is tuple for entry in found)
    all_faces = [face for faces, _ in groups for face in faces]
    assert read_faces(text("v 0 0 0", "v 1 0 0", "v 0 1 0", *lines))[1] == all_faces


@pytest.mark.parametrize(
    "lines, library",
    [
        (["newmtl a", "Kd 1 0 0", "newmtl b"], {"a": {"Kd": (1.0, 0.0, 0.0)}, "b": {}}),
        (["newmtl a", "newmtl b", "Kd 1 0 0"], {"b": {"Kd": (1.0, 0.0, 0.0)}}),
        (["Kd 1 0 0"], {}),
        (["Kd 1 0 0", "newmtl a"], {"a": {}}),
        (["newmtl a", "Ns 10", "illum 2", "Kd 0.5 0.5 0.5 0.5", "Kd 1 1 1"],
         {"a": {"Ns": 10.0, "illum": 2.0, "Kd": (1.0, 1.0, 1.0)}}),
        (["newmtl a b", "d 0.5", "Tr 0.25", "Ni 1.5", "Ka 0 0 0", "Ks 1 1 1", "map_Kd x.png"],
         {"a": {"d": 0.5, "Tr": 0.25, "Ni": 1.5, "Ka": (0.0, 0.0, 0.0), "Ks": (1.0, 1.0, 1.0)}}),
        (["newmtl a", "Kd 0 0 1", "newmtl b", "Kd 0 1 0", "newmtl a", "Kd 1 0 0"],
         {"a": {"Kd": (1.0, 0.0, 0.0)}, "b": {"Kd": (0.0, 1.0, 0.0)}}),
    ],
)
def test_library_reader(lines, library):
    found = read_library(text(*lines))
    assert found == library and list(found) == list(library)


@pytest.mark.parametrize("lines, error", [(["newmtl a", "Kd 0.5"], IndexError), (["newmtl"], IndexError),
                                          (["newmtl a", "Kd spectral x.rfl"], ValueError), (["newmtl a", "d"], IndexError)])
def test_library_errors(lines, error):
    with pytest.raises(error):
        read_library(text(*lines))


class Lines:
    """A stream that counts readlines() calls and refuses any other use."""

    def __init__(self, lines):
        self.lines, self.calls = lines, 0

    def readlines(self):
        self.calls += 1
        return self.lines


@pytest.mark.parametrize("reader", [read_faces, read_groups, read_library])
def test_readers_call_readlines_once_and_take_any_lines(reader):
    class Line(str):
        pass

    stream = Lines([Line("v 1 2 3"), "newmtl a", "f 1 1 1"])
    reader(stream)
    assert stream.calls == 1
    assert reader(Lines([])) in (([], []), {})
    with pytest.raises(AttributeError):
        reader(object())


def test_readers_on_a_consumed_stream_read_nothing():
    stream = text("v 0 0 0", "v 1 0 0", "v 0 1 0", "f 1 2 3")
    assert len(read_faces(stream)[0]) == 3
    assert read_faces(stream) == ([], [])


def test_random_line_soups_never_crash():
    hypothesis = pytest.importorskip("hypothesis", reason="property test needs hypothesis")
    st = hypothesis.strategies
    token = st.one_of(st.sampled_from(["v", "f", "g", "usemtl", "newmtl", "Kd", "d", "illum", "1", "-1", "0", "2/3",
                                       "//4", "1e309", "nan", "-inf", "x", "#", "\x00", "é", "1_0", "99999999999999"]),
                      st.text(max_size=4))
    line = st.lists(token, max_size=6).map(" ".join)

    @hypothesis.given(st.lists(line, max_size=12), st.sampled_from(["\n", "\r\n", "\t\n"]))
    @hypothesis.settings(max_examples=300, deadline=None)
    def check(lines, ending):
        for reader in (read_faces, read_groups, read_library):
            try:
                result = reader(io.StringIO(ending.join(lines)))
            except (ValueError, IndexError):
                continue
            if reader is not read_library:
                vertices, rest = result
                faces = rest if reader is read_faces else [f for group, _ in rest for f in group]
                assert all(0 <= i < len(vertices) for face in faces for i in face)

    check()


def test_definitions_of_the_readers():
    for reader in (read_faces, read_groups, read_library):
        assert reader.__name__ not in geometry.__all__
        assert reader.__annotations__["file"] == "TextIO"
        assert list(inspect.signature(reader).parameters) == ["file"]
    assert read_faces.__annotations__["return"] == "Tuple[list, list]"
    assert read_groups.__annotations__["return"] == (
        "Tuple[List[List[float]], List[Tuple[List[List[int]], Optional[str]]]]")
    assert read_library.__annotations__["return"] == "dict"
    assert read_faces.__doc__.startswith("Method to parse vertices and faces from .obj file.")
    assert read_library.__doc__.startswith("This method parses the material library of an obj file (mtllib, extension .mtl)")


# Imported meshes

OBJ = "\n".join([CUBE_CORNERS, "g one", "usemtl red", "f 1 2 3", "g two", "usemtl grey", "f 1 3 4", "g three",
                 "f 1 2 5", "g four", "usemtl missing", "f 2 3 5"]) + "\n"
MTL = "newmtl red\nKd 0.8 0.5 0.2\nnewmtl grey\nKa 1 1 1\n"


def test_mesh_fields_and_default_material():
    vertices, faces = [[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]]
    a, b = _Mesh(vertices, faces), _Mesh(vertices, faces, None, identifier="m")
    assert a._vertices is vertices and a._faces is faces and a._identifier is None and b._identifier == "m"
    assert a.material.name == "default-material" and a.material is not b.material
    material = Material("steel")
    assert _Mesh(vertices, faces, material).material is material
    with pytest.raises(TypeError):
        _Mesh(vertices, faces, material, "id")


def test_mesh_to_trimesh_keeps_everything():
    vertices = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 1, 0], [9, 9, 9]]
    mesh = _Mesh(vertices, [[0, 1, 2], [0, 1, 3]])._to_trimesh()
    assert mesh.vertices.tolist() == vertices and mesh.faces.tolist() == [[0, 1, 2], [0, 1, 3]]
    assert len(mesh.visual.uv) == 5


def test_mesh_from_obj_takes_all_groups():
    material = Material("m")
    mesh = _Mesh.from_obj(io.StringIO(OBJ), material, identifier="all")
    assert len(mesh._vertices) == 5 and mesh._faces == [[0, 1, 2], [0, 2, 3], [0, 1, 4], [1, 2, 4]]
    assert mesh.material is material and mesh._identifier == "all"
    assert _Mesh.from_obj(io.StringIO(OBJ)).material.name == "default-material"

    class Sub(_Mesh):
        pass

    assert type(Sub.from_obj(io.StringIO(OBJ))) is Sub
    assert _Mesh.from_obj(io.BytesIO(OBJ.encode()))._vertices == []


@pytest.mark.parametrize("default", [None, Material("fallback")])
def test_assembly_without_library_shares_the_default(default):
    assembly = _MeshAssembly.from_obj(io.StringIO(OBJ), None, default, identifier="a")
    meshes = assembly.children
    assert [m._faces for m in meshes] == [[[0, 1, 2]], [[0, 2, 3]], [[0, 1, 4]], [[1, 2, 4]]]
    assert all(m._vertices is meshes[0]._vertices for m in meshes)
    assert assembly._identifier == "a" and all(m._identifier is None for m in meshes)
    if default is None:
        assert len({id(m.material) for m in meshes}) == 4
        assert {m.material.name for m in meshes} == {"default-material"}
    else:
        assert all(m.material is default for m in meshes)


@pytest.mark.parametrize("default", [None, Material("fallback")])
def test_assembly_with_library_colours_groups_and_defaults_the_rest(default):
    assembly = _MeshAssembly.from_obj(io.StringIO(OBJ), io.StringIO(MTL), default)
    red, grey, unnamed, missing = assembly.children
    assert red.material.name == "mesh_material" and tuple(red.material.color) == (204, 127, 51)
    assert red.material.roughness == 1.0 and red.material.metalness == 0.5 and red.material.opacity == 1.0
    for mesh in (grey, unnamed, missing):
        if default is None:
            assert mesh.material.name == "default-material"
        else:
            assert mesh.material is default


def test_library_materials_are_made_per_group_and_empty_library_counts_as_none():
    obj = CUBE_CORNERS + "usemtl red\nf 1 2 3\ng b\nusemtl red\nf 1 2 4\n"
    first, second = _MeshAssembly.from_obj(io.StringIO(obj), io.StringIO(MTL)).children
    assert first.material is not second.material and first.material.color == second.material.color
    default = Material("d")
    assert all(m.material is default for m in _MeshAssembly.from_obj(io.StringIO(obj), "", default).children)
    assert all(m.material is default for m in _MeshAssembly.from_obj(io.StringIO(obj), io.StringIO(""), default).children)


@pytest.mark.parametrize("kd, error", [("nan 0 0", ValueError), ("inf 0 0", OverflowError), ("2 0 0", ValueError)])
def test_bad_library_colours_propagate(kd, error):
    with pytest.raises(error):
        _MeshAssembly.from_obj(io.StringIO(OBJ), io.StringIO(f"newmtl red\nKd {kd}\n"))


def test_assembly_without_faces_has_no_meshes_and_subclasses_are_kept():
    class Sub(_MeshAssembly):
        pass

    assembly = Sub.from_obj(io.StringIO(CUBE_CORNERS + "g a\n"))
    assert type(assembly) is Sub and assembly.children == []


def test_assembly_scene_labels_meshes_by_class():
    scene = _MeshAssembly.from_obj(io.StringIO(OBJ), io.StringIO(MTL))._to_trimesh()
    metadata = [a["metadata"] for _, _, a in scene.graph.to_edgelist()]
    assert metadata == [{"default-identifier": "_Mesh"}] * 4


def test_obj_written_by_trimesh_survives_and_exports(gltf_validator):
    box = trimesh.creation.box(extents=(1, 2, 3))
    box.visual = trimesh.visual.TextureVisuals(
        material=trimesh.visual.material.SimpleMaterial(diffuse=[204, 127, 51, 255]))
    cylinder = trimesh.creation.cylinder(radius=0.5, height=2, sections=12)
    cylinder.apply_translation((3, 0, 0))
    scene = trimesh.Scene({"box": box, "cylinder": cylinder})
    obj_text, extra = trimesh.exchange.obj.export_obj(scene, include_texture=True, return_texture=True,
                                                      mtl_name="scene.mtl")
    vertices, faces = read_faces(io.StringIO(obj_text))
    together = trimesh.util.concatenate([box, cylinder])
    assert len(faces) == len(together.faces)
    assert np.allclose(sorted(map(tuple, vertices)), sorted(map(tuple, together.vertices.tolist())), atol=1e-6)
    assert np.isclose(trimesh.Trimesh(vertices, faces, process=False).area, together.area)
    library = read_library(io.StringIO(extra["scene.mtl"].decode()))
    assert [round(c * 255) for c in next(iter(library.values()))["Kd"]] == [204, 127, 51]
    assembly = _MeshAssembly.from_obj(io.StringIO(obj_text), io.StringIO(extra["scene.mtl"].decode()))
    assert sum(len(m._faces) for m in assembly.children) == len(together.faces)
    assert {m.material.name for m in assembly.children} == {"mesh_material"}
    glb = geometry._GLTF.to_gltf(assembly, _Mesh.from_obj(io.StringIO(obj_text))).getvalue()
    assert gltf_validator(glb)["issues"]["numErrors"] == 0


def test_definitions_of_the_mesh_classes():
    assert "_Mesh" not in geometry.__all__ and "_MeshAssembly" not in geometry.__all__
    assert _Mesh.__doc__ is None and _MeshAssembly.__doc__ is None
    assert str(inspect.signature(_Mesh.__init__)) == (
        "(self, vertices: 'List[List[float]]', faces: 'List[List[int]]', material: 'Material' = None, *, "
        "identifier: 'str' = None)")
    assert str(inspect.signature(_Mesh.from_obj)) == (
        "(file: 'TextIO', material: 'Material' = None, *, identifier: 'str' = None) -> \"'_Mesh'\"")
    assert str(inspect.signature(_MeshAssembly.__init__)) == (
        "(self, meshes: 'List[_Mesh]', *, identifier: 'str' = None)")
    assert str(inspect.signature(_MeshAssembly.from_obj)) == (
        "(file: 'TextIO', material_library: 'TextIO' = None, default_material: 'Material' = None, *, "
        "identifier: 'str' = None) -> \"'_MeshAssembly'\"")
    assert _Mesh._to_trimesh.__annotations__ == {"return": "trimesh.parent.Geometry3D"}
    assert _MeshAssembly.__bases__ == (geometry.Group,)
