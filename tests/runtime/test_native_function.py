"""The native function and generator types behave like Python's own."""

import abc
import collections.abc
import functools
import inspect
import pickle
import types
import weakref

import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Vector


@pytest.fixture
def init():
    """Vector.__init__, with its defaults restored after the test."""
    function = vars(Vector)["__init__"]
    saved = function.__defaults__
    yield function
    function.__defaults__ = saved


def test_code_object_describes_the_parameters():
    code = Vector.__init__.__code__
    assert isinstance(code, types.CodeType)
    assert code.co_varnames[: code.co_argcount] == ("self", "x", "y", "z")
    assert (code.co_argcount, code.co_kwonlyargcount, code.co_posonlyargcount) == (4, 0, 0)
    assert code.co_name == "__init__" and code.co_qualname == "Vector.__init__"
    assert not code.co_flags & (inspect.CO_VARARGS | inspect.CO_VARKEYWORDS | inspect.CO_GENERATOR)
    assert Vector.__iter__.__code__.co_flags & inspect.CO_GENERATOR


def test_defaults_are_read_live_at_every_call(init):
    init.__defaults__ = (7,)
    assert Vector(1, 2).z == 7
    init.__defaults__ = None
    assert init.__defaults__ is None
    with pytest.raises(TypeError, match=r"^__init__\(\) takes exactly 4 positional arguments \(3 given\)$"):
        Vector(1, 2)
    init.__defaults__ = (8, 9)  # aligned with the last parameters
    assert Vector(1).coordinates == (1, 8, 9)


@pytest.mark.parametrize(
    "attribute, value, message",
    [
        ("__defaults__", [1], "__defaults__ must be set to a tuple object"),
        ("__kwdefaults__", (1,), "__kwdefaults__ must be set to a dict object"),
        ("__annotations__", 1, "__annotations__ must be set to a dict object"),
        ("__name__", 1, "__name__ must be set to a string object"),
        ("__qualname__", None, "__qualname__ must be set to a string object"),
    ],
)
def test_attribute_setters_check_types(init, attribute, value, message):
    with pytest.raises(TypeError, match=f"^{message}$"):
        setattr(init, attribute, value)


def test_function_attributes():
    function = Vector.dot
    assert function.__name__ == "dot"
    assert function.__globals__ is vars(geometry)
    assert function.__kwdefaults__ is None
    assert function.__closure__ is None
    assert function.__type_params__ == ()
    assert repr(function).startswith("<function Vector.dot at 0x")
    assert weakref.ref(function)() is function
    function.custom = 1
    assert function.__dict__ == {"custom": 1}
    del function.custom


def test_binds_as_a_method_and_works_with_decorators():
    v = Vector(1, 2, 3)
    bound = v.dot
    assert isinstance(bound, types.MethodType) and bound.__self__ is v and bound.__func__ is Vector.dot
    assert Vector.dot.__get__(None, Vector) is Vector.dot
    assert str(inspect.signature(bound)) == "(other: \"'Vector'\") -> 'float'"
    assert staticmethod(Vector.dot).__get__(v)(v, v) == 14
    assert classmethod(Vector.coordinates.fget).__get__(None, v)() == (1, 2, 3)

    wrapped = functools.wraps(Vector.dot)(lambda *args: "wrapped")
    assert wrapped.__name__ == "dot" and wrapped.__qualname__ == "Vector.dot" and wrapped.__wrapped__ is Vector.dot


def test_abstractmethod_marks_a_native_function():
    # abstractmethod sets an attribute on the function; ABCMeta then sees it
    function = vars(Vector)["normalize"]
    try:
        abc.abstractmethod(function)
        assert function.__isabstractmethod__ is True

        class Abstract(abc.ABC):
            normalize = function

        with pytest.raises(TypeError, match="abstract"):
            Abstract()
    finally:
        del function.__isabstractmethod__


def test_functions_pickle_by_reference():
    assert pickle.loads(pickle.dumps(Vector.dot)) is Vector.dot


class TestArgumentErrors:
    @pytest.mark.parametrize(
        "call, message",
        [
            (lambda: Vector(), "__init__() takes at least 3 positional arguments (1 given)"),
            (lambda: Vector(1), "__init__() takes at least 3 positional arguments (2 given)"),
            (lambda: Vector(y=1), "__init__() takes at least 3 positional arguments (1 given)"),
            (lambda: Vector(1, z=1), "__init__() takes at least 3 positional arguments (2 given)"),
            (lambda: Vector(1, 2, 3, 4), "__init__() takes at most 4 positional arguments (5 given)"),
            (lambda: Vector.__init__(), "__init__() takes at least 3 positional arguments (0 given)"),
            (lambda: Vector(1, 2, w=3), "__init__() got an unexpected keyword argument 'w'"),
            (lambda: Vector(1, 2, x=3), "__init__() got multiple values for keyword argument 'x'"),
            (lambda: Vector(1, 2, self=3), "__init__() got multiple values for keyword argument 'self'"),
            (lambda: Vector(1, 2).dot(), "dot() takes exactly 2 positional arguments (1 given)"),
            (lambda: Vector(1, 2).dot(1, 2), "dot() takes exactly 2 positional arguments (3 given)"),
            (lambda: Vector.dot(), "dot() takes exactly 2 positional arguments (0 given)"),
            (lambda: Vector(1, 2).normalize(1), "normalize() takes exactly 1 positional argument (2 given)"),
            (lambda: Vector(1, 2).dot(Vector(1, 1), thing=1), "dot() got an unexpected keyword argument 'thing'"),
        ],
    )
    def test_messages(self, call, message):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message

    def test_keywords_bind_by_name(self):
        assert Vector(z=3, y=2, x=1).coordinates == (1, 2, 3)
        assert Vector(1, 2).dot(other=Vector(1, 1)) == 3

    def test_missing_argument_is_reported_before_unknown_keywords(self):
        with pytest.raises(TypeError, match=r"takes at least 3 positional arguments \(2 given\)"):
            Vector(1, w=2)


