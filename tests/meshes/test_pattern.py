"""Pattern, LinearPattern and BidirectionalPattern: copies at construction and the instanced scene."""

import inspect

import numpy as np
import pytest

import quarnel.geometry as geometry
from glb import glb_json
from quarnel._vendor import trimesh
from quarnel.geometry import (
    BidirectionalPattern,
    Group,
    LinearPattern,
    Material,
    Pattern,
    Point,
    TransformableObject,
    Triangle,
    TriangleAssembly,
    Vector,
)


def plate(identifier=None):
    triangles = [Triangle(Point(0, 0), Point(1, 0), Point(0, 1)), Triangle(Point(1, 0), Point(1, 1), Point(0, 1))]
    return TriangleAssembly(triangles, material=Material("plate"), identifier=identifier)


def offsets(pattern):
    return [tuple(child._transformation[:3, 3]) for child in pattern.children]


def labels(scene):
    """The metadata of the root's direct children, in the order they were added."""
    root = scene.graph.base_frame
    return [attributes.get("metadata", {}) for parent, child, attributes in scene.graph.to_edgelist()
            if parent == root]


def test_copies_are_deep_copies_translated_in_order():
    base = plate("beam").rotate(np.pi / 2, (0, 0, 1))
    pattern = Pattern(base, [(1, 0, 0), Vector(2, 0, 0), (1, 2)])
    assert pattern.base_object is base and pattern.children[0] is base
    assert [type(c) for c in pattern.children] == [TriangleAssembly] * 4
    copy = pattern.children[1]
    assert copy is not base and copy.material is not base.material and copy._identifier == "beam"
    assert np.allclose(copy._transformation, geometry.translation_matrix((1, 0, 0)) @ base._transformation)
    assert np.allclose(offsets(pattern)[1:], [(1, 0, 0), (2, 0, 0), (1, 2, 0)])


def test_group_bases_are_duplicated_into_plain_groups():
    leaf = plate()
    base = Group([leaf], identifier="g")
    pattern = Pattern(base, [(0, 0, 5)])
    copy = pattern.children[1]
    assert type(copy) is Group and copy.children[0] is leaf and copy._identifier is None
    assert offsets(pattern)[1] == (0, 0, 5)


def test_later_changes_to_the_base_move_only_the_base_node():
    base = plate()
    pattern = Pattern(base, [(1, 0, 0)])
    base.translate((0, 10, 0))
    assert offsets(pattern) == [(0, 10, 0), (1, 0, 0)]


@pytest.mark.parametrize(
    "entries, error",
    [(None, TypeError), ([1], TypeError), ([(1,)], TypeError), ([(1, 2, 3, 4)], TypeError)],
)
def test_bad_translations_fail(entries, error):
    with pytest.raises(error):
        Pattern(plate(), entries)


def test_base_that_cannot_be_translated_fails():
    with pytest.raises(AttributeError):
        Pattern(object(), [(1, 0, 0)])


@pytest.mark.parametrize(
    "identifier, expected",
    [
        ("beam", ["beam-1", "beam-2", "beam-3"]),
        (7, ["7-1", "7-2", "7-3"]),
        (None, [None, None, None]),
        ("", [None, None, None]),
    ],
)
def test_mesh_base_is_one_geometry_on_many_nodes(identifier, expected):
    pattern = Pattern(plate(identifier), [(1, 0, 0), (2, 0, 0)], identifier="row")
    scene = pattern._to_trimesh()
    assert len(scene.geometry) == 1
    found = labels(scene)
    assert [m.get("explicit-identifier") for m in found] == expected
    assert [m["default-identifier"] for m in found] == ["TriangleAssembly"] * 3
    geometry_names = {scene.graph[node][1] for node in scene.graph.nodes_geometry}
    assert geometry_names == set(scene.geometry)
    assert len(scene.graph.nodes_geometry) == 3


class Frame(Group):
    """A composite of the kind the module builds on Group."""


class Composite(TransformableObject):
    """A scene object that is no group but exports a sub-scene."""

    def __init__(self, identifier=None):
        super().__init__(identifier=identifier)
        self.parts = [plate("part"), plate()]

    def _to_trimesh(self):
        return Group(self.parts)._to_trimesh()


