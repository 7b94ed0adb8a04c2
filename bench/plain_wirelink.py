"""Handle proxies and the handle connection of remote product bindings.

The products' programming interfaces return objects: a call that creates an
entity hands back the new entity. The worker registers each returned object in
a session-scoped handle registry and puts the handle sentinel, the mapping
{"__handle__": id}, on the wire in its place. This module decodes those
sentinels into handle-rooted proxies and encodes proxies passed as arguments
back into them, so the application never holds a raw pointer. Property reads
are calls (``line.Length()``; the worker resolves each member by its COM invoke
kind) and property writes are plain assignments (``line.Layer = ...``, sent as
kind "set"). The product subclass supplies ``_product`` (the name used in
messages) and its own docstring.
"""

from __future__ import annotations

from typing import Any, Optional, cast

from quarnel.external._worker import _PathTranslator, _RemoteProxy

_HANDLE_KEY = "__handle__"
_OPEN_OP = "__open__"
_DOMAIN_ROOT_OP = "__domainroot__"


class _Wirelink(_RemoteProxy):
    """One proxy class parameterised by its root.

    With ``handle=None`` the path is rooted at the session's application object;
    with an id as handle the path is rooted at a worker-registered object.
    Handles are opaque, session-scoped tokens: a decoded proxy is usable only
    within the session that issued it.
    """

    def __init__(self, dispatcher: Any, path: tuple = (), handle: Optional[int] = None):
        super().__init__(dispatcher, path)
        self._handle = handle

    @property
    def _product(self) -> str:
        return self._dispatcher._product

    def __getattr__(self, name: str) -> '_Wirelink':
        if name.startswith("_"):
            raise AttributeError(name)
        return type(self)(self._dispatcher, self._path + (name,), self._handle)

    def __call__(self, *args: Any) -> Any:
        if not self._path:
            raise TypeError(
                f"{self!r} is a remote {self._product} object, not a method — "
                "call a member on it instead, e.g. .ObjectName()"
            )
        return self._dispatcher._dispatch_call(".".join(self._path), args, handle=self._handle)

    def __setattr__(self, name: str, value: Any) -> None:
        if name.startswith("_"):
            object.__setattr__(self, name, value)
            return
        self._dispatcher._dispatch_call(
            ".".join(self._path + (name,)), (value,), handle=self._handle, kind="set"
        )

    def __repr__(self) -> str:
        member = ".".join(self._path)
        if self._handle is not None:
            suffix = f".{member}" if member else ""
            return f"<{self._product} object handle {self._handle}{suffix}>"
        return f"<{self._product} remote member '{member}'>"

    def _not_a_value(self, action: str) -> TypeError:
        if self._path:
            return TypeError(
                f"{self!r} cannot be {action}: it is a remote member, not a value — "
                f"property reads are calls, did you mean '.{self._path[-1]}()'?"
            )
        return TypeError(
            f"{self!r} cannot be {action}: {self._product} objects live on the worker — "
            "read a property with call syntax (e.g. .ObjectName()), or pass the object itself as an argument"
        )

    def __str__(self) -> str:
        raise self._not_a_value("formatted as text")

    def __format__(self, format_spec: str) -> str:
        raise self._not_a_value("formatted as text")

    def __int__(self) -> int:
        raise self._not_a_value("converted to a number")

    def __index__(self) -> int:
        raise self._not_a_value("converted to a number")

    def __float__(self) -> float:
        raise self._not_a_value("converted to a number")

    def __bool__(self) -> bool:
        if self._path:
            raise self._not_a_value("used as a truth value")
        return True

    def __eq__(self, other: Any) -> bool:
        if self._path:
            raise self._not_a_value("compared")
        return self is other

    def __ne__(self, other: Any) -> bool:
        return not self.__eq__(other)

    __hash__ = object.__hash__

    def __iter__(self) -> Any:
        raise self._not_iterable()

    def __contains__(self, item: Any) -> bool:
        raise self._not_iterable()

    def _not_iterable(self) -> TypeError:
        return TypeError(
            f"{self!r} is not iterable — {self._product} collections are read one round trip "
            "at a time via .Count() and .Item(i)"
        )


class _HandleConnection(_PathTranslator):
    """The connection base of handle-based product bindings."""

    _product: str
    _domain_roots: tuple = ()
    _proxy_class = _Wirelink

    def __init__(self, session: Any) -> None:
        super().__init__(session)
        self._roots = {}

    def _domain_root(self, name: str) -> Any:
        root = self._roots.get(name)
        if root is None:
            root = self._dispatch_call(_DOMAIN_ROOT_OP, (name,))
            self._roots[name] = root
        return root

    def close(self) -> None:
        try:
            super().close()
        finally:
            self._roots.clear()

    def __getattr__(self, name: str) -> _Wirelink:
        if name in self._domain_roots:
            raise AttributeError(f"{name!r} is a {self._product} domain root; resolving it failed")
        return super().__getattr__(name)

    def __setattr__(self, name: str, value: Any) -> None:
        if name.startswith("_"):
            object.__setattr__(self, name, value)
            return
        if name in self._domain_roots:
            raise AttributeError(
                f"{name!r} is a {self._product} domain root and cannot be assigned; call members on it instead"
            )
        self._dispatch_call(name, (value,), kind="set")

    def open(self) -> str:
        session_id = super().open()
        try:
            self._dispatch_call(_OPEN_OP, ())
        except Exception:
            self.close()
            raise
        return session_id

    def _dispatch_call(self, path: str, args: tuple, handle: Optional[int] = None, kind: str = "call") -> Any:
        operation = {"path": path, "args": self._encode(list(args)), "kind": kind}
        if handle is not None:
            operation["handle"] = handle
        result = self._session._execute(operation)
        out = self._decode(result.get("out", []))
        ret = self._decode(result.get("ret"))
        return self._reshape(out, ret)

    def _encode(self, value: Any) -> Any:
        if isinstance(value, _Wirelink):
            if value._path or value._handle is None:
                raise value._not_a_value("passed as an argument")
            return {_HANDLE_KEY: value._handle}
        if isinstance(value, dict):
            raise TypeError(
                f"{value!r} cannot be passed to {self._product}: arguments must be numbers, strings, "
                f"booleans, {self._product} objects, or lists of those"
            )
        if isinstance(value, (list, tuple)):
            return [self._encode(item) for item in value]
        return value

    def _decode(self, value: Any) -> Any:
        if isinstance(value, dict) and len(value) == 1 and _HANDLE_KEY in value:
            handle = value[_HANDLE_KEY]
            # A peer that sends anything but an integer id is not to be trusted
            # with a proxy that would carry it back.
            if not isinstance(handle, int) or isinstance(handle, bool):
                raise TypeError(f"{self._product} sent an object handle that is not an integer: {handle!r}")
            return self._proxy_class(self, (), handle)
        if isinstance(value, list):
            return [self._decode(item) for item in value]
        return value
