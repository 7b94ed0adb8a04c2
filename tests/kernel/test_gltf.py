"""_GLTF: scene assembly, node naming and GLB export, read back from the bytes."""

import copy
import inspect
import io
import pathlib
import re
import subprocess
import sys
import uuid

import numpy as np
import pytest

import quarnel.geometry as geometry
from glb import glb_json
from quarnel._vendor import trimesh
from quarnel.core import File
from quarnel.geometry import Group, Material, TransformableObject, _GLTF

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "scene.py"
HEX_NAME = re.compile(r"[0-9a-f]{32}")
REAL_EXPORT_GLB = trimesh.exchange.gltf.export_glb


def box_mesh(material=None):
    mesh = trimesh.creation.box()
    mesh.visual = (material or Material("box"))._to_trimesh(len(mesh.vertices))
    return mesh


class Leaf(TransformableObject):
    def _to_trimesh(self):
        return box_mesh()


class Other(Leaf):
    pass


class SubGroup(Group):
    pass


class DuckLeaf:
    """A scene object by contract only: no base class."""

    def __init__(self, identifier=None):
        self._identifier = identifier
        self._transformation = np.identity(4)

    def _to_trimesh(self):
        return box_mesh()


class Tagged(TransformableObject):
    """A composite whose part carries metadata of its own choosing."""

    def __init__(self, metadata, *, identifier=None):
        super().__init__(identifier=identifier)
        self.metadata = metadata

    def _to_trimesh(self):
        scene = trimesh.Scene(base_frame=uuid.uuid4().hex)
        _GLTF.add_geometry_to_scene(scene, box_mesh(), **self.metadata)
        return scene


@pytest.fixture
def export(gltf_validator):
    """to_gltf of the objects; checks the file is a valid GLB and returns its bytes."""

    def run(*objects):
        file = _GLTF.to_gltf(*objects)
        assert isinstance(file, File)
        data = file.getvalue()
        report = gltf_validator(data)
        assert report["issues"]["numErrors"] == 0, report["issues"]["messages"]
        return data

    return run


@pytest.fixture
def exports(monkeypatch):
    """Records each export_glb call (scene, post-processor, logger state) and runs the real exporter."""
    calls = []

    def recording(scene, **kwargs):
        calls.append({"scene": scene, "kwargs": kwargs, "logger_disabled": geometry.trimesh_logger.disabled})
        return REAL_EXPORT_GLB(scene, **kwargs)

    monkeypatch.setattr(trimesh.exchange.gltf, "export_glb", recording)
    return calls


@pytest.fixture
def logger_enabled():
    yield
    # Leave no test with the library logger off, whatever it did.
    geometry.trimesh_logger.disabled = False


def name_tree(data):
    """The node names of a GLB from its scene root down: (name, [children...])."""
    document = glb_json(data)
    nodes = document["nodes"]

    def walk(index):
        node = nodes[index]
        return (node.get("name"), [walk(child) for child in node.get("children", [])])

    [root] = document["scenes"][document["scene"]]["nodes"]
    return walk(root)


def leaf(name):
    return (name, [])


# --- the class -----------------------------------------------------------------


def test_class_is_a_plain_namespace_outside_all():
    assert _GLTF.__bases__ == (object,)
    assert _GLTF.__doc__ is None
    assert "_GLTF" not in geometry.__all__
    assert isinstance(vars(_GLTF)["add_geometry_to_scene"], staticmethod)
    assert isinstance(vars(_GLTF)["to_gltf"], classmethod)


def test_member_signatures_and_annotations():
    add = _GLTF.add_geometry_to_scene
    assert str(inspect.signature(add)) == (
        "(scene: 'trimesh.Scene', geometry: 'trimesh.parent.Geometry3D', *, "
        "transform: 'np.ndarray' = None, **metadata: 'Any') -> 'str'")
    assert add.__doc__ == " Method to add geometry to an existing scene. "
    to_gltf = vars(_GLTF)["to_gltf"].__func__
    assert str(inspect.signature(to_gltf)) == "(cls, *objects: \"'TransformableObject'\") -> 'File'"
    assert to_gltf.__doc__ is None
    assert to_gltf.__qualname__ == "_GLTF.to_gltf"


