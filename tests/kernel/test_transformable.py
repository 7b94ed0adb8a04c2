import abc
import copy
import inspect
import math
import types
import uuid

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel._vendor import trimesh
from quarnel.geometry import Group, TransformableObject, Vector, mirror_object


class Box(TransformableObject):
    def _to_trimesh(self):
        return trimesh.creation.box()


class PointHolder(Box):
    """A scene object that keeps geometry of its own beside its matrix."""

    def __init__(self, points, *, identifier=None):
        super().__init__(identifier=identifier)
        self.points = list(points)


def image_of(matrix, point):
    """Where a homogeneous matrix maps a 3D point."""
    return tuple((matrix @ np.array([*point, 1.0]))[:3])


# --- the abstract base -------------------------------------------------------


def test_abstract_base_and_subclass_without_to_trimesh_cannot_be_made():
    class Incomplete(TransformableObject):
        pass

    for cls in (TransformableObject, Incomplete):
        with pytest.raises(TypeError, match="Can't instantiate abstract class .* '_to_trimesh'"):
            cls()
    assert Box() is not None


def test_base_to_trimesh_raises_not_implemented_class_without_message():
    with pytest.raises(NotImplementedError) as caught:
        TransformableObject._to_trimesh(Box())
    assert caught.value.args == ()


# --- construction ------------------------------------------------------------


def test_new_objects_start_at_identity_with_matrices_of_their_own():
    a, b = Box(), Box()
    for matrix in (a._transformation, b._transformation):
        assert isinstance(matrix, np.ndarray)
        assert matrix.dtype == np.float64 and matrix.shape == (4, 4)
        assert np.array_equal(matrix, np.identity(4))
        assert matrix.flags == np.identity(4).flags and matrix.strides == np.identity(4).strides
    assert a._transformation is not b._transformation
    a._transformation[0, 3] = 5.0  # no template shows through
    assert np.array_equal(Box()._transformation, np.identity(4))


@pytest.mark.parametrize("identifier", [None, "", "beam-1", 42, ("not", "validated")])
def test_identifier_is_stored_exactly_as_passed(identifier):
    assert Box(identifier=identifier)._identifier is identifier


def test_identifier_is_keyword_only():
    with pytest.raises(TypeError):
        Box("beam-1")


def test_constructor_asks_the_module_for_the_identity_at_call_time(monkeypatch):
    seen = []
    marker = np.full((4, 4), 7.0)

    def fake_translation_matrix(direction):
        seen.append(direction)
        return marker

    monkeypatch.setattr(geometry, "translation_matrix", fake_translation_matrix)
    box = Box()
    assert seen == [(0, 0, 0)] and type(seen[0]) is tuple
    assert box._transformation is marker


# --- composing transforms ----------------------------------------------------

QUARTER = math.pi / 2


@pytest.mark.parametrize(
    "calls, origin_image",
    [
        ([("translate", (1, 0, 0)), ("rotate", QUARTER, (0, 0, 1))], (0, 1, 0)),
        ([("rotate", QUARTER, (0, 0, 1)), ("translate", (1, 0, 0))], (1, 0, 0)),
        ([("rotate", QUARTER, (0, 0, 1), (1, 0, 0))], (1, -1, 0)),
        ([("translate", (1, 0, 0)), ("scale", (2, 2, 2))], (2, 0, 0)),
        ([("scale", (2, 2, 2)), ("translate", (1, 0, 0))], (1, 0, 0)),
        ([("translate", (1, 0, 0)), ("mirror", (0, 0, 0), (1, 0, 0))], (-1, 0, 0)),
        ([("mirror", (1, 0, 0), (1, 0, 0)), ("translate", (0, 0, 3))], (2, 0, 3)),
    ],
    ids=["T-then-R", "R-then-T", "R-about-point", "T-then-S", "S-then-T", "T-then-M", "M-then-T"],
)
def test_transforms_act_in_call_order_in_parent_coordinates(calls, origin_image):
    box = Box()
    for name, *arguments in calls:
        assert getattr(box, name)(*arguments) is box
    assert np.allclose(image_of(box._transformation, (0, 0, 0)), origin_image)


