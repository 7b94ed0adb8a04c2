"""The connection's fast paths behind the guard: each verifies at its call that the method it runs in
place is the one the object path would call, and asks the guard all the same.

Every fast path is driven from the guard's registry through each callable it names, and each call is
compared with its object path (every fast path refused through guard_probe): the operations sent and
the results. The direct _dispatch_call holds the defaults it takes for the whole call, the super()
lookup holds the MRO it walks, and _encode and _decode of long lists answer Ctrl-C.
"""


import pytest

import quarnel.external._worker as worker_module

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded

WIRELINK_PATHS = [
    "_dispatch_call entered in place",
    "_encode and _decode run in place",
    "proxy construction in place",
    "super() calls resolved in place",
    "private fields stored in place",
    "scalar arguments passed unchanged",
]

# The fast path that relies on what the class holds rather than verify a method per call.
CLASS_RELIANT = {"scalar arguments passed unchanged"}


class Session:
    def __init__(self, replies=()):
        self.operations, self.replies, self.events = [], list(replies), []

    def open(self):
        self.events.append("open")
        return "s"

    def close(self):
        self.events.append("close")

    def _execute(self, operation):
        self.operations.append(operation)
        return self.replies.pop(0) if self.replies else {}


@pytest.fixture(scope="module")
def classes(wirelink):
    class Connection(wirelink._HandleConnection):
        _product = "Civil 3D"
        _domain_roots = ("pipe",)

    return Connection, wirelink._Wirelink


def shape(value):
    """A comparable picture: proxies by class, path and handle; connections by their fields."""
    if hasattr(type(value), "_not_iterable"):
        return ("proxy", type(value).__name__, value._path, value._handle)
    if hasattr(type(value), "_dispatch_call"):
        return ("connection", sorted(vars(value)), value._session.events, shape(value._session.operations))
    if isinstance(value, list):
        return ["list", *map(shape, value)]
    if isinstance(value, tuple):
        return ("tuple", *map(shape, value))
    if isinstance(value, dict):
        return ("dict", tuple((k, shape(v)) for k, v in value.items()))
    return (type(value).__name__, repr(value))


def connected(classes, replies=()):
    Connection, _ = classes
    return Connection(Session(replies))


def proxy(classes, connection, path=(), handle=None):
    return classes[1](connection, path, handle)


# For each callable: a call on fresh objects, giving the result and the connection it used.
CALLS = {
    "_Wirelink.__call__": lambda k: (lambda c: (proxy(k, c, ("Item",), 4)(1, [2]), c))(
        connected(k, [{"ret": {"__handle__": 5}}])),
    "_Wirelink.__setattr__": lambda k: (lambda c: (setattr(proxy(k, c, (), 2), "Layer", "x"), c))(connected(k)),
    "_Wirelink.__getattr__": lambda k: (lambda c: (proxy(k, c, ("A",), 1).B, c))(connected(k)),
    "_Wirelink.__init__": lambda k: (lambda c: (proxy(k, c, ("A",), 1), c))(connected(k)),
    "_HandleConnection.__init__": lambda k: (connected(k), None),
    "_HandleConnection.__setattr__": lambda k: (lambda c: (setattr(c, "Description", 1), c))(connected(k)),
    "_HandleConnection.__getattr__": lambda k: (lambda c: (c.ActiveDocument, c))(connected(k)),
    "_HandleConnection.open": lambda k: (lambda c: (c.open(), c))(connected(k)),
    "_HandleConnection.close": lambda k: (lambda c: (c.close(), c))(connected(k)),
    "_HandleConnection._domain_root": lambda k: (lambda c: (c._domain_root("pipe"), c))(
        connected(k, [{"ret": {"__handle__": 6}}])),
    "_HandleConnection._encode": lambda k: (lambda c: (c._encode([1, (proxy(k, c, (), 3), [2.5])]), c))(
        connected(k)),
    "_HandleConnection._decode": lambda k: (lambda c: (c._decode([{"__handle__": 1}, [2, {"__handle__": 3}]]), c))(
        connected(k)),
    "_HandleConnection._dispatch_call": lambda k: (lambda c: (c._dispatch_call("Item", (proxy(k, c, (), 2), 7)), c))(
        connected(k, [{"ret": [{"__handle__": 7}], "out": [1]}])),
}


def outcome(classes, name):
    try:
        result, connection = CALLS[name](classes)
    except Exception as error:  # noqa: BLE001 - the error is the outcome compared
        return ("error", type(error), str(error))
    return ("value", shape(result), shape(connection))


def counts(wirelink, name):
    return guard_probe.counts(wirelink)[name]


def wirelink_fast_paths(wirelink):
    return guarded.fast_paths(wirelink, WIRELINK_PATHS)


def test_the_registry_names_every_fast_path_of_the_connection(wirelink):
    registry = wirelink_fast_paths(wirelink)
    assert set(registry) == set(WIRELINK_PATHS)
    for name, (callables, reliances) in registry.items():
        expected = [("class", "_Wirelink", None)] if name in CLASS_RELIANT else []
        assert reliances == expected and set(callables) <= set(CALLS)