# --- add_geometry_to_scene -------------------------------------------------------


@pytest.mark.parametrize("make_geometry", [
    box_mesh,
    lambda: trimesh.load_path(np.array([[0.0, 0.0, 0.0], [1.0, 2.0, 3.0]])),
], ids=["mesh", "path"])
def test_single_geometry_gets_one_fresh_name_for_node_and_geometry(make_geometry):
    scene = trimesh.Scene(base_frame="root")
    item = make_geometry()
    transform = np.diag([2.0, 2.0, 2.0, 1.0])
    labels = {"default-identifier": "Leaf", "any key": [1]}
    name = _GLTF.add_geometry_to_scene(scene, item, transform=transform, **labels)
    assert HEX_NAME.fullmatch(name)
    assert scene.geometry[name] is item
    edge = scene.graph.transforms.edge_data[("root", name)]
    assert edge["geometry"] == name
    assert edge["metadata"] == labels and edge["metadata"] is not labels
    np.testing.assert_array_equal(edge["matrix"], transform)
    assert _GLTF.add_geometry_to_scene(scene, make_geometry()) != name


def test_without_transform_the_node_sits_at_identity():
    scene = trimesh.Scene(base_frame="root")
    name = _GLTF.add_geometry_to_scene(scene, box_mesh())
    np.testing.assert_array_equal(scene.graph[name][0], np.identity(4))
    assert scene.graph.transforms.edge_data[("root", name)]["metadata"] == {}