def test_non_group_sub_scene_base_is_deep_copied_and_exported_as_scene_copies():
    base = Composite("c")
    pattern = Pattern(base, [(1, 0, 0)])
    copy = pattern.children[1]
    assert type(copy) is Composite and copy.parts[0] is not base.parts[0]
    scene = pattern._to_trimesh()
    assert len(scene.geometry) == 2 and len(scene.graph.nodes_geometry) == 4
    assert [m.get("explicit-identifier") for m in labels(scene)] == ["c-1", "c-2"]


def test_sub_scene_base_is_copied_under_new_frame_names():
    inner = plate("part")
    base = Frame([inner, plate()], identifier="frame")
    pattern = Pattern(base, [(5, 0, 0), (10, 0, 0)])
    scene = pattern._to_trimesh()
    assert len(scene.geometry) == 2
    assert len(scene.graph.nodes_geometry) == 6
    assert [m.get("explicit-identifier") for m in labels(scene)] == ["frame-1", "frame-2", "frame-3"]
    assert [type(c) for c in pattern.children] == [Frame, Group, Group]
    assert [m["default-identifier"] for m in labels(scene)] == ["Frame"] * 3
    inner_labels = [a["metadata"].get("explicit-identifier") for _, _, a in scene.graph.to_edgelist()
                    if a.get("metadata", {}).get("default-identifier") == "TriangleAssembly"]
    assert inner_labels.count("part") == 3
    nodes = scene.graph.nodes
    assert len(nodes) == len(set(nodes)) == 1 + 3 * 3


def test_empty_sub_scene_base_gives_empty_nodes():
    pattern = Pattern(Group([], identifier="none"), [(1, 0, 0), (2, 0, 0)])
    scene = pattern._to_trimesh()
    assert [m.get("explicit-identifier") for m in labels(scene)] == ["none-1", "none-2", "none-3"]
    assert len(scene.geometry) == 0
    root = scene.graph.base_frame
    moved = [scene.graph.get(child, frame_from=root)[0][0, 3] for _, child, _ in scene.graph.to_edgelist()]
    assert moved == [0, 1, 2]


def test_objects_added_later_are_further_instances():
    pattern = Pattern(plate("p"), [])
    pattern.add(plate("ignored").translate((3, 0, 0)))
    scene = pattern._to_trimesh()
    assert [m.get("explicit-identifier") for m in labels(scene)] == ["p-1", "p-2"]
    assert len(scene.geometry) == 1


def test_the_base_object_attribute_is_what_the_export_reads():
    pattern = Pattern(plate("a"), [(1, 0, 0)])
    pattern.base_object = Group([], identifier="b")
    assert [m.get("explicit-identifier") for m in labels(pattern._to_trimesh())] == ["b-1", "b-2"]


def test_pattern_of_a_pattern_holds_the_inner_geometry_once():
    inner = LinearPattern(plate("cell"), (1, 0, 0), 3, 1.0)
    outer = LinearPattern(inner, (0, 1, 0), 2, 1.0)
    scene = outer._to_trimesh()
    assert len(scene.geometry) == 1 and len(scene.graph.nodes_geometry) == 6


def test_two_exports_differ_only_in_frame_names():
    pattern = Pattern(plate("x"), [(1, 0, 0)])
    first, second = pattern._to_trimesh(), pattern._to_trimesh()
    assert labels(first) == labels(second)
    assert set(first.graph.nodes).isdisjoint(second.graph.nodes)


def test_pattern_glb_holds_one_mesh_and_a_node_per_copy(gltf_validator):
    pattern = BidirectionalPattern(plate("tile"), (1, 0, 0), (0, 1, 0), 3, 4, 1.5, 1.5, identifier="floor")
    glb = geometry._GLTF.to_gltf(pattern).getvalue()
    document = glb_json(glb)
    assert len(document["meshes"]) == 1
    names = sorted(node.get("name", "") for node in document["nodes"] if "mesh" in node)
    assert names == sorted(f"tile-{n}" for n in range(1, 13))
    assert gltf_validator(glb)["issues"]["numErrors"] == 0


def test_group_pattern_glb_validates(gltf_validator):
    base = Group([plate("a"), plate().translate((0, 0, 1))])
    glb = geometry._GLTF.to_gltf(LinearPattern(base, (1, 0, 0), 3, 2.0)).getvalue()
    assert gltf_validator(glb)["issues"]["numErrors"] == 0