class TestGenerators:
    def test_generator_protocol(self):
        iterator = iter(Vector(1, 2, 3))
        assert isinstance(iterator, collections.abc.Generator)
        assert iter(iterator) is iterator
        assert iterator.gi_running is False
        assert iterator.send(None) == 1
        assert iterator.send("ignored") == 2
        assert next(iterator) == 3
        with pytest.raises(StopIteration):
            next(iterator)
        with pytest.raises(StopIteration):
            iterator.send(None)

    def test_send_to_a_just_started_generator(self):
        with pytest.raises(TypeError, match="can't send non-None value to a just-started generator"):
            iter(Vector(1, 2, 3)).send(1)

    def test_throw_ends_the_generator(self):
        iterator = iter(Vector(1, 2, 3))
        next(iterator)
        with pytest.raises(KeyError):
            iterator.throw(KeyError("k"))
        assert list(iterator) == []
        with pytest.raises(ValueError, match="boom"), pytest.warns(DeprecationWarning):
            iter(Vector(1, 2, 3)).throw(ValueError, "boom")

    def test_close(self):
        iterator = iter(Vector(1, 2, 3))
        next(iterator)
        assert iterator.close() is None
        assert list(iterator) == []

    def test_first_step_errors_propagate_and_end_it(self):
        v = Vector(1, 2, 3)
        del v.y
        iterator = iter(v)  # nothing read yet
        with pytest.raises(AttributeError):
            next(iterator)
        assert list(iterator) == []


class TestOtherParameterKinds:
    """Keyword-only parameters, *args and **kwargs, on functions that have them."""

    @pytest.mark.parametrize(
        "call, message",
        [
            (lambda: geometry.Group(), "__init__() takes exactly 2 positional arguments (1 given)"),
            (lambda: geometry.Group([], "id"), "__init__() takes exactly 2 positional arguments (3 given)"),
            (lambda: geometry.Group([], name="id"), "__init__() got an unexpected keyword argument 'name'"),
            (
                lambda: geometry._GLTF.add_geometry_to_scene(None),
                "add_geometry_to_scene() takes exactly 2 positional arguments (1 given)",
            ),
            (
                lambda: geometry._GLTF.add_geometry_to_scene(1, 2, 3),
                "add_geometry_to_scene() takes exactly 2 positional arguments (3 given)",
            ),
            (
                lambda: geometry._GLTF.add_geometry_to_scene(1, 2, scene=3),
                "add_geometry_to_scene() got multiple values for keyword argument 'scene'",
            ),
            (lambda: geometry._GLTF.to_gltf(objects=1), "to_gltf() got an unexpected keyword argument 'objects'"),
        ],
    )
    def test_messages(self, call, message):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message

    def test_code_flags_and_counts(self):
        add = geometry._GLTF.add_geometry_to_scene
        code = add.__code__
        assert (code.co_argcount, code.co_kwonlyargcount) == (2, 1)
        assert code.co_varnames[:4] == ("scene", "geometry", "transform", "metadata")
        assert code.co_flags & inspect.CO_VARKEYWORDS and not code.co_flags & inspect.CO_VARARGS
        assert str(inspect.signature(add)) == (
            "(scene: 'trimesh.Scene', geometry: 'trimesh.parent.Geometry3D', *, "
            "transform: 'np.ndarray' = None, **metadata: 'Any') -> 'str'"
        )
        to_gltf = vars(geometry._GLTF)["to_gltf"].__func__
        assert to_gltf.__code__.co_flags & inspect.CO_VARARGS
        assert str(inspect.signature(geometry._GLTF.to_gltf)) == "(*objects: \"'TransformableObject'\") -> 'File'"

    def test_keyword_only_defaults_are_read_live(self):
        init = vars(geometry.Group)["__init__"]
        assert init.__kwdefaults__ == {"identifier": None}
        saved = init.__kwdefaults__
        try:
            init.__kwdefaults__ = {"identifier": "from-default"}
            assert geometry.Group([])._identifier == "from-default"
            init.__kwdefaults__ = None
            with pytest.raises(TypeError, match=r"^__init__\(\) needs keyword-only argument identifier$"):
                geometry.Group([])
        finally:
            init.__kwdefaults__ = saved

    def test_extra_keywords_are_collected(self):
        scene = geometry.trimesh.Scene()
        box = geometry.trimesh.creation.box()
        name = geometry._GLTF.add_geometry_to_scene(scene, box, **{"odd-key": 1, "other": 2})
        edge = scene.graph.transforms.edge_data[(scene.graph.base_frame, name)]
        assert edge["metadata"] == {"odd-key": 1, "other": 2}
