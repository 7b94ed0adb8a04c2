"""What loading the two modules defines, and how their classes and functions present themselves."""

import importlib.util
import inspect
import sys
import types

import pytest

import quarnel.external._worker as worker_module
import quarnel.external.landwork.enums as enums

MODULE_DUNDERS = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__builtins__", "__cached__"}


def defined_names(module):
    return [name for name in vars(module) if name not in MODULE_DUNDERS]


def load_fresh(name):
    """A new instance of the module, its body run once more."""
    spec = importlib.util.find_spec(name)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_wirelink_module_frame(wirelink):
    assert defined_names(wirelink) == [
        "Any", "Optional", "cast", "_PathTranslator", "_RemoteProxy",
        "_HANDLE_KEY", "_OPEN_OP", "_DOMAIN_ROOT_OP", "_Wirelink", "_HandleConnection",
    ]
    assert (wirelink._HANDLE_KEY, wirelink._OPEN_OP, wirelink._DOMAIN_ROOT_OP) == (
        "__handle__", "__open__", "__domainroot__"
    )
    assert wirelink._PathTranslator is worker_module._PathTranslator
    assert wirelink._RemoteProxy is worker_module._RemoteProxy
    import typing

    assert (wirelink.Any, wirelink.Optional, wirelink.cast) == (typing.Any, typing.Optional, typing.cast)
    assert not hasattr(wirelink, "__all__")
    assert wirelink.__name__ == "quarnel.external._wirelink"
    assert '{"__handle__": id}' in wirelink.__doc__ and '"set"' in wirelink.__doc__ and "_product" in wirelink.__doc__


def class_members(cls, expected):
    return [name for name in vars(cls) if name in expected]


WIRELINK_MEMBERS = [
    "__init__", "_product", "__getattr__", "__call__", "__setattr__", "__repr__", "_not_a_value",
    "__str__", "__format__", "__int__", "__index__", "__float__", "__bool__", "__eq__", "__ne__",
    "__hash__", "__iter__", "__contains__", "_not_iterable",
]

WIRELINK_ANNOTATIONS = {
    "__init__": {"dispatcher": "Any", "path": "tuple", "handle": "Optional[int]"},
    "__getattr__": {"name": "str", "return": "'_Wirelink'"},
    "__call__": {"args": "Any", "return": "Any"},
    "__setattr__": {"name": "str", "value": "Any", "return": "None"},
    "__repr__": {"return": "str"},
    "_not_a_value": {"action": "str", "return": "TypeError"},
    "__str__": {"return": "str"},
    "__format__": {"format_spec": "str", "return": "str"},
    "__int__": {"return": "int"},
    "__index__": {"return": "int"},
    "__float__": {"return": "float"},
    "__bool__": {"return": "bool"},
    "__eq__": {"other": "Any", "return": "bool"},
    "__ne__": {"other": "Any", "return": "bool"},
    "__iter__": {"return": "Any"},
    "__contains__": {"item": "Any", "return": "bool"},
    "_not_iterable": {"return": "TypeError"},
}


def test_wirelink_class(wirelink):
    cls = wirelink._Wirelink
    assert cls.__bases__ == (wirelink._RemoteProxy,) and type(cls) is type(wirelink._RemoteProxy)
    assert cls.__module__ == "quarnel.external._wirelink" and cls.__qualname__ == "_Wirelink"
    assert "handle=None" in cls.__doc__ and "session" in cls.__doc__
    assert class_members(cls, WIRELINK_MEMBERS) == WIRELINK_MEMBERS
    assert cls.__hash__ is object.__hash__
    product = vars(cls)["_product"]
    assert type(product) is property and product.fset is None
    assert product.fget.__annotations__ == {"return": "str"}
    for name, annotations in WIRELINK_ANNOTATIONS.items():
        function = vars(cls)[name]
        assert function.__annotations__ == annotations, name
        assert function.__doc__ is None, name
        assert function.__qualname__ == f"_Wirelink.{name}"
    assert str(inspect.signature(cls)) == "(dispatcher: 'Any', path: 'tuple' = (), handle: 'Optional[int]' = None)"
    assert str(inspect.signature(cls.__call__)) == "(self, *args: 'Any') -> 'Any'"


HANDLE_CONNECTION_MEMBERS = [
    "_domain_roots", "_proxy_class", "__init__", "_domain_root", "close", "__getattr__", "__setattr__",
    "open", "_dispatch_call", "_encode", "_decode",
]