def test_rotate_accepts_keywords_and_point_object_forms():
    by_position = Box().rotate(QUARTER, (0, 0, 1), (1, 0, 0))
    by_keyword = Box().rotate(angle=QUARTER, direction=Vector(0, 0, 1), point=Vector(1, 0, 0))
    assert np.allclose(by_position._transformation, by_keyword._transformation)


def test_vector_and_tuple_translations_give_the_same_matrix():
    a = Box().translate(Vector(1, 2, 3))._transformation
    b = Box().translate((1, 2, 3))._transformation
    assert np.array_equal(a, b)
    assert np.array_equal(a[:3, 3], [1, 2, 3])


def test_mirroring_twice_in_one_plane_restores_the_matrix():
    box = Box().translate((1, 2, 3)).rotate(0.3, (1, 1, 0))
    before = box._transformation
    box.mirror((1, 1, 1), (0.2, 0.5, 1)).mirror((1, 1, 1), (0.2, 0.5, 1))
    assert np.allclose(box._transformation, before)


TRANSFORMS = [
    ("translate", ((1, 2, 3),)),
    ("rotate", (0.5, (0, 1, 1), (1, 0, 0))),
    ("mirror", ((0, 0, 1), (0, 0, 1))),
    ("scale", ((2, 3, 4),)),
]


@pytest.mark.parametrize("name, arguments", TRANSFORMS, ids=[t[0] for t in TRANSFORMS])
def test_transforms_replace_the_matrix_and_never_edit_it(name, arguments):
    box, sharer = Box().translate((5, 0, 0)), Box()
    sharer._transformation = shared = box._transformation
    values = shared.copy()
    getattr(box, name)(*arguments)
    assert box._transformation is not shared
    assert np.array_equal(shared, values)
    assert sharer._transformation is shared


@pytest.mark.parametrize(
    "name, arguments, error",
    [("translate", ((1, 2),), ValueError), ("scale", ((2, 3),), IndexError), ("rotate", ("x", (0, 0, 1)), TypeError)],
)
def test_failed_transform_leaves_the_matrix_unchanged(name, arguments, error):
    box = Box()
    before = box._transformation
    with pytest.raises(error):
        getattr(box, name)(*arguments)
    assert box._transformation is before
    assert np.array_equal(before, np.identity(4))


@pytest.mark.parametrize(
    "method, function, arguments, forwarded",
    [
        ("translate", "translation_matrix", ((1, 2, 3),), ((1, 2, 3),)),
        ("rotate", "rotation_matrix", (0.5, (0, 0, 1)), (0.5, (0, 0, 1), None)),
        ("rotate", "rotation_matrix", (0.5, (0, 0, 1), (1, 0, 0)), (0.5, (0, 0, 1), (1, 0, 0))),
        ("mirror", "reflection_matrix", ((0, 0, 0), (1, 0, 0)), ((0, 0, 0), (1, 0, 0))),
        ("scale", "scaling_matrix", ((2, 2, 2),), ((2, 2, 2),)),
    ],
)
def test_transforms_use_the_module_matrix_functions_at_call_time(monkeypatch, method, function, arguments, forwarded):
    box = Box().translate((1, 0, 0))
    start = box._transformation
    seen = []
    factor = np.diag([2.0, 3.0, 4.0, 1.0])

    def fake(*args, **kwargs):
        seen.append((args, kwargs))
        return factor

    monkeypatch.setattr(geometry, function, fake)
    getattr(box, method)(*arguments)
    assert seen == [(forwarded, {})]
    assert np.array_equal(box._transformation, factor @ start)


# --- mirror_object -----------------------------------------------------------


def test_mirror_object_returns_a_mirrored_copy_with_a_new_time_based_uuid():
    box = Box(identifier="left")
    old_uuid = box._uuid = uuid.uuid1()
    mirrored = mirror_object(box, (0, 0, 0), (1, 0, 0))
    assert mirrored is not box and type(mirrored) is Box
    assert np.allclose(mirrored._transformation, np.diag([-1.0, 1.0, 1.0, 1.0]))
    assert isinstance(mirrored._uuid, uuid.UUID) and mirrored._uuid.version == 1
    assert mirrored._uuid != old_uuid and box._uuid is old_uuid
    assert np.array_equal(box._transformation, np.identity(4))
    assert mirrored._identifier == "left"


