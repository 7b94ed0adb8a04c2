"""An in-process fake worker for the remote connection modules.

``FakeWorker`` plays the worker end of a session: it keeps a tiny Civil 3D-like
object model (an application, a document, surface collections, the pipe and
roadway domain roots), registers every object it returns under an integer
handle, and answers the JSON operations that the platform's worker session
sends. It checks the protocol as a real worker would ("__open__" first and
once, a "handle" key only on paths rooted at a registered object, no private
member names) and can be scripted to fail: error replies, timeouts, lost
connections, malformed replies.
"""

import importlib
import json

import pytest

import quarnel.external._worker as worker_module


def load(name):
    return importlib.import_module(name)


@pytest.fixture(scope="session")
def wirelink():
    return load("quarnel.external._wirelink")


@pytest.fixture(scope="session")
def landwork():
    return load("quarnel.external.landwork.landwork")


class ProtocolViolation(AssertionError):
    pass


class Out:
    """A result with output parameters."""

    def __init__(self, out, ret):
        self.out, self.ret = out, ret


# --- the object model -------------------------------------------------------


class Model:
    """Public attributes are properties, public methods are methods; names in
    ``settable`` may be assigned."""

    settable = ()


class Statistics(Model):
    def __init__(self, low, high):
        self.MinElevation, self.MaxElevation = low, high


class Surface(Model):
    settable = ("Name", "Description", "Layer")

    def __init__(self, name, low=0.0, high=10.0):
        self.Name, self.Description, self.Layer = name, "", "0"
        self.Statistics = Statistics(low, high)

    def Rename(self, name):
        self.Name = name
        return None

    def ElevationAt(self, x, y):
        return self.Statistics.MinElevation + x + y


class Collection(Model):
    def __init__(self, make):
        self._items, self._make = [], make

    def Count(self):
        return len(self._items)

    def Item(self, index):
        if not isinstance(index, int) or not 0 <= index < len(self._items):
            raise LookupError(f"no item {index!r}")
        return self._items[index]

    def Add(self, *args):
        item = self._make(*args)
        self._items.append(item)
        return item

    def Remove(self, item):
        self._items.remove(item)


class Document(Model):
    settable = ("Description",)

    def __init__(self, name):
        self.Name, self.Description = name, ""
        self.Surfaces = Collection(Surface)
        self.saved = []

    def SaveAs(self, file_name):
        self.saved.append(file_name)

    def GetExtents(self):
        # two output parameters and a return value
        return Out([[0.0, 0.0, 0.0], [100.0, 50.0, 0.0]], True)

    def Echo(self, *values):
        return list(values)

    def Pair(self, first, second):
        return [first, second]


class Application(Model):
    settable = ("Description", "Visible")

    def __init__(self):
        self.Name, self.Description, self.Visible = "Civil 3D", "", True
        self.ActiveDocument = Document("Drawing1.dwg")

    def Version(self):
        return "13.7"


class PipeApplication(Model):
    def __init__(self, document):
        self.ActiveDocument = document


class RoadwayApplication(Model):
    def __init__(self, document):
        self.ActiveDocument = document


# --- the worker ---------------------------------------------------------------