HANDLE_CONNECTION_SIGNATURES = {
    "__init__": "(self, session: 'Any') -> 'None'",
    "_domain_root": "(self, name: 'str') -> 'Any'",
    "close": "(self) -> 'None'",
    "__getattr__": "(self, name: 'str') -> '_Wirelink'",
    "__setattr__": "(self, name: 'str', value: 'Any') -> 'None'",
    "open": "(self) -> 'str'",
    "_dispatch_call": "(self, path: 'str', args: 'tuple', handle: 'Optional[int]' = None, kind: 'str' = 'call') -> 'Any'",
    "_encode": "(self, value: 'Any') -> 'Any'",
    "_decode": "(self, value: 'Any') -> 'Any'",
}


def test_handle_connection_class(wirelink):
    cls = wirelink._HandleConnection
    assert cls.__bases__ == (wirelink._PathTranslator,)
    assert class_members(cls, HANDLE_CONNECTION_MEMBERS) == HANDLE_CONNECTION_MEMBERS
    assert cls.__annotations__ == {"_product": "str", "_domain_roots": "tuple"}
    assert cls._domain_roots == () and cls._proxy_class is wirelink._Wirelink
    assert "_product" not in vars(cls)
    for name, signature in HANDLE_CONNECTION_SIGNATURES.items():
        assert str(inspect.signature(vars(cls)[name])) == signature, name


def test_landwork_module_frame(landwork, wirelink):
    assert defined_names(landwork) == [
        "Any", *enums.__all__, "_enum_names", "_HandleConnection", "_WorkerSession", "__all__",
        "LandworkConnection", "connect", "attach",
    ]
    assert landwork.__all__ == ["LandworkConnection", "attach", "connect", *enums.__all__]
    assert landwork.__all__ is not enums.__all__ and landwork._enum_names is enums.__all__
    for name in enums.__all__:
        assert getattr(landwork, name) is getattr(enums, name)
    assert landwork._HandleConnection is wirelink._HandleConnection
    assert landwork._WorkerSession is worker_module._WorkerSession
    assert landwork.__name__ == "quarnel.external.landwork.landwork"


def test_star_import_of_landwork(landwork):
    namespace = {}
    exec("from quarnel.external.landwork.landwork import *", namespace)
    assert set(namespace) - {"__builtins__"} == set(landwork.__all__)


def test_landwork_connection_class(landwork, wirelink):
    cls = landwork.LandworkConnection
    assert cls.__bases__ == (wirelink._HandleConnection,)
    assert [n for n in vars(cls) if not n.startswith("__")] == ["_product", "_domain_roots", "pipe", "roadway"]
    assert "__init__" not in vars(cls)
    assert cls._product == "Civil 3D" and cls._domain_roots == ("pipe", "roadway")
    for name in ("pipe", "roadway"):
        assert type(vars(cls)[name]) is property and vars(cls)[name].fset is None
    assert "connect" in cls.__doc__ and "attach" in cls.__doc__


@pytest.mark.parametrize("name", ["connect", "attach"])
def test_entry_functions(landwork, name):
    function = getattr(landwork, name)
    assert str(inspect.signature(function)) == "(timeout: 'int' = 60) -> 'LandworkConnection'"
    assert function.__module__ == "quarnel.external.landwork.landwork"
    assert "beta" in function.__doc__
    for error in ("ExecutionError", "WorkerSessionError", "TimeoutError"):
        assert error in function.__doc__
    assert ("error_attach_no_instance" in function.__doc__) == (name == "attach")


def test_loading_again_gives_an_equal_module(wirelink):
    fresh = load_fresh("quarnel.external._wirelink")
    assert fresh is not wirelink and fresh._Wirelink is not wirelink._Wirelink
    assert defined_names(fresh) == defined_names(wirelink)


def test_landwork_needs_the_enumeration_list(monkeypatch):
    stripped = types.ModuleType("quarnel.external.landwork.enums")
    stripped.AeccSurfaceType = enums.AeccSurfaceType
    monkeypatch.setitem(sys.modules, "quarnel.external.landwork.enums", stripped)
    with pytest.raises(ImportError):
        load_fresh("quarnel.external.landwork.landwork")


@pytest.mark.parametrize("missing", ["_PathTranslator", "_RemoteProxy"])
def test_wirelink_needs_the_worker_module(monkeypatch, missing):
    monkeypatch.delattr(worker_module, missing)
    with pytest.raises(ImportError, match=missing):
        load_fresh("quarnel.external._wirelink")
