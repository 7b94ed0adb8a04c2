"""The platform's worker-session stand-in that the connection modules load."""

import pytest

from quarnel.errors import WorkerSessionAttachError, WorkerSessionError
from quarnel.external._worker import _PathTranslator, _RemoteProxy, _WorkerSession


class Transport:
    def __init__(self, session_id="s-1", reply='{"reply": {"ret": 1}}'):
        self.session_id, self.reply, self.calls = session_id, reply, []

    def open(self, **keywords):
        self.calls.append(("open", keywords))
        return self.session_id

    def exchange(self, payload, *, timeout):
        self.calls.append(("exchange", payload, timeout))
        return self.reply

    def close(self):
        self.calls.append(("close",))


def test_session_with_a_transport():
    transport = Transport()
    session = _WorkerSession(worker_kind="landwork", timeout=5, mode="attach", transport=transport)
    assert session.open() == "s-1" and session.is_open and session.session_id == "s-1"
    assert session._execute({"path": "A", "args": [], "kind": "call"}) == {"ret": 1}
    session.close()
    session.close()
    assert transport.calls == [
        ("open", {"worker_kind": "landwork", "mode": "attach", "timeout": 5}),
        ("exchange", '{"path": "A", "args": [], "kind": "call"}', 5),
        ("close",),
    ]


def test_session_refuses_misuse():
    session = _WorkerSession(worker_kind="landwork", timeout=5, transport=Transport())
    with pytest.raises(WorkerSessionError, match="not open"):
        session._execute({})
    session.open()
    with pytest.raises(WorkerSessionError, match="already open"):
        session.open()
    with pytest.raises(ValueError, match="mode"):
        _WorkerSession(worker_kind="landwork", mode="steal")
    with pytest.raises(TypeError):
        _WorkerSession("landwork")


def test_session_without_a_worker_does_not_pretend():
    session = _WorkerSession(worker_kind="landwork", timeout=60)
    with pytest.raises(WorkerSessionError, match="worker_integrations"):
        session.open()
    assert not session.is_open and session.session_id is None


def test_invalid_session_id_is_refused():
    transport = Transport(session_id=None)
    session = _WorkerSession(worker_kind="landwork", transport=transport)
    with pytest.raises(WorkerSessionError, match="invalid session id"):
        session.open()
    assert not session.is_open and transport.calls[-1] == ("close",)


def test_attach_error_keeps_its_reason():
    error = WorkerSessionAttachError("no Civil 3D runs", "error_attach_no_instance")
    assert isinstance(error, WorkerSessionError) and error.reason == "error_attach_no_instance"
    import pickle

    copy = pickle.loads(pickle.dumps(error))
    assert (str(copy), copy.reason) == ("no Civil 3D runs", "error_attach_no_instance")


def test_path_translator_base():
    translator = _PathTranslator("session")
    proxy = translator.ActiveDocument
    assert type(proxy) is _RemoteProxy and (proxy._dispatcher, proxy._path) == (translator, ("ActiveDocument",))
    with pytest.raises(AttributeError):
        translator._missing
    assert translator._reshape([], 1) == 1 and translator._reshape([1, 2], 3) == [1, 2, 3]
    with pytest.raises(TypeError, match="tuple of str"):
        _RemoteProxy(None, ["A"])
    assert [n for n in vars(_RemoteProxy) if not n.startswith("_")] == []
