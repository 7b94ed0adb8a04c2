"""The native functions, generators and classes hold up under re-entry, deep
recursion, garbage collection, odd keywords and interpreter restarts as a
plain ``def`` does."""

import copy
import gc
import inspect
import os
import pathlib
import subprocess
import sys
import traceback
import warnings
import weakref

import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Group, Material, Vector


class Reentrant:
    """A component whose finalizer advances the generator that held it."""

    outcomes = []

    def __init__(self):
        self.generator = None

    def __del__(self):
        try:
            Reentrant.outcomes.append(next(self.generator))
        except BaseException as error:  # noqa: BLE001 - recorded for the test
            Reentrant.outcomes.append(type(error))


def suspended_generator_holding_reentrant():
    """A generator whose snapshot holds the only reference to a Reentrant."""
    component = Reentrant()
    generator = iter(Vector(component, 1, 2))
    component.generator = generator
    assert next(generator) is component
    del component
    return generator


@pytest.mark.parametrize(
    "end",
    [
        pytest.param(lambda g: list(g), id="exhaustion"),
        pytest.param(lambda g: g.close(), id="close"),
        pytest.param(lambda g: pytest.raises(KeyError, g.throw, KeyError("boom")), id="throw"),
    ],
)
def test_generator_reentered_while_its_state_is_freed(end):
    Reentrant.outcomes.clear()
    generator = suspended_generator_holding_reentrant()
    end(generator)
    assert Reentrant.outcomes == [StopIteration]
    assert list(generator) == []


class WeakReentrant:
    """Like Reentrant, reaching its generator through a weak reference."""

    outcomes = []

    def __init__(self):
        self.generator = None

    def __del__(self):
        generator = self.generator()
        if generator is None:
            WeakReentrant.outcomes.append(None)
            return
        try:
            WeakReentrant.outcomes.append(next(generator))
        except BaseException as error:  # noqa: BLE001 - recorded for the test
            WeakReentrant.outcomes.append(type(error))


def test_generator_reentered_from_garbage_collection():
    class Name(str):
        pass

    WeakReentrant.outcomes.clear()
    component = WeakReentrant()
    generator = iter(Vector(component, 1, 2))
    component.generator = weakref.ref(generator)
    assert next(generator) is component
    name = Name("cyclic")
    name.generator = generator
    generator.__name__ = name
    alive = weakref.ref(generator)
    del component, generator, name
    gc.collect()
    assert alive() is None
    assert WeakReentrant.outcomes in ([StopIteration], [None])


def test_deep_native_recursion_raises_recursion_error():
    v = Vector(0.0, 0.0, 0.0)
    for _ in range(200_000):
        v = Vector(v, 0.0, 0.0)
    with pytest.raises(RecursionError):
        -v


def test_first_error_at_a_deep_recursion_in_a_fresh_interpreter():
    # Nothing has been raised through the module before: the error machinery
    # must not need anything made on first use at that depth.
    program = (
        "from quarnel.geometry import Vector\n"
        "v = Vector(0.0, 0.0, 0.0)\n"
        "for _ in range(200_000):\n"
        "    v = Vector(v, 0.0, 0.0)\n"
        "try:\n"
        "    -v\n"
        "except RecursionError:\n"
        "    print('RecursionError')\n"
    )
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=300)
    assert (result.returncode, result.stdout) == (0, "RecursionError\n"), result.stderr


def test_builtins_come_from_the_defining_module():
    material = Material()
    scope = {"material": material, "__builtins__": {}}
    exec("visual = material._to_trimesh(3)", scope)
    assert len(scope["visual"].uv) == 3
    assert Vector.dot.__builtins__ is __builtins__ or Vector.dot.__builtins__ is vars(__builtins__)


class StopsIteration(Vector):
    @property
    def y(self):
        raise StopIteration

    @y.setter
    def y(self, value):
        pass


def test_stop_iteration_inside_a_generator_becomes_runtime_error():
    with pytest.raises(RuntimeError, match="^generator raised StopIteration$") as caught:
        list(StopsIteration(1, 2, 3))
    assert isinstance(caught.value.__cause__, StopIteration)


class Watched(Vector):
    """Records the state of the generator iterating it while it is read."""

    states = []
    generator = None

    @property
    def x(self):
        Watched.states.append(inspect.getgeneratorstate(Watched.generator))
        return 1

    @x.setter
    def x(self, value):
        pass


def test_generator_states_are_those_of_a_python_generator():
    Watched.states.clear()
    generator = Watched.generator = iter(Watched(1, 2, 3))
    assert inspect.getgeneratorstate(generator) == inspect.GEN_CREATED
    next(generator)
    assert Watched.states == [inspect.GEN_RUNNING]
    assert inspect.getgeneratorstate(generator) == inspect.GEN_SUSPENDED
    list(generator)
    assert inspect.getgeneratorstate(generator) == inspect.GEN_CLOSED
    assert generator.gi_frame is None


def python_generator():
    yield 1
    yield 2


@pytest.mark.parametrize(
    "arguments",
    [(), (KeyError, ValueError(), None, None), (1,), (KeyError, 1, 2)],
    ids=["none", "four", "not-an-exception", "bad-traceback"],
)
def test_throw_argument_errors_match_python(arguments):
    def outcome(generator):
        next(generator)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            with pytest.raises(TypeError) as caught:
                generator.throw(*arguments)
        return str(caught.value)

    assert outcome(iter(Vector(1, 2, 3))) == outcome(python_generator())


