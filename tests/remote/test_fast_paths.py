"""The connection's fast paths must give exactly what the plain-Python reference gives.

The native code walks exact lists and tuples itself while the connection's
own ``_encode``/``_decode`` are in place, runs its own ``_dispatch_call``
directly with the function's live defaults, resolves ``super()`` through the
MRO and stores private fields directly while ``__setattr__`` is its own.
These tests compare each fast_path with the reference in bench/plain_wirelink.py
and with the native object path (reached through subclasses that override
the methods), on random inputs, and check that rebinding a method takes
effect at once, also in the middle of a list.
"""

import importlib.util
import pathlib
import random

import pytest

BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"


@pytest.fixture(scope="module")
def plain():
    spec = importlib.util.spec_from_file_location("plain_wirelink", BENCH / "plain_wirelink.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class Session:
    def __init__(self):
        self.operations, self.replies = [], []

    def open(self):
        return "s"

    def close(self):
        pass

    def _execute(self, operation):
        self.operations.append(operation)
        return self.replies.pop(0) if self.replies else {}


def product(base):
    class Product(base):
        _product = "Civil 3D"

    return Product


def overriding(base):
    """A product class whose methods are Python overrides: the object path."""

    class General(base):
        _product = "Civil 3D"

        def _encode(self, value):
            return super()._encode(value)

        def _decode(self, value):
            return super()._decode(value)

        def _dispatch_call(self, path, args, handle=None, kind="call"):
            return super()._dispatch_call(path, args, handle, kind)

    return General


@pytest.fixture(scope="module")
def makers(wirelink, plain):
    return {
        "fast": (product(wirelink._HandleConnection), wirelink._Wirelink),
        "general": (overriding(wirelink._HandleConnection), wirelink._Wirelink),
        "plain": (product(plain._HandleConnection), plain._Wirelink),
    }


SCALARS = [0, -7, 2**70, 1.5, -0.0, float("inf"), "", "text", True, False, None, b"x"]


def random_argument(rng, make_proxy, depth=0):
    roll = rng.random()
    if depth < 4 and roll < 0.3:
        items = [random_argument(rng, make_proxy, depth + 1) for _ in range(rng.randrange(5))]
        return items if rng.random() < 0.5 else tuple(items)
    if roll < 0.45:
        return make_proxy(rng.randrange(-2, 50))
    return rng.choice(SCALARS)


def random_reply(rng, depth=0):
    roll = rng.random()
    if depth < 4 and roll < 0.3:
        return [random_reply(rng, depth + 1) for _ in range(rng.randrange(5))]
    if roll < 0.35:
        return tuple(random_reply(rng, depth + 1) for _ in range(2)) if depth < 4 else ()
    if roll < 0.55:
        return {"__handle__": rng.randrange(100)}
    if roll < 0.6:
        return rng.choice([{"__handle__": 1, "x": 2}, {"handle": 3}, {}])
    return rng.choice(SCALARS)


def shape(value):
    """A comparable picture of a value: proxies by class name, path and handle."""
    if hasattr(type(value), "_not_iterable"):
        return ("proxy", type(value).__name__, value._path, value._handle)
    if isinstance(value, list):
        return ["list", *map(shape, value)]
    if isinstance(value, tuple):
        return ("tuple", *map(shape, value))
    if isinstance(value, dict):
        return ("dict", tuple((k, shape(v)) for k, v in value.items()))
    return (type(value).__name__, repr(value))


@pytest.mark.parametrize("seed", range(40))
def test_encoding_matches_the_reference(makers, seed):
    pictures = {}
    for name, (Connection, Proxy) in makers.items():
        rng = random.Random(seed)
        connection = Connection(Session())
        args = tuple(random_argument(rng, lambda n: Proxy(connection, (), n)) for _ in range(rng.randrange(4)))
        connection._dispatch_call("Echo", args, rng.choice([None, 0, 5]), rng.choice(["call", "set"]))
        (operation,) = connection._session.operations
        pictures[name] = shape(operation)
    assert pictures["fast"] == pictures["plain"] == pictures["general"]


@pytest.mark.parametrize("seed", range(40))
def test_decoding_matches_the_reference(makers, seed):
    pictures = {}
    for name, (Connection, _) in makers.items():
        rng = random.Random(seed)
        connection = Connection(Session())
        reply = {"ret": random_reply(rng)}
        if rng.random() < 0.5:
            reply["out"] = [random_reply(rng) for _ in range(rng.randrange(3))]
        connection._session.replies.append(reply)
        pictures[name] = shape(connection._dispatch_call("Item", ()))
    assert pictures["fast"] == pictures["plain"] == pictures["general"]


@pytest.mark.parametrize("kind", ["fast", "general", "plain"])
def test_refusals_match_the_reference(makers, kind):
    Connection, Proxy = makers[kind]
    connection = Connection(Session())
    cases = [[1, (2, {"a": 1})], [Proxy(connection, ("A",))], (3, [Proxy(connection)])]
    messages = []
    for value in cases:
        with pytest.raises(TypeError) as raised:
            connection._encode(value)
        messages.append(str(raised.value))
    assert messages == [
        "{'a': 1} cannot be passed to Civil 3D: arguments must be numbers, strings, booleans, Civil 3D objects, "
        "or lists of those",
        "<Civil 3D remote member 'A'> cannot be passed as an argument: it is a remote member, not a value — "
        "property reads are calls, did you mean '.A()'?",
        "<Civil 3D remote member ''> cannot be passed as an argument: Civil 3D objects live on the worker — "
        "read a property with call syntax (e.g. .ObjectName()), or pass the object itself as an argument",
    ]
    assert not connection._session.operations


@pytest.mark.parametrize("kind", ["fast", "plain"])
@pytest.mark.parametrize("method, value", [("_encode", "encode"), ("_decode", "decode")])
def test_rebinding_in_the_middle_of_a_list_takes_effect(makers, kind, method, value):
    Connection, _ = makers[kind]
    connection = Connection(Session())

    class Rebinding:
        # reading __class__ (as isinstance does) rebinds the method on the connection
        @property
        def __class__(self):
            setattr(connection, method, lambda item: ("seen", item))
            return Rebinding

    marker = Rebinding()
    result = getattr(connection, method)([1, marker, 2, [3]])
    assert result == [1, marker, ("seen", 2), ("seen", [3])]


def test_rebinding_the_module_key_takes_effect(wirelink, makers, monkeypatch):
    Connection, Proxy = makers["fast"]
    connection = Connection(Session())
    monkeypatch.setattr(wirelink, "_HANDLE_KEY", "id")
    assert connection._encode([Proxy(connection, (), 3)]) == [{"id": 3}]
    decoded = connection._decode([{"id": 4}, {"__handle__": 5}])
    assert decoded[0]._handle == 4 and decoded[1] == {"__handle__": 5}


def test_live_defaults_of_dispatch_call(wirelink, makers):
    Connection, Proxy = makers["fast"]
    connection = Connection(Session())
    function = wirelink._HandleConnection._dispatch_call
    saved = function.__defaults__
    function.__defaults__ = (None, "set")
    try:
        Proxy(connection, ("Count",))()
        connection.Description = 1
    finally:
        function.__defaults__ = saved
    assert [op["kind"] for op in connection._session.operations] == ["set", "set"]
    Proxy(connection, ("Count",))()
    assert connection._session.operations[-1]["kind"] == "call"


def test_instance_override_of_dispatch_call_is_used(makers):
    Connection, Proxy = makers["fast"]
    connection = Connection(Session())
    seen = []
    connection._dispatch_call = lambda path, args, **keywords: seen.append((path, args, keywords))
    Proxy(connection, ("A",), 2)(1)
    connection.B = 3
    assert seen == [("A", (1,), {"handle": 2}), ("B", (3,), {"kind": "set"})]
    assert not connection._session.operations


def test_construction_respects_the_mro_and_setattr(wirelink):
    events = []

    class Mixin(wirelink._RemoteProxy):
        def __init__(self, dispatcher, path):
            events.append(("mixin", path))
            super().__init__(dispatcher, path)

    class Recording(wirelink._Wirelink, Mixin):
        def __setattr__(self, name, value):
            events.append(("set", name))
            super().__setattr__(name, value)

    proxy = Recording(None, ("A",), 4)
    assert events == [("mixin", ("A",)), ("set", "_handle")]
    assert (proxy._path, proxy._handle) == (("A",), 4)
    child = proxy.B
    assert type(child) is Recording and child._path == ("A", "B") and events[-1] == ("set", "_handle")


def test_connection_init_respects_setattr(wirelink):
    stored = []

    class Connection(wirelink._HandleConnection):
        _product = "Civil 3D"

        def __setattr__(self, name, value):
            stored.append(name)
            super().__setattr__(name, value)

    Connection(Session())
    assert stored == ["_roots"]


def construction_variants(wirelink, made):
    class OwnInit(wirelink._Wirelink):
        def __init__(self, dispatcher, path=(), handle=None):
            made.append(("init", path, handle))
            super().__init__(dispatcher, path, handle)

    class OwnNew(wirelink._Wirelink):
        def __new__(cls, *args):
            made.append(("new", args[1], args[2]))
            return super().__new__(cls)

    class Meta(type):
        def __call__(cls, *args):
            made.append(("meta", args[1], args[2]))
            return super().__call__(*args)

    class OwnMeta(wirelink._Wirelink, metaclass=Meta):
        pass

    return [OwnInit, OwnNew, OwnMeta]


@pytest.mark.parametrize("variant", range(3))
def test_proxy_classes_with_their_own_construction(wirelink, variant):
    made = []
    cls = construction_variants(wirelink, made)[variant]

    class Connection(wirelink._HandleConnection):
        _product = "Civil 3D"
        _proxy_class = cls

    connection = Connection(Session())
    child = cls(connection, ("A",), 1).B
    connection._session.replies.append({"ret": [{"__handle__": 2}]})
    (decoded,) = connection._dispatch_call("Item", ())
    assert type(child) is cls and type(decoded) is cls
    assert (child._path, child._handle, decoded._path, decoded._handle) == (("A", "B"), 1, (), 2)
    assert [entry[1:] for entry in made] == [(("A",), 1), (("A", "B"), 1), ((), 2)]