def test_sub_scene_is_merged_by_reference_under_its_own_root():
    inner = trimesh.Scene(base_frame="inner-root")
    mesh = box_mesh()
    inner_transform = np.array([[1.0, 0, 0, 3], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    part = _GLTF.add_geometry_to_scene(inner, mesh, transform=inner_transform, **{"default-identifier": "Leaf"})

    scene = trimesh.Scene(base_frame="root")
    outer_transform = np.diag([1.0, 2.0, 1.0, 1.0])
    name = _GLTF.add_geometry_to_scene(scene, inner, transform=outer_transform, **{"default-identifier": "Group"})

    assert name == "inner-root"
    assert scene.geometry[part] is mesh
    edges = scene.graph.transforms.edge_data
    assert edges[("root", "inner-root")]["metadata"] == {"default-identifier": "Group"}
    np.testing.assert_array_equal(edges[("root", "inner-root")]["matrix"], outer_transform)
    assert edges[("inner-root", part)]["metadata"] == {"default-identifier": "Leaf"}
    np.testing.assert_array_equal(scene.graph[part][0], outer_transform @ inner_transform)
    # The sub-scene itself is not changed by the merge.
    assert list(inner.geometry) == [part] and inner.graph.base_frame == "inner-root"


def test_merging_the_same_geometry_twice_keeps_one_entry():
    inner = trimesh.Scene(base_frame="inner")
    _GLTF.add_geometry_to_scene(inner, box_mesh())
    scene = trimesh.Scene(base_frame="root")
    _GLTF.add_geometry_to_scene(scene, inner)
    _GLTF.add_geometry_to_scene(scene, inner)
    assert len(scene.geometry) == 1


@pytest.mark.parametrize("args, kwargs", [
    ((trimesh.Scene(), box_mesh(), np.identity(4)), {}),
    ((trimesh.Scene(),), {}),
    ((), {"geometry": box_mesh()}),
])
def test_add_geometry_binding_errors(args, kwargs):
    with pytest.raises(TypeError):
        _GLTF.add_geometry_to_scene(*args, **kwargs)


# --- the naming of nodes in the file ----------------------------------------------

NAMING_CASES = {
    "no identifiers: class names everywhere": (
        lambda: (Group([Leaf(), Other()]),),
        (None, [("Group", [leaf("Leaf"), leaf("Other")])]),
    ),
    "first of two objects has an identifier": (
        lambda: (Leaf(identifier="first"), Other()),
        (None, [leaf("first"), leaf(None)]),
    ),
    "identifier on one child switches the whole file": (
        lambda: (Group([Leaf(), Other(identifier="inner")]), Leaf()),
        (None, [(None, [leaf(None), leaf("inner")]), leaf(None)]),
    ),
    "identifier deep in nested groups": (
        lambda: (Group([Group([Leaf(identifier="deep")]), Other()]),),
        (None, [(None, [(None, [leaf("deep")]), leaf(None)])]),
    ),
    "group with identifier, children without": (
        lambda: (Group([Leaf(), Other()], identifier="assembly"),),
        (None, [("assembly", [leaf(None), leaf(None)])]),
    ),
    "empty identifiers count as none": (
        lambda: (Leaf(identifier=""), Group([Other(identifier="")], identifier="")),
        (None, [leaf("Leaf"), ("Group", [leaf("Other")])]),
    ),
    "exact class names, also of plain contract objects": (
        lambda: (SubGroup([DuckLeaf()]), Group([])),
        (None, [("SubGroup", [leaf("DuckLeaf")]), leaf("Group")]),
    ),
    "parts added without labels have no name": (
        lambda: (Tagged({}),),
        (None, [("Tagged", [leaf(None)])]),
    ),
}


@pytest.mark.parametrize("build, expected", NAMING_CASES.values(), ids=NAMING_CASES.keys())
def test_node_names(export, build, expected):
    data = export(*build())
    assert name_tree(data) == expected
    # Only the two identifier keys were in the extras, and they are gone.
    assert not any("extras" in node for node in glb_json(data)["nodes"])


def test_other_extras_keys_stay(export):
    data = export(Tagged({"default-identifier": "Part", "material-code": "S235"}))
    assert name_tree(data) == (None, [("Tagged", [leaf("Part")])])
    extras = [node["extras"] for node in glb_json(data)["nodes"] if "extras" in node]
    assert extras == [{"material-code": "S235"}]


def test_falsy_explicit_identifier_switches_to_identifiers_and_names_nothing(export):
    data = export(Tagged({"explicit-identifier": "", "default-identifier": "Part"}), Leaf())
    assert name_tree(data) == (None, [(None, [leaf(None)]), leaf(None)])


def test_glb_loads_back_with_placements_and_names(export):
    near = Leaf(identifier="near")
    near.translate((10, 0, 0))
    group = Group([near, Leaf(identifier="far")], identifier="pair")
    group.translate((0, 5, 0))
    data = export(group)

    scene = trimesh.load(io.BytesIO(data), file_type="glb")
    assert len(scene.geometry) == 2
    assert {"near", "far", "pair"} <= set(scene.graph.nodes)
    np.testing.assert_allclose(scene.graph["near"][0][:3, 3], [10, 5, 0])
    np.testing.assert_allclose(scene.graph["far"][0][:3, 3], [0, 5, 0])
    np.testing.assert_allclose(scene.bounds, [[-0.5, 4.5, -0.5], [10.5, 5.5, 0.5]])


def test_no_objects_gives_a_file_with_only_the_root(export):
    data = export()
    assert glb_json(data)["nodes"] == [{}]


# --- the post-processor --------------------------------------------------------------


def captured_postprocessor(exports):
    _GLTF.to_gltf(Leaf())
    return exports[-1]["kwargs"]["tree_postprocessor"]


def test_export_gets_the_scene_and_only_a_fresh_post_processor(exports):
    meshes = []

    class Recorded(Leaf):
        def _to_trimesh(self):
            meshes.append(super()._to_trimesh())
            return meshes[-1]

    _GLTF.to_gltf(Group([Recorded()]), Recorded())
    _GLTF.to_gltf(Leaf())
    first, second = exports
    assert list(first["kwargs"]) == ["tree_postprocessor"]
    # The meshes reach the exported scene as the very objects, not copies.
    assert sorted(map(id, first["scene"].geometry.values())) == sorted(map(id, meshes))
    assert HEX_NAME.fullmatch(first["scene"].graph.base_frame)
    process = first["kwargs"]["tree_postprocessor"]
    assert process is not second["kwargs"]["tree_postprocessor"]
    assert process.__name__ == "postprocess_tree"
    assert process.__qualname__ == "_GLTF.to_gltf.<locals>.postprocess_tree"
    assert process.__module__ == "quarnel.geometry"
    assert process.__annotations__ == {"tree": "dict", "return": "dict"}
    assert "identifier" in process.__doc__


@pytest.mark.parametrize("nodes, expected", [
    pytest.param(
        [{"name": "root"},
         {"name": "a", "extras": {"default-identifier": "Leaf"}},
         {"name": "b", "extras": {"default-identifier": "", "colour": 1}},
         {"name": "c", "extras": {}}],
        [{}, {"name": "Leaf"}, {"extras": {"colour": 1}}, {}],
        id="default mode"),
    pytest.param(
        [{"name": "root"},
         {"name": "a", "extras": {"default-identifier": "Leaf"}},
         {"name": "b", "extras": {"explicit-identifier": "x", "default-identifier": "Leaf", "k": None}},
         {"name": "c", "extras": {"explicit-identifier": None, "default-identifier": "Leaf"}}],
        [{}, {}, {"name": "x", "extras": {"k": None}}, {}],
        id="identifier mode"),
])
def test_post_processor_names_nodes_in_place(exports, nodes, expected):
    process = captured_postprocessor(exports)
    tree = {"nodes": copy.deepcopy(nodes), "meshes": [{"name": "kept"}]}
    assert process(tree) is tree
    assert tree == {"nodes": expected, "meshes": [{"name": "kept"}]}


@pytest.mark.parametrize("tree", [{}, {"nodes": [{"extras": {"default-identifier": "Leaf"}}]}])
def test_post_processor_key_errors(exports, tree):
    process = captured_postprocessor(exports)
    with pytest.raises(KeyError):
        process(tree)


# --- to_gltf's flow --------------------------------------------------------------------


def test_objects_are_read_in_order_and_added_through_the_calling_class(exports):
    events, added = [], []

    class Watched:
        def __init__(self, label):
            self.label = label
            self.mesh = box_mesh()
            self.matrix = np.identity(4)

        @property
        def _identifier(self):
            events.append((self.label, "_identifier"))
            return self.label

        @property
        def _transformation(self):
            events.append((self.label, "_transformation"))
            return self.matrix

        def _to_trimesh(self):
            events.append((self.label, "_to_trimesh"))
            return self.mesh

    class Exporter(_GLTF):
        @staticmethod
        def add_geometry_to_scene(scene, geometry, *, transform=None, **metadata):
            added.append((geometry, transform, metadata))
            return _GLTF.add_geometry_to_scene(scene, geometry, transform=transform, **metadata)

    first, second = Watched("a"), Watched(None)
    file = Exporter.to_gltf(first, second)
    assert isinstance(file, File)
    assert [e for _, e in events] == ["_identifier", "_to_trimesh", "_transformation"] * 2
    assert [label for label, _ in events] == ["a"] * 3 + [None] * 3
    assert added[0][0] is first.mesh and added[0][1] is first.matrix
    assert added[0][2] == {"default-identifier": "Watched", "explicit-identifier": "a"}
    assert added[1][2] == {"default-identifier": "Watched"}


def test_logger_is_off_during_export_and_on_after_success(exports, logger_enabled):
    geometry.trimesh_logger.disabled = True
    _GLTF.to_gltf(Leaf())
    assert exports[-1]["logger_disabled"] is True
    assert geometry.trimesh_logger.disabled is False


class Broken(Leaf):
    def _to_trimesh(self):
        # A new error each time: raising one instance again would extend its traceback.
        self.error = RuntimeError("no geometry")
        raise self.error


def test_object_failure_propagates_unchanged_and_logger_is_on_again(logger_enabled):
    broken = Broken()
    with pytest.raises(RuntimeError) as caught:
        _GLTF.to_gltf(Leaf(), broken)
    assert caught.value is broken.error
    assert geometry.trimesh_logger.disabled is False


def test_missing_contract_member_propagates(logger_enabled):
    incomplete = DuckLeaf()
    del incomplete._transformation
    with pytest.raises(AttributeError):
        _GLTF.to_gltf(incomplete)
    assert geometry.trimesh_logger.disabled is False


def test_export_failure_propagates_after_the_file_was_made(monkeypatch, logger_enabled):
    made, error = [], ValueError("exporter failed")

    class CountedFile(File):
        def __init__(self):
            super().__init__()
            made.append(self)

    def failing(scene, **kwargs):
        raise error

    monkeypatch.setattr(geometry, "File", CountedFile)
    monkeypatch.setattr(trimesh.exchange.gltf, "export_glb", failing)
    with pytest.raises(ValueError) as caught:
        _GLTF.to_gltf(Leaf())
    assert caught.value is error
    assert len(made) == 1 and made[0].getvalue() == b""
    assert geometry.trimesh_logger.disabled is False


def test_post_processor_failure_ends_the_export(monkeypatch, logger_enabled):
    def export_with_nameless_node(scene, tree_postprocessor):
        return tree_postprocessor({"nodes": [{}]})

    monkeypatch.setattr(trimesh.exchange.gltf, "export_glb", export_with_nameless_node)
    with pytest.raises(KeyError):
        _GLTF.to_gltf(Leaf())
    assert geometry.trimesh_logger.disabled is False


def test_file_creation_failure_propagates(monkeypatch, logger_enabled):
    def no_file():
        raise MemoryError("no room")

    monkeypatch.setattr(geometry, "File", no_file)
    with pytest.raises(MemoryError, match="no room"):
        _GLTF.to_gltf(Leaf())
    assert geometry.trimesh_logger.disabled is False


# --- writing into the File ---------------------------------------------------------


def file_class(events, *, write_error=None, exit_result=None, exit_error=None):
    """A File stand-in whose open_binary context records what happens to it."""

    class Stream:
        def write(self, content):
            events.append(("write", content))
            if write_error is not None:
                raise write_error

    class Context:
        def __enter__(self):
            events.append("enter")
            return Stream()

        def __exit__(self, *info):
            events.append(("exit", info))
            if exit_error is not None:
                raise exit_error
            return exit_result

    class RecordingFile:
        def open_binary(self):
            events.append("open")
            return Context()

    return RecordingFile


def test_content_is_written_once_inside_the_context(monkeypatch, exports):
    events = []
    monkeypatch.setattr(geometry, "File", file_class(events))
    file = _GLTF.to_gltf(Leaf())
    assert type(file).__name__ == "RecordingFile"
    assert events[:2] == ["open", "enter"]
    (_, content), exit_event = events[2:]
    assert isinstance(content, bytes) and content.startswith(b"glTF")
    assert exit_event == ("exit", (None, None, None))


def test_write_error_goes_to_the_context_exit_and_propagates(monkeypatch, logger_enabled):
    events, error = [], OSError("disk full")
    monkeypatch.setattr(geometry, "File", file_class(events, write_error=error))
    with pytest.raises(OSError) as caught:
        _GLTF.to_gltf(Leaf())
    assert caught.value is error
    kind, (exc_type, exc_value, traceback) = events[-1]
    assert (kind, exc_type, exc_value) == ("exit", OSError, error)
    assert traceback is not None
    assert geometry.trimesh_logger.disabled is False


def test_write_error_suppressed_by_the_exit_returns_the_file(monkeypatch):
    events = []
    monkeypatch.setattr(geometry, "File", file_class(events, write_error=OSError("x"), exit_result=1))
    file = _GLTF.to_gltf(Leaf())
    assert type(file).__name__ == "RecordingFile"
    assert geometry.trimesh_logger.disabled is False


def test_error_raised_by_the_exit_replaces_the_write_error(monkeypatch, logger_enabled):
    write_error, exit_error = OSError("write"), RuntimeError("exit")
    monkeypatch.setattr(geometry, "File", file_class([], write_error=write_error, exit_error=exit_error))
    with pytest.raises(RuntimeError) as caught:
        _GLTF.to_gltf(Leaf())
    assert caught.value is exit_error
    assert caught.value.__context__ is write_error


def test_exit_re_raising_the_write_error_propagates_it_as_is(monkeypatch, logger_enabled):
    write_error = OSError("write")
    monkeypatch.setattr(geometry, "File", file_class([], write_error=write_error, exit_error=write_error))
    with pytest.raises(OSError) as caught:
        _GLTF.to_gltf(Leaf())
    assert caught.value is write_error
    assert caught.value.__context__ is None


def test_open_binary_without_context_protocol_raises_type_error(monkeypatch, logger_enabled):
    class NoContext:
        def open_binary(self):
            return io.BytesIO().write

    monkeypatch.setattr(geometry, "File", NoContext)
    with pytest.raises(TypeError, match="context manager protocol"):
        _GLTF.to_gltf(Leaf())
    assert geometry.trimesh_logger.disabled is False


# --- the example ---------------------------------------------------------------------


def run_example(out):
    result = subprocess.run([sys.executable, str(EXAMPLE), str(out)], capture_output=True, text=True,
                            timeout=120, check=False)
    assert result.returncode == 0, result.stderr
    return result


def test_example_scene_writes_a_valid_named_glb(tmp_path, gltf_validator):
    out = tmp_path / "pavilion.glb"
    result = run_example(out)
    data = out.read_bytes()
    assert result.stdout == (
        "I-profile: area 0.0106, centroid (0.1, 0.15), Ix 0.000171713, Iy 2.66883e-05\n"
        f"wrote {out}: {len(data)} bytes, 114 nodes (20 named)\n"
    )
    assert gltf_validator(data)["issues"]["numErrors"] == 0
    names = [node.get("name") for node in glb_json(data)["nodes"]]
    assert sorted(filter(None, names)) == ["I-profile", "arch", "bench", *(f"bollard-{n}" for n in range(1, 6)),
                                           "colonnade", "dome", "finial", "floor slab", "gazebo", "glass wall",
                                           "plinth", "ring beam", "roof", "sculpture", "spire", "structure"]
    assert len(glb_json(data)["meshes"]) == 80  # the five bollards share one


def test_example_meshes_are_wound_outward(tmp_path):
    """A viewer that culls back faces shows the outside of every mesh in the example's file.

    Each triangle mesh, placed in the world as the file places it, has a signed
    volume (measured from the centre of its vertices) that is positive, or zero
    for flat and two-sided surfaces; an inward-wound mesh has a negative one.
    """
    out = tmp_path / "pavilion.glb"
    run_example(out)
    scene = trimesh.load(str(out), file_type="glb", process=False)
    volumes = {}
    for node in scene.graph.nodes_geometry:
        matrix, name = scene.graph[node]
        mesh = scene.geometry[name]
        if isinstance(mesh, trimesh.Trimesh):
            vertices = trimesh.transform_points(mesh.vertices, matrix)
            volumes[node] = np.linalg.det(vertices[mesh.faces] - vertices.mean(axis=0)).sum() / 6
    assert len(volumes) > 50
    assert {node: volume for node, volume in volumes.items() if volume < -1e-9} == {}
    # the sculpture, read from the example's OBJ text: its plinth and its pyramid
    sculpture = [volumes[node] for node in scene.graph.transforms.successors("sculpture") if node in volumes]
    assert len(sculpture) == 2 and min(sculpture) > 0.1