@pytest.mark.parametrize(
    "arguments, expected_args",
    [
        ((KeyError, ValueError("inner")), "wrapped"),
        ((ValueError, ValueError("same")), ("same",)),
        ((KeyError, ("a", "b")), ("a", "b")),
        ((KeyError, "text"), ("text",)),
    ],
)
def test_throw_makes_the_exception_as_python_does(arguments, expected_args):
    # Fresh exception instances: raising the parameter's own instance again
    # in a later run would extend its traceback.
    arguments = copy.deepcopy(arguments)
    generator = iter(Vector(1, 2, 3))
    next(generator)
    with pytest.warns(DeprecationWarning, match=r"the \(type, exc, tb\) signature of throw\(\) is deprecated"):
        with pytest.raises(arguments[0]) as caught:
            generator.throw(*arguments)
    if expected_args == "wrapped":
        assert caught.value.args == (arguments[1],)
    else:
        assert caught.value.args == expected_args


def test_garbage_cycle_through_a_generator_name_is_collected():
    class Name(str):
        pass

    generator = iter(Vector(1, 2, 3))
    name = Name("cyclic")
    name.generator = generator
    generator.__name__ = name
    alive = weakref.ref(generator)
    del generator, name
    gc.collect()
    assert alive() is None


def test_function_visits_its_name_for_the_collector():
    class Name(str):
        pass

    function = Vector.dot
    saved = function.__name__
    try:
        function.__name__ = name = Name("dot")
        assert any(referent is name for referent in gc.get_referents(function))
    finally:
        function.__name__ = saved


@pytest.fixture
def dot():
    """Vector.dot, with its annotations, doc and module restored after the test."""
    function = Vector.dot
    saved = (function.__annotations__, function.__doc__, function.__module__)
    yield function
    function.__annotations__, function.__doc__, function.__module__ = saved


def test_annotate_follows_the_function_rules(dot):
    calls = []

    def annotate(format):
        calls.append(format)
        return {"other": int}

    dot.__annotate__ = annotate
    assert dot.__annotations__ == {"other": int}
    assert dot.__annotations__ == {"other": int} and calls == [1]
    dot.__annotations__ = {"other": "'Vector'"}
    assert dot.__annotate__ is None
    with pytest.raises(TypeError, match="^__annotate__ must be callable or None$"):
        dot.__annotate__ = 1
    with pytest.raises(TypeError, match="^__annotate__ cannot be deleted$"):
        del dot.__annotate__
    dot.__annotate__ = lambda format: [1]
    with pytest.raises(TypeError, match="^__annotate__ returned non-dict of type 'list'$"):
        dot.__annotations__


def test_deleted_doc_and_module_read_none(dot):
    del dot.__doc__
    del dot.__module__
    assert dot.__doc__ is None and dot.__module__ is None
    dot.__module__ = "elsewhere"
    assert dot.__module__ == "elsewhere"


def test_function_type_attributes():
    function_type = type(Vector.dot)
    assert isinstance(function_type.__module__, str)
    assert Vector.dot.__builtins__["len"] is len


class Alias(str):
    """A keyword that names a parameter by its own equality."""

    def __eq__(self, other):
        return other == "y" or str.__eq__(self, other)

    __hash__ = str.__hash__


def test_keyword_of_a_str_subclass_matches_by_its_equality():
    def plain(self, x, y, z=0):
        return (x, y, z)

    keywords = {"x": 1, Alias("why"): 2}
    assert Vector(**keywords).coordinates == plain(None, **keywords)


class RecordingManager:
    """A context manager whose __exit__ records sys.exception() and raises a chain of its own."""

    seen = None

    class Stream:
        def write(self, content):
            raise OSError("disk full")

    def __enter__(self):
        return self.Stream()

    def __exit__(self, *exc_info):
        RecordingManager.seen = (sys.exception(), exc_info[1])
        try:
            raise KeyError("inner")
        except KeyError:
            raise ValueError("outer")


class RecordingFile:
    def open_binary(self):
        return RecordingManager()


def test_export_writes_inside_a_real_with_block(monkeypatch):
    monkeypatch.setattr(geometry, "File", RecordingFile)
    with pytest.raises(ValueError, match="^outer$") as caught:
        geometry._GLTF.to_gltf(Group([]))
    handled, passed = RecordingManager.seen
    assert isinstance(passed, OSError) and handled is passed
    inner = caught.value.__context__
    assert isinstance(inner, KeyError) and inner.__context__ is passed
    assert not geometry.trimesh_logger.disabled


def test_errors_in_native_bodies_name_the_function_in_tracebacks():
    with pytest.raises(IndexError) as caught:
        Vector(1, 2, 3)[5]
    entry = traceback.extract_tb(caught.value.__traceback__)[-1]
    assert entry.name == "Vector.__getitem__"
    assert entry.filename.endswith("geometry/kernel/vector.cpp")


def test_interpreter_can_be_finalized_and_initialized_again():
    program = pathlib.Path(os.environ.get("QUARNEL_BUILD", "/nonexistent")) / "cmake" / "embedding" / (
        "reinitialize_interpreter"
    )
    if not program.exists():
        pytest.skip("the embedding program was not built (configure with -DQUARNEL_TEST_PROGRAMS=ON)")
    # The embedded interpreter finds the package where this one does.
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join(path for path in sys.path if path)}
    result = subprocess.run([str(program)], capture_output=True, text=True, timeout=300, check=False, env=environment)
    assert result.returncode == 0, result.stderr