def test_mirror_object_adds_a_uuid_to_objects_that_had_none():
    box = Box()
    mirrored = mirror_object(box, (0, 0, 0), (0, 0, 1))
    assert not hasattr(box, "_uuid")
    assert mirrored._uuid.version == 1


def test_mirror_object_copy_shares_nothing_with_the_original():
    holder = PointHolder([geometry.Point(1, 2, 3)], identifier="p").translate((1, 0, 0))
    mirrored = mirror_object(holder, (0, 0, 0), (0, 1, 0))
    assert type(mirrored) is PointHolder
    assert mirrored.points is not holder.points and mirrored.points[0] is not holder.points[0]
    assert mirrored.points[0] == geometry.Point(1, 2, 3)
    assert mirrored._transformation is not holder._transformation
    assert np.allclose(image_of(holder._transformation, (0, 0, 0)), (1, 0, 0))
    assert np.allclose(image_of(mirrored._transformation, (0, 2, 0)), (1, -2, 0))


def test_mirror_object_on_a_group_copies_its_children():
    leaf = Box().translate((1, 0, 0))
    group = Group([leaf, Group([Box()])])
    mirrored = mirror_object(group, (0, 0, 0), (1, 0, 0))
    assert type(mirrored) is Group and mirrored.children is not group.children
    copied_leaf, copied_inner = mirrored.children
    assert copied_leaf is not leaf and type(copied_leaf) is Box
    assert type(copied_inner) is Group and copied_inner is not group.children[1]
    assert np.allclose(mirrored._transformation, np.diag([-1.0, 1.0, 1.0, 1.0]))
    # only the group's own matrix is mirrored; the children keep theirs
    assert np.array_equal(copied_leaf._transformation, leaf._transformation)
    assert np.array_equal(group._transformation, np.identity(4))


@pytest.mark.parametrize(
    "make",
    [lambda: geometry.Point(1, 2, 3), lambda: Vector(1, 2, 3), lambda: geometry.Material("steel")],
    ids=["Point", "Vector", "Material"],
)
def test_mirror_object_refuses_objects_without_mirror(make):
    with pytest.raises(AttributeError, match="^Target object has no mirror method$"):
        mirror_object(make(), (0, 0, 0), (1, 0, 0))


def test_mirror_test_reads_dir_of_the_given_object_after_copying():
    events = []

    class Hidden(Box):
        def __dir__(self):
            events.append("dir")
            return []

        def __deepcopy__(self, memo):
            events.append("deepcopy")
            return Box()

    hidden = Hidden()
    with pytest.raises(AttributeError, match="Target object has no mirror method"):
        mirror_object(hidden, (0, 0, 0), (1, 0, 0))
    assert events == ["deepcopy", "dir"]
    assert np.array_equal(hidden._transformation, np.identity(4))


class Slotted:
    __slots__ = ("value",)

    def mirror(self, point, normal):
        raise AssertionError("never reached")


def holding_a_generator():
    box = Box()
    box.source = (n for n in range(3))
    return box


@pytest.mark.parametrize(
    "make, error, text",
    [(holding_a_generator, TypeError, "generator"), (Slotted, AttributeError, "_uuid")],
    ids=["not-copyable", "takes-no-attributes"],
)
def test_mirror_object_passes_on_copy_and_stamp_errors(make, error, text):
    with pytest.raises(error, match=text):
        mirror_object(make(), (0, 0, 0), (1, 0, 0))


def test_mirror_object_calls_mirror_on_the_copy_and_ignores_its_result():
    calls = []

    class Recorder(Box):
        def mirror(self, point, normal):
            calls.append((self, point, normal))
            return "ignored"

    original = Recorder()
    point, normal = (1, 2, 3), Vector(0, 0, 1)
    mirrored = mirror_object(original, point, normal)
    assert type(mirrored) is Recorder and mirrored is not original
    assert calls == [(mirrored, point, normal)]