@pytest.mark.parametrize("path, callable_name", [
    (path, name) for path, names in [
        ("_dispatch_call entered in place", ["_Wirelink.__call__", "_Wirelink.__setattr__",
                                             "_HandleConnection.__setattr__", "_HandleConnection.open",
                                             "_HandleConnection._domain_root"]),
        ("_encode and _decode run in place", ["_HandleConnection._encode", "_HandleConnection._decode",
                                              "_HandleConnection._dispatch_call"]),
        ("proxy construction in place", ["_Wirelink.__getattr__", "_HandleConnection._decode",
                                         "_HandleConnection._dispatch_call"]),
        ("super() calls resolved in place", ["_Wirelink.__init__", "_HandleConnection.__init__",
                                             "_HandleConnection.close", "_HandleConnection.open",
                                             "_HandleConnection.__getattr__"]),
        ("private fields stored in place", ["_Wirelink.__init__", "_HandleConnection.__init__"]),
        ("scalar arguments passed unchanged", ["_HandleConnection._encode", "_HandleConnection._dispatch_call",
                                               "_Wirelink.__call__", "_Wirelink.__setattr__",
                                               "_HandleConnection.__setattr__"]),
    ] for name in names
])
def test_every_callable_takes_its_fast_path_and_equals_its_object_path(wirelink, classes, path, callable_name):
    registered = {name: callables for name, (callables, _) in wirelink_fast_paths(wirelink).items()}
    assert callable_name in registered[path]
    before = counts(wirelink, path)[0]
    fast = outcome(classes, callable_name)
    assert counts(wirelink, path)[0] > before
    guard_probe.object_paths_only(wirelink, True)
    try:
        assert outcome(classes, callable_name) == fast
    finally:
        guard_probe.object_paths_only(wirelink, False)


def test_the_table_covers_every_callable_of_the_registry(wirelink):
    listed = {name for callables, _ in wirelink_fast_paths(wirelink).values() for name in callables}
    assert listed == set(CALLS)


def fresh_call():
    """The default kind as a new string, held by nothing but the defaults tuple it is put in."""
    return "".join(["ca", "ll"])


@pytest.mark.parametrize(
    "entry, how", [("proxy call", "argument class"), ("proxy call", "instance encoder"), ("open", "instance encoder")]
)
def test_defaults_rebound_during_the_call_stay_alive_for_it(wirelink, classes, entry, how):
    function = wirelink._HandleConnection._dispatch_call
    saved = function.__defaults__

    fillers = []

    def rebind():
        function.__defaults__ = (None, fresh_call())
        # strings of that size made now take the memory of any string just freed
        fillers.extend("".join(["f", "ill"]) for _ in range(4))

    connection = connected(classes)
    arguments = ()
    if how == "argument class":

        class Rebinding(int):
            # isinstance in the encoder reads __class__
            @property
            def __class__(self):
                rebind()
                return int

        arguments = (Rebinding(1),)
    else:
        connection._encode = lambda value: (rebind(), value)[1]
    function.__defaults__ = (None, fresh_call())
    try:
        if entry == "open":
            assert connection.open() == "s"
        else:
            proxy(classes, connection, ("Echo",))(*arguments)
    finally:
        function.__defaults__ = saved
    (operation,) = connection._session.operations
    assert operation["kind"] == "call" and "handle" not in operation


def test_the_super_lookup_holds_the_mro_that_a_lookup_replaces(wirelink):
    armed, replaced = [], []

    class Colliding(str):
        """A key of the same hash as "__init__": looking that name up compares with it."""

        def __hash__(self):
            return hash("__init__")

        def __eq__(self, other):
            if armed and not replaced:
                replaced.append(other)
                Connection.__bases__ = (wirelink._HandleConnection, Other)
            return False

    Mixin = type("Mixin", (worker_module._PathTranslator,), {Colliding("colliding"): 1})

    class Other(worker_module._PathTranslator):
        pass

    class Connection(wirelink._HandleConnection, Mixin):
        _product = "Civil 3D"

    session = Session()
    armed.append(True)
    connection = Connection(session)
    assert replaced == ["__init__"] and Connection.__mro__[2] is Other
    assert connection._session is session and connection._roots == {}



@pytest.mark.parametrize("method, item", [("_encode", 1.5), ("_decode", 7)])
@pytest.mark.parametrize("object_paths", [False, True])
def test_long_lists_answer_ctrl_c(wirelink, classes, method, item, object_paths):
    connection = connected(classes)
    items = [item] * 5_000_000
    guard_probe.object_paths_only(wirelink, object_paths)
    try:
        names = guarded.interrupted_traceback(lambda: getattr(connection, method)(items))
    finally:
        guard_probe.object_paths_only(wirelink, False)
    assert "_HandleConnection." + method in names
