import abc
import inspect
import re
import types

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel._vendor import trimesh
from quarnel.geometry import Group, TransformableObject

HEX_NAME = re.compile(r"^[0-9a-f]{32}$")


class Box(TransformableObject):
    def _to_trimesh(self):
        return trimesh.creation.box()


class SubBox(Box):
    pass


class Assembly(Group):
    """A composite of the kind the module builds on Group."""

    def __init__(self, parts, *, identifier=None):
        super().__init__(parts, identifier=identifier)
        self.note = "assembly"


@pytest.fixture
def a():
    return Box(identifier="a")


@pytest.fixture
def b():
    return Box()


class RecordingGLTF:
    """Stands in for _GLTF: records every add_geometry_to_scene call."""

    def __init__(self):
        self.calls = []

    def add_geometry_to_scene(self, scene, geometry, *, transform=None, **metadata):
        self.calls.append(types.SimpleNamespace(scene=scene, geometry=geometry, transform=transform, metadata=metadata))
        return "node"


@pytest.fixture
def recording_gltf(monkeypatch):
    recorder = RecordingGLTF()
    monkeypatch.setattr(geometry, "_GLTF", recorder, raising=False)
    return recorder


# --- construction ------------------------------------------------------------


@pytest.mark.parametrize(
    "source",
    [lambda a, b: [a, b], lambda a, b: (a, b), lambda a, b: (x for x in (a, b)), lambda a, b: {a: 1, b: 2}],
    ids=["list", "tuple", "generator", "dict"],
)
def test_constructor_copies_any_iterable_into_a_new_list(a, b, source):
    objects = source(a, b)
    group = Group(objects)
    assert type(group.children) is list and group.children is not objects
    assert group.children == [a, b]
    assert group.children[0] is a and group.children[1] is b


def test_constructor_keeps_no_reference_to_the_callers_list(a, b):
    objects = [a]
    group = Group(objects)
    objects.append(b)
    assert group.children == [a]


def test_constructor_does_not_wrap_a_single_object(a):
    with pytest.raises(TypeError, match="'Box' object is not iterable"):
        Group(a)


def test_group_is_a_transformable_object_with_identity_and_identifier():
    group = Group([], identifier="g")
    assert isinstance(group, TransformableObject)
    assert group._identifier == "g" and Group([])._identifier is None
    assert np.array_equal(group._transformation, np.identity(4))
    with pytest.raises(TypeError):
        Group([], "g")
    with pytest.raises(TypeError):
        Group()


def test_base_constructor_is_reached_through_the_method_resolution_order():
    # Group.__init__ must go to the next class of the instance's MRO (here a
    # mixin), not to TransformableObject by name.
    seen = []

    class Tagged(TransformableObject):
        def __init__(self, *, identifier=None):
            seen.append(identifier)
            super().__init__(identifier=identifier)

    class TaggedGroup(Group, Tagged):
        pass

    group = TaggedGroup([1, 2], identifier="t")
    assert seen == ["t"]
    assert group._identifier == "t" and group.children == [1, 2]
    assert np.array_equal(group._transformation, np.identity(4))


def test_python_subclass_reaches_the_group_constructor_with_super(a):
    assembly = Assembly((a,), identifier="asm")
    assert assembly.children == [a] and assembly._identifier == "asm" and assembly.note == "assembly"


# --- add and children --------------------------------------------------------


class Items(list):
    pass


@pytest.mark.parametrize(
    "argument, expected",
    [
        (lambda a, b: [a, b], lambda a, b, arg: [a, b]),
        (lambda a, b: (a,), lambda a, b, arg: [a]),
        (lambda a, b: a, lambda a, b, arg: [a]),
        (lambda a, b: Items([b, a]), lambda a, b, arg: [b, a]),
        (lambda a, b: Group([a, b]), lambda a, b, arg: [arg]),
        (lambda a, b: {a}, lambda a, b, arg: [arg]),
        (lambda a, b: (x for x in (a, b)), lambda a, b, arg: [arg]),
        (lambda a, b: [], lambda a, b, arg: []),
    ],
    ids=["list", "tuple", "single", "list-subclass", "group", "set", "generator", "empty-list"],
)
def test_add_extends_by_lists_and_tuples_and_appends_anything_else(a, b, argument, expected):
    group = Group([b])
    arg = argument(a, b)
    assert group.add(arg) is None
    assert group.children[0] is b
    added = group.children[1:]
    assert len(added) == len(expected(a, b, arg))
    assert all(x is y for x, y in zip(added, expected(a, b, arg)))


def test_children_is_the_groups_own_list(a, b):
    group = Group([a])
    assert group.children is group.children is group._children
    group.children.append(b)
    assert group.children == [a, b]
    with pytest.raises(AttributeError):
        group.children = []