@pytest.mark.parametrize(
    "count, expected",
    [(3, [(2.5, 0, 0), (5.0, 0, 0)]), (1, []), (0, []), (-2, [])],
)
def test_linear_pattern_translations(count, expected):
    pattern = LinearPattern(plate(), (1, 0, 0), count, 2.5)
    assert offsets(pattern)[1:] == expected
    assert type(pattern) is LinearPattern and not hasattr(pattern, "spacing")


def test_linear_pattern_does_not_normalise_and_takes_two_components():
    pattern = LinearPattern(plate(), [2, 0], 3, 1)
    assert offsets(pattern)[1:] == [(2, 0, 0), (4, 0, 0)]


def test_linear_pattern_multiplies_spacing_by_component_then_by_index():
    seen = []

    class Spacing(float):
        def __mul__(self, other):
            seen.append(other)
            return float(self) * other

    LinearPattern(plate(), (0.1, 0.2, 0.3), 3, Spacing(0.7))
    assert seen == [0.1, 0.2, 0.3, 0.1, 0.2, 0.3]
    pattern = LinearPattern(plate(), (0.1, 0.2, 0.3), 3, 0.7)
    assert offsets(pattern)[2] == tuple(0.7 * c * 2 for c in (0.1, 0.2, 0.3))


def test_bidirectional_grid_order():
    pattern = BidirectionalPattern(plate(), (1, 0, 0), (0, 1, 0), 2, 3, 10, 1)
    assert offsets(pattern)[1:] == [(0, 1, 0), (0, 2, 0), (10, 0, 0), (10, 1, 0), (10, 2, 0)]


@pytest.mark.parametrize("counts", [(0, 3), (3, 0), (1, 1)])
def test_bidirectional_without_copies(counts):
    pattern = BidirectionalPattern(plate(), (1, 0, 0), (0, 1, 0), *counts, 1, 1)
    assert len(pattern.children) == 1


def test_bidirectional_zip_stops_at_the_shorter_direction():
    pattern = BidirectionalPattern(plate(), (1, 0), (0, 1, 7), 1, 2, 1, 3)
    assert offsets(pattern)[1:] == [(0, 3, 0)]


@pytest.mark.parametrize(
    "build",
    [
        lambda: LinearPattern(plate(), (1, 0, 0), 3.0, 1),
        lambda: LinearPattern(plate(), (1,), 3, 1),
        lambda: LinearPattern(plate(), iter((1, 0, 0)), 3, 1),
        lambda: BidirectionalPattern(plate(), (1, 0), (0, 1), 2.0, 2, 1, 1),
        lambda: LinearPattern(plate(), (1, 0, 0), 3, 1, "id"),
        lambda: Pattern(plate(), [], "id"),
    ],
)
def test_bad_arguments_raise_type_error(build):
    with pytest.raises(TypeError):
        build()


def test_definitions():
    for cls in (Pattern, LinearPattern, BidirectionalPattern):
        assert cls.__name__ in geometry.__all__ and cls.__doc__ is None
    assert Pattern.__bases__ == (Group,) and LinearPattern.__bases__ == (Pattern,)
    assert str(inspect.signature(Pattern.__init__)) == (
        "(self, base_object: 'TransformableObject', duplicate_translation_list: 'List[List[float]]', *, "
        "identifier: 'str' = None)")
    assert str(inspect.signature(LinearPattern.__init__)) == (
        "(self, base_object: 'TransformableObject', direction: 'List[float]', number_of_elements: 'int', "
        "spacing: 'float', *, identifier: 'str' = None)")
    assert str(inspect.signature(BidirectionalPattern.__init__)) == (
        "(self, base_object: 'TransformableObject', direction_1: 'List[float]', direction_2: 'List[float]', "
        "number_of_elements_1: 'int', number_of_elements_2: 'int', spacing_1: 'float', spacing_2: 'float', *, "
        "identifier: 'str' = None)")
    assert Pattern._add_base_object_copy.__annotations__ == {"translation_vector": "Vector", "return": "None"}
    assert Pattern._to_trimesh.__annotations__ == {"return": "trimesh.parent.Geometry3D"}
    assert Pattern.__init__.__doc__.strip().startswith(
        "Instantiates a pattern based on a base object and several duplicates, each translated by an input vector.")
    assert LinearPattern.__init__.__doc__.strip().startswith(
        "Instantiates a linear, evenly spaced, pattern along a single direction.")
    assert BidirectionalPattern.__init__.__doc__.strip().startswith(
        "Instantiates a two-dimensional pattern, evenly spaced in two separate directions.")