class FakeWorker:
    """The worker end of every session opened while the fixture is active."""

    def __init__(self):
        self.sessions = []  # (worker_kind, mode, timeout) of every open
        self.operations = []  # every operation received, decoded from JSON
        self.payloads = []  # the raw JSON text of each operation
        self.scripted = []  # replies or failures for the next exchanges, in order
        self.open_failure = None
        self.close_failure = None
        self.closed = 0
        self.opened = False  # whether the open session has had its "__open__"
        self._session = 0
        self.application = None
        self.reset_model()

    def reset_model(self):
        self.application = Application()
        document = self.application.ActiveDocument
        self.domain_roots = {"pipe": PipeApplication(document), "roadway": RoadwayApplication(document)}
        self.registry, self.handles = {}, {}

    # scripting
    def fail_next(self, kind, message="the call failed", reason=None):
        error = {"type": kind, "message": message}
        if reason is not None:
            error["reason"] = reason
        self.scripted.append(("text", json.dumps({"error": error})))

    def reply_next(self, reply):
        """The next exchange answers with this reply mapping, as sent."""
        self.scripted.append(("text", json.dumps({"reply": reply})))

    def raw_next(self, text):
        self.scripted.append(("text", text))

    def raise_next(self, error):
        self.scripted.append(("raise", error))

    @property
    def sent(self):
        """The operations sent so far, without the session's "__open__"."""
        return [op for op in self.operations if op["path"] != "__open__"]

    # transport interface
    def transport(self, *, worker_kind, mode, timeout):
        return _Transport(self)

    def _open(self, worker_kind, mode, timeout):
        if self.open_failure is not None:
            raise self.open_failure
        self.sessions.append((worker_kind, mode, timeout))
        self._session += 1
        self.registry, self.handles = {}, {}
        self.opened = False
        return f"session-{self._session}"

    def _close(self):
        self.closed += 1
        if self.close_failure is not None:
            raise self.close_failure

    def _exchange(self, payload):
        self.payloads.append(payload)
        operation = json.loads(payload)
        self.operations.append(operation)
        self._check(operation)
        if self.scripted:
            how, value = self.scripted.pop(0)
            if how == "raise":
                raise value
            return value
        try:
            return json.dumps({"reply": self._perform(operation)})
        except LookupError as error:
            return json.dumps({"error": {"type": "execution", "message": str(error)}})

    # the protocol
    def _violation(self, text):
        raise ProtocolViolation(text)

    def _check(self, operation):
        keys = list(operation)
        if keys not in (["path", "args", "kind"], ["path", "args", "kind", "handle"]):
            self._violation(f"operation keys {keys}")
        path, args, kind = operation["path"], operation["args"], operation["kind"]
        if not isinstance(path, str) or not isinstance(args, list) or kind not in ("call", "set"):
            self._violation(f"operation {operation}")
        if "handle" in operation and (isinstance(operation["handle"], bool) or not isinstance(operation["handle"], int)):
            self._violation(f"handle {operation['handle']!r} on a rooted path")
        if not self.opened:
            if path != "__open__" or args or kind != "call" or "handle" in operation:
                self._violation(f"first operation {operation}, not __open__")
            self.opened = True
            return
        if path == "__open__":
            self._violation("__open__ sent twice")
        if path == "__domainroot__":
            if len(args) != 1 or kind != "call" or "handle" in operation:
                self._violation(f"domain root operation {operation}")
            return
        if any(not name or name.startswith("_") for name in path.split(".")):
            self._violation(f"private member in path {path!r}")
        if kind == "set" and len(args) != 1:
            self._violation(f"set with {len(args)} arguments")

    def _register(self, item):
        key = id(item)
        if key not in self.handles:
            self.handles[key] = len(self.registry)
            self.registry[self.handles[key]] = item
        return {"__handle__": self.handles[key]}

    def _wire(self, value):
        if isinstance(value, Model):
            return self._register(value)
        if isinstance(value, (list, tuple)):
            return [self._wire(item) for item in value]
        return value

    def _unwire(self, value):
        if isinstance(value, dict):
            if list(value) != ["__handle__"] or value["__handle__"] not in self.registry:
                raise LookupError(f"unknown handle {value!r}")
            return self.registry[value["__handle__"]]
        if isinstance(value, list):
            return [self._unwire(item) for item in value]
        return value

    def _perform(self, operation):
        path, kind = operation["path"], operation["kind"]
        args = self._unwire(operation["args"])
        if path == "__open__":
            return {}
        if path == "__domainroot__":
            return {"ret": self._wire(self.domain_roots.get(args[0]))}
        if "handle" in operation:
            if operation["handle"] not in self.registry:
                raise LookupError(f"unknown handle {operation['handle']}")
            target = self.registry[operation["handle"]]
        else:
            target = self.application
        *steps, member = path.split(".")
        for step in steps:
            target = self._member(target, step)
            if callable(target):
                raise LookupError(f"{step} is a method")
        if kind == "set":
            if member not in type(target).settable:
                raise LookupError(f"{member} cannot be assigned")
            setattr(target, member, args[0])
            return {}
        value = self._member(target, member)
        if callable(value):
            value = value(*args)
        elif args:
            raise LookupError(f"{member} is a property and takes no arguments")
        if isinstance(value, Out):
            return {"out": self._wire(value.out), "ret": self._wire(value.ret)}
        return {"ret": self._wire(value)}

    @staticmethod
    def _member(target, name):
        if not isinstance(target, Model) or name.startswith("_") or not hasattr(target, name):
            raise LookupError(f"unknown member {name}")
        return getattr(target, name)


class _Transport:
    def __init__(self, worker):
        self.worker = worker

    def open(self, *, worker_kind, mode, timeout):
        return self.worker._open(worker_kind, mode, timeout)

    def exchange(self, payload, *, timeout):
        return self.worker._exchange(payload)

    def close(self):
        self.worker._close()


@pytest.fixture
def worker(monkeypatch):
    """A fake worker behind every worker session opened during the test."""
    fake = FakeWorker()
    monkeypatch.setattr(worker_module, "_transport_factory", fake.transport)
    return fake


class Recorder:
    """A stand-in session that records the operation mappings it is handed
    (the very objects) and answers from a script."""

    def __init__(self):
        self.operations = []
        self.replies = []
        self.events = []

    def open(self):
        self.events.append("open")
        return "recorded-session"

    def close(self):
        self.events.append("close")

    def _execute(self, operation):
        self.operations.append(operation)
        reply = self.replies.pop(0) if self.replies else {}
        if isinstance(reply, BaseException):
            raise reply
        return reply


@pytest.fixture
def recorder():
    return Recorder()


@pytest.fixture
def c3d(landwork, worker):
    """An open Civil 3D connection to the fake worker."""
    connection = landwork.connect()
    connection.open()
    yield connection
    connection.close()
