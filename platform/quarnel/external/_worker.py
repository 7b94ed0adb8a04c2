"""Worker sessions: operations carried to a worker machine and back.

An application that drives a program on a worker machine (Civil 3D, for
instance) holds a connection, a ``_PathTranslator``, over a ``_WorkerSession``.
Attribute chains on the connection build ``_RemoteProxy`` objects that record a
member path; the connection turns calls into operation mappings and hands each
one to ``_WorkerSession._execute``, which performs one bounded round trip and
returns the reply mapping.

The round trip itself is made by a transport, an object with three methods:

    open(worker_kind=..., mode=..., timeout=...) -> str   the session id
    exchange(payload, timeout=...) -> str                  one JSON request, one JSON reply
    close() -> None

The platform supplies the transport when the application runs on it. Outside
the platform no transport exists, and opening a session fails with
``WorkerSessionError``. A transport may also be handed to ``_WorkerSession``
directly, or installed for every new session with ``set_transport_factory``.

Replies are JSON objects: ``{"reply": {...}}`` carries the reply mapping
(keys "ret" and "out"), ``{"error": {"type": ..., "message": ..., "reason": ...}}``
a failure, mapped by type: "execution" to ``ExecutionError``, "session" to
``WorkerSessionError`` (the session is over), "attach" to
``WorkerSessionAttachError`` with its ``reason``, "timeout" to ``TimeoutError``.
"""

import json

from quarnel.errors import ExecutionError, WorkerSessionAttachError, WorkerSessionError

_MODES = ("connect", "attach")

# The factory that makes the transport of a session that was given none:
# called as factory(worker_kind=..., mode=..., timeout=...).
_transport_factory = None


def set_transport_factory(factory):
    """Install the transport factory of new sessions; returns the previous one."""
    global _transport_factory
    previous, _transport_factory = _transport_factory, factory
    return previous


class _RemoteProxy:
    """A member path in the object model of a remote application.

    Every attribute of a proxy whose name does not begin with "_" names a
    remote member, so this class defines none.
    """

    def __init__(self, dispatcher, path):
        if type(path) is not tuple:
            raise TypeError(f"a remote member path is a tuple of str, not {path!r}")
        object.__setattr__(self, "_dispatcher", dispatcher)
        object.__setattr__(self, "_path", path)


class _PathTranslator:
    """A connection to a remote application over a worker session.

    Use it in a ``with`` statement: entering opens the session, leaving closes it.
    """

    _proxy_class = _RemoteProxy

    def __init__(self, session):
        object.__setattr__(self, "_session", session)

    def open(self):
        """Open the worker session; returns its id."""
        return self._session.open()

    def close(self):
        """Close the worker session."""
        self._session.close()

    def __getattr__(self, name):
        # Private and special names are never remote members; generic code
        # probing for them (copy, pickle, hasattr) finds nothing.
        if name.startswith("_"):
            raise AttributeError(name)
        return self._proxy_class(self, (name,))

    def _reshape(self, out, ret):
        if not out:
            return ret
        return [*out, ret]

    def __enter__(self):
        self.open()
        return self

    def __exit__(self, exc_type, exc_value, traceback):
        self.close()
        return False


class _WorkerSession:
    """One session with a worker of the given kind.

    ``timeout`` bounds every round trip, in seconds (in attach mode it also
    bounds the attach).
    """

    def __init__(self, *, worker_kind, timeout=60, mode="connect", transport=None):
        if not isinstance(worker_kind, str) or not worker_kind:
            raise TypeError(f"worker_kind must be a non-empty str, not {worker_kind!r}")
        if mode not in _MODES:
            raise ValueError(f"mode must be one of {_MODES!r}, not {mode!r}")
        self._worker_kind = worker_kind
        self._timeout = timeout
        self._mode = mode
        self._transport = transport
        self._active = None  # the transport of the open session
        self._session_id = None

    @property
    def worker_kind(self):
        return self._worker_kind

    @property
    def mode(self):
        return self._mode

    @property
    def timeout(self):
        return self._timeout

    @property
    def session_id(self):
        """The id of the open session, or None."""
        return self._session_id

    @property
    def is_open(self):
        return self._active is not None

    def open(self):
        """Open the session; returns its id."""
        if self._active is not None:
            raise WorkerSessionError("the worker session is already open")
        transport = self._transport
        if transport is None:
            factory = _transport_factory
            if factory is not None:
                transport = factory(worker_kind=self._worker_kind, mode=self._mode, timeout=self._timeout)
        if transport is None:
            raise WorkerSessionError(
                f"no worker is available for the worker kind {self._worker_kind!r}: worker sessions "
                f"run only on the platform, with {self._worker_kind!r} declared under "
                "worker_integrations in quarnel.config.toml"
            )
        session_id = transport.open(worker_kind=self._worker_kind, mode=self._mode, timeout=self._timeout)
        if not isinstance(session_id, str):
            transport.close()
            raise WorkerSessionError(f"the worker returned an invalid session id {session_id!r}")
        self._active = transport
        self._session_id = session_id
        return session_id

    def close(self):
        """Close the session; closing a closed session does nothing."""
        transport, self._active, self._session_id = self._active, None, None
        if transport is not None:
            transport.close()

    def _lose(self, message):
        # The session cannot go on: release the transport and report why.
        try:
            self.close()
        except Exception:
            pass
        return WorkerSessionError(message)

    def _execute(self, operation):
        """One round trip for one operation mapping; returns the reply mapping."""
        transport = self._active
        if transport is None:
            raise WorkerSessionError("the worker session is not open")
        try:
            payload = json.dumps(operation, allow_nan=False)
        except (TypeError, ValueError) as error:
            raise TypeError(f"the operation cannot be sent to the worker: {error}") from None
        try:
            text = transport.exchange(payload, timeout=self._timeout)
        except TimeoutError:
            raise
        except (ConnectionError, EOFError) as error:
            raise self._lose(f"the worker session was lost: {error}") from error
        return self._read_reply(text)

    def _read_reply(self, text):
        try:
            message = json.loads(text)
        except (TypeError, ValueError, RecursionError):
            raise self._lose("the worker sent a reply that is not JSON; the session was closed") from None
        if not isinstance(message, dict) or len(message) != 1:
            raise self._lose(f"the worker sent a malformed reply {_abridged(message)}; the session was closed")
        if "error" in message:
            raise self._error(message["error"])
        reply = message.get("reply")
        if not isinstance(reply, dict) or not isinstance(reply.get("out", []), list):
            raise self._lose(f"the worker sent a malformed reply {_abridged(message)}; the session was closed")
        return reply

    def _error(self, error):
        if not isinstance(error, dict):
            return self._lose(f"the worker sent a malformed error {_abridged(error)}; the session was closed")
        kind, message = error.get("type"), str(error.get("message", ""))
        if kind == "execution":
            return ExecutionError(message)
        if kind == "timeout":
            return TimeoutError(message)
        if kind == "attach":
            return WorkerSessionAttachError(message, str(error.get("reason", "")))
        if kind == "session":
            return self._lose(message)
        # A failure of a kind this module does not know: the call failed, the
        # session itself is intact.
        return ExecutionError(f"the worker reported an error of unknown type {kind!r}: {message}")


def _abridged(value, limit=200):
    try:
        text = repr(value)
    except RecursionError:
        return "(nested too deeply to show)"
    return text if len(text) <= limit else text[: limit - 3] + "..."