# --- duplicate ---------------------------------------------------------------


def test_duplicate_copies_groups_shares_leaves_and_matrices(a, b):
    inner = Group([b], identifier="inner").translate((0, 1, 0))
    outer = Group([a, inner, a], identifier="outer").rotate(0.5, (0, 0, 1))
    copy = outer.duplicate()
    assert type(copy) is Group and copy is not outer
    assert copy._identifier is None
    assert copy._transformation is outer._transformation
    first, copied_inner, last = copy.children
    assert first is a and last is a
    assert type(copied_inner) is Group and copied_inner is not inner
    assert copied_inner._identifier is None
    assert copied_inner._transformation is inner._transformation
    assert copied_inner.children[0] is b
    assert copy.children is not outer.children and inner.children == [b]


def test_duplicate_turns_subclasses_into_plain_groups(a, b):
    nested = Assembly([b], identifier="nested")
    assembly = Assembly([a, nested], identifier="asm").translate((3, 0, 0))
    copy = assembly.duplicate()
    assert type(copy) is Group and type(copy.children[1]) is Group
    assert copy.children[0] is a and copy.children[1].children == [b]
    assert copy._transformation is assembly._transformation
    assert not hasattr(copy, "note")


def test_moving_a_duplicate_leaves_the_original_in_place(a):
    group = Group([a]).translate((1, 0, 0))
    before = group._transformation.copy()
    copy = group.duplicate().translate((0, 5, 0))
    assert np.array_equal(group._transformation, before)
    assert not np.array_equal(copy._transformation, before)


def test_duplicate_uses_the_module_group_class_at_call_time(monkeypatch, a):
    class Marked(Group):
        pass

    group = Group([a, Group([])])
    monkeypatch.setattr(geometry, "Group", Marked)
    copy = group.duplicate()
    # the new top level is made by the rebound class; the nested plain Group
    # is no instance of it, so it is shared like a leaf
    assert type(copy) is Marked
    assert copy.children[0] is a and copy.children[1] is group.children[1]


def test_duplicate_passes_on_a_childs_error_and_leaves_the_group(a):
    class Broken(Group):
        def duplicate(self):
            raise RuntimeError("cannot duplicate")

    group = Group([a, Broken([])])
    with pytest.raises(RuntimeError, match="cannot duplicate"):
        group.duplicate()
    assert len(group.children) == 2


# --- _to_trimesh (with a stand-in exporter) -----------------------------------


def test_to_trimesh_builds_a_fresh_scene_with_a_random_hex_root(recording_gltf):
    group = Group([])
    first, second = group._to_trimesh(), group._to_trimesh()
    assert isinstance(first, trimesh.Scene) and first is not second
    assert HEX_NAME.match(first.graph.base_frame) and HEX_NAME.match(second.graph.base_frame)
    assert first.graph.base_frame != second.graph.base_frame
    assert recording_gltf.calls == []


@pytest.mark.parametrize(
    "child, labels",
    [
        (lambda: Box(), {"default-identifier": "Box"}),
        (lambda: Box(identifier=""), {"default-identifier": "Box"}),
        (lambda: Box(identifier=0), {"default-identifier": "Box"}),
        (lambda: Box(identifier="beam"), {"default-identifier": "Box", "explicit-identifier": "beam"}),
        (lambda: SubBox(identifier=7), {"default-identifier": "SubBox", "explicit-identifier": 7}),
        (lambda: Assembly([]), {"default-identifier": "Assembly"}),
    ],
    ids=["none", "empty", "falsy", "explicit", "subclass", "group-subclass"],
)
def test_to_trimesh_labels_each_child(recording_gltf, child, labels):
    made = child()
    Group([made])._to_trimesh()
    (call,) = recording_gltf.calls
    assert call.metadata == labels
    assert list(call.metadata) == list(labels)


def test_to_trimesh_hands_each_child_with_its_geometry_and_matrix(recording_gltf, a, b):
    b.translate((1, 2, 3))
    group = Group([a, b, a])
    scene = group._to_trimesh()
    assert [call.scene for call in recording_gltf.calls] == [scene] * 3
    assert [call.transform for call in recording_gltf.calls] == [a._transformation, b._transformation, a._transformation]
    assert all(call.transform is child._transformation for call, child in zip(recording_gltf.calls, group.children))
    assert all(isinstance(call.geometry, trimesh.Trimesh) for call in recording_gltf.calls)