def test_mirror_object_uses_the_module_copy_and_uuid_at_call_time(monkeypatch):
    stamp = object()
    copies = []

    def fake_deepcopy(obj):
        copies.append(obj)
        return copy.deepcopy(obj)

    monkeypatch.setattr(geometry, "uuid", types.SimpleNamespace(uuid1=lambda: stamp))
    monkeypatch.setattr(geometry, "copy", types.SimpleNamespace(deepcopy=fake_deepcopy))
    box = Box()
    assert mirror_object(box, (0, 0, 0), (1, 0, 0))._uuid is stamp
    assert copies == [box]


# --- introspection -----------------------------------------------------------

VECTOR_LIKE = "Union[Vector, Tuple[float, float, float]]"
POINT_LIKE = "Union['Point', Tuple[float, float, float]]"
SAME = "'TransformableObject'"
P, K = inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.KEYWORD_ONLY
EMPTY = inspect.Parameter.empty


@pytest.mark.parametrize(
    "function, qualname, parameters, result, documented",
    [
        (TransformableObject.__init__, "TransformableObject.__init__", [("identifier", K, None, "str")], "None", False),
        (TransformableObject.translate, "TransformableObject.translate",
         [("translation_vector", P, EMPTY, VECTOR_LIKE)], SAME, True),
        (TransformableObject.rotate, "TransformableObject.rotate",
         [("angle", P, EMPTY, "float"), ("direction", P, EMPTY, VECTOR_LIKE), ("point", P, None, POINT_LIKE)],
         SAME, True),
        (TransformableObject.mirror, "TransformableObject.mirror",
         [("point", P, EMPTY, POINT_LIKE), ("normal", P, EMPTY, VECTOR_LIKE)], SAME, True),
        (TransformableObject.scale, "TransformableObject.scale", [("scaling_vector", P, EMPTY, VECTOR_LIKE)], SAME,
         True),
        (TransformableObject._to_trimesh, "TransformableObject._to_trimesh", [], "trimesh.parent.Geometry3D", False),
        (mirror_object, "mirror_object",
         [("obj", P, EMPTY, "TransformableObject"), ("point", P, EMPTY, "Point"), ("normal", P, EMPTY, VECTOR_LIKE)],
         "TransformableObject", True),
    ],
    ids=["__init__", "translate", "rotate", "mirror", "scale", "_to_trimesh", "mirror_object"],
)
def test_signatures_and_annotations(function, qualname, parameters, result, documented):
    assert function.__qualname__ == qualname
    assert function.__module__ == "quarnel.geometry"
    signature = inspect.signature(function)
    names = list(signature.parameters)
    is_method = qualname.startswith("TransformableObject.")
    if is_method:
        assert names[0] == "self"
        names = names[1:]
    assert names == [name for name, *_ in parameters]
    for name, kind, default, annotation in parameters:
        parameter = signature.parameters[name]
        assert parameter.kind == kind and parameter.default is default
        assert parameter.annotation == annotation
    expected = {name: annotation for name, _, _, annotation in parameters}
    expected["return"] = result
    assert function.__annotations__ == expected
    positional_defaults = tuple(d for _, kind, d, _ in parameters if kind == P and d is not EMPTY) or None
    keyword_defaults = {n: d for n, kind, d, _ in parameters if kind == K and d is not EMPTY} or None
    assert function.__defaults__ == positional_defaults
    assert function.__kwdefaults__ == keyword_defaults
    assert bool(function.__doc__) is documented


def test_class_shape():
    assert TransformableObject.__bases__ == (abc.ABC,)
    assert type(TransformableObject) is abc.ABCMeta
    assert TransformableObject.__doc__ is None
    assert TransformableObject.__module__ == "quarnel.geometry"
    assert TransformableObject.__qualname__ == "TransformableObject"
    assert TransformableObject.__abstractmethods__ == frozenset({"_to_trimesh"})
    assert TransformableObject._to_trimesh.__isabstractmethod__ is True
    namespace = vars(TransformableObject)
    members = [name for name, value in namespace.items() if callable(value)]
    assert members == ["__init__", "translate", "rotate", "mirror", "scale", "_to_trimesh"]
    assert "__slots__" not in vars(TransformableObject)
    assert "TransformableObject" in geometry.__all__ and "mirror_object" not in geometry.__all__
    box = Box()
    assert box != Box() and hash(box) == object.__hash__(box)