def test_to_trimesh_reads_identifier_then_geometry_then_matrix(recording_gltf):
    reads = []
    late = np.diag([2.0, 2.0, 2.0, 1.0])

    class Watched(Box):
        def __getattribute__(self, name):
            if name in ("_identifier", "_to_trimesh", "_transformation"):
                reads.append(name)
            return super().__getattribute__(name)

        def _to_trimesh(self):
            self._transformation = late
            return super()._to_trimesh()

    Group([Watched()])._to_trimesh()
    assert reads == ["_identifier", "_to_trimesh", "_transformation"]
    assert recording_gltf.calls[0].transform is late


def test_to_trimesh_looks_its_helpers_up_at_call_time(monkeypatch, recording_gltf, a):
    made = []

    class FakeScene:
        def __init__(self, *, base_frame):
            made.append(base_frame)

    monkeypatch.setattr(geometry, "trimesh", types.SimpleNamespace(Scene=FakeScene))
    monkeypatch.setattr(geometry, "uuid", types.SimpleNamespace(uuid4=lambda: types.SimpleNamespace(hex="root")))
    scene = Group([a])._to_trimesh()
    assert type(scene) is FakeScene and made == ["root"]
    assert recording_gltf.calls[0].scene is scene


def test_to_trimesh_passes_on_a_childs_error(recording_gltf, a):
    class Failing(Box):
        def _to_trimesh(self):
            raise ValueError("no geometry")

    group = Group([a, Failing()])
    with pytest.raises(ValueError, match="no geometry"):
        group._to_trimesh()
    assert len(recording_gltf.calls) == 1 and len(group.children) == 2


# --- _to_trimesh with the real exporter ---------------------------------------


def test_to_trimesh_nests_sub_scenes_under_their_own_labelled_frames(a, b):
    inner = Group([b]).translate((0, 0, 1))
    scene = Group([a, inner, Group([])])._to_trimesh()
    graph, root = scene.graph.transforms, scene.graph.base_frame
    edges = {child: graph.edge_data[(parent, child)] for child, parent in graph.parents.items() if parent == root}
    assert len(edges) == 3 and all(HEX_NAME.match(name) for name in edges)

    (leaf,) = [name for name, edge in edges.items() if edge.get("geometry")]
    assert edges[leaf]["metadata"] == {"default-identifier": "Box", "explicit-identifier": "a"}
    assert leaf in scene.geometry

    groups = [name for name in edges if name != leaf]
    assert all(edges[name]["metadata"] == {"default-identifier": "Group"} for name in groups)
    (inner_frame,) = [name for name in groups if name in graph.parents.values()]
    assert np.array_equal(edges[inner_frame]["matrix"], inner._transformation)
    (inner_leaf,) = [child for child, parent in graph.parents.items() if parent == inner_frame]
    assert graph.edge_data[(inner_frame, inner_leaf)]["metadata"] == {"default-identifier": "Box"}
    assert set(scene.geometry) == {leaf, inner_leaf}


# --- introspection -----------------------------------------------------------


def test_class_shape():
    assert Group.__bases__ == (TransformableObject,)
    assert type(Group) is abc.ABCMeta
    assert Group.__doc__ is None and Group.__module__ == "quarnel.geometry" and Group.__qualname__ == "Group"
    namespace = vars(Group)
    members = [name for name, value in namespace.items() if callable(value) or isinstance(value, property)]
    assert members == ["__init__", "add", "children", "duplicate", "_to_trimesh"]
    assert isinstance(namespace["children"], property) and namespace["children"].fset is None
    assert Group.__abstractmethods__ == frozenset()
    assert "Group" in geometry.__all__


P, K = inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.KEYWORD_ONLY
EMPTY = inspect.Parameter.empty


@pytest.mark.parametrize(
    "name, parameters, annotations",
    [
        ("__init__", [("objects", P, EMPTY), ("identifier", K, None)],
         {"objects": "Sequence[TransformableObject]", "identifier": "str"}),
        ("add", [("objects", P, EMPTY)], {"objects": "Union[list, tuple, TransformableObject]", "return": "None"}),
        ("children", [], {"return": "List[TransformableObject]"}),
        ("duplicate", [], {"return": "'Group'"}),
        ("_to_trimesh", [], {"return": "trimesh.parent.Geometry3D"}),
    ],
)
def test_member_signatures(name, parameters, annotations):
    member = vars(Group)[name]
    function = member.fget if isinstance(member, property) else member
    assert function.__qualname__ == f"Group.{name}"
    assert function.__module__ == "quarnel.geometry"
    signature = inspect.signature(function)
    assert list(signature.parameters)[0] == "self"
    assert [(p.name, p.kind, p.default) for p in list(signature.parameters.values())[1:]] == parameters
    assert function.__annotations__ == annotations
    assert function.__defaults__ is None
    keyword_defaults = {n: d for n, kind, d in parameters if kind == K} or None
    assert function.__kwdefaults__ == keyword_defaults
