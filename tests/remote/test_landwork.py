"""The Civil 3D binding driven end to end against the fake worker."""

import json

import pytest

import quarnel.external._worker as worker_module
from quarnel.errors import ExecutionError, WorkerSessionAttachError, WorkerSessionError


def test_connect_and_attach_build_unopened_sessions(landwork, worker):
    for make, mode in ((landwork.connect, "connect"), (landwork.attach, "attach")):
        connection = make()
        assert type(connection) is landwork.LandworkConnection
        session = connection._session
        assert type(session) is worker_module._WorkerSession
        assert (session.worker_kind, session.timeout, session.mode, session.is_open) == ("landwork", 60, mode, False)
    assert not worker.sessions and not worker.operations


@pytest.mark.parametrize("call", [lambda f: f(180), lambda f: f(timeout=180)])
@pytest.mark.parametrize("name", ["connect", "attach"])
def test_timeout_is_passed_on(landwork, call, name):
    assert call(getattr(landwork, name))._session.timeout == 180


def test_session_is_made_with_keywords_in_order(landwork, monkeypatch):
    made = []

    def record(**keywords):
        made.append(list(keywords.items()))
        return object()

    monkeypatch.setitem(vars(landwork), "_WorkerSession", record)
    landwork.connect(5)
    landwork.attach()
    assert made == [
        [("worker_kind", "landwork"), ("timeout", 5)],
        [("worker_kind", "landwork"), ("timeout", 60), ("mode", "attach")],
    ]


@pytest.mark.parametrize("name", ["connect", "attach"])
def test_unknown_keyword_is_refused(landwork, name):
    with pytest.raises(TypeError, match=rf"^{name}\(\) got an unexpected keyword argument 'mode'$"):
        getattr(landwork, name)(mode="x")
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes at most 1 positional argument \(2 given\)$"):
        getattr(landwork, name)(1, 2)


def test_with_block_opens_with_the_open_operation(landwork, worker):
    with landwork.connect(timeout=90) as c3d:
        assert worker.sessions == [("landwork", "connect", 90)]
        assert worker.operations == [{"path": "__open__", "args": [], "kind": "call"}]
        assert c3d._session.is_open
    assert not c3d._session.is_open and worker.closed == 1


def test_open_returns_the_session_id(landwork, worker):
    connection = landwork.attach()
    assert connection.open() == "session-1"
    connection.close()
    assert worker.sessions == [("landwork", "attach", 60)]


def test_driving_the_object_model(c3d, worker):
    surfaces = c3d.ActiveDocument.Surfaces
    assert surfaces.Count() == 0
    ground = surfaces.Add("EG", 2.0, 30.0)
    assert repr(ground) == "<Civil 3D object handle 0>"
    assert ground.Name() == "EG"
    assert ground.Statistics.MinElevation() == 2.0
    assert ground.ElevationAt(1.0, 2.0) == 5.0
    ground.Description = "existing ground"
    assert worker.application.ActiveDocument.Surfaces._items[0].Description == "existing ground"
    assert surfaces.Count() == 1
    first = surfaces.Item(0)
    assert first is not ground and first._handle == ground._handle
    assert worker.operations[-1] == {"path": "ActiveDocument.Surfaces.Item", "args": [0], "kind": "call"}


def test_objects_go_back_as_arguments(c3d, worker):
    surfaces = c3d.ActiveDocument.Surfaces
    a, b = surfaces.Add("A"), surfaces.Add("B")
    pair = c3d.ActiveDocument.Pair(b, [a])
    assert pair[0]._handle == b._handle and pair[1][0]._handle == a._handle
    surfaces.Remove(a)
    assert surfaces.Count() == 1 and surfaces.Item(0).Name() == "B"
    (removal,) = [op for op in worker.operations if op["path"] == "ActiveDocument.Surfaces.Remove"]
    assert removal["args"] == [{"__handle__": a._handle}]


def test_output_parameters_come_first(c3d):
    low, high, ok = c3d.ActiveDocument.GetExtents()
    assert (low, high, ok) == ([0.0, 0.0, 0.0], [100.0, 50.0, 0.0], True)


def test_assignment_on_the_connection(c3d, worker):
    c3d.Description = True
    assert worker.operations[-1] == {"path": "Description", "args": [True], "kind": "set"}
    assert worker.application.Description is True


def test_domain_roots_are_cached_per_connection(landwork, worker):
    connection = landwork.connect()
    with connection as c3d:
        pipe = c3d.pipe
        assert c3d.pipe is pipe
        assert c3d.roadway is not pipe
        assert pipe.ActiveDocument.Name() == "Drawing1.dwg"
    roots = [op for op in worker.operations if op["path"] == "__domainroot__"]
    assert roots == [
        {"path": "__domainroot__", "args": ["pipe"], "kind": "call"},
        {"path": "__domainroot__", "args": ["roadway"], "kind": "call"},
    ]
    assert connection._roots == {}
    with connection as c3d:
        c3d.pipe
    assert [op["args"] for op in worker.operations if op["path"] == "__domainroot__"][-1] == ["pipe"]
    assert sum(op["path"] == "__open__" for op in worker.operations) == 2


def test_domain_root_cannot_be_assigned(c3d, worker):
    sent = len(worker.operations)
    with pytest.raises(AttributeError) as raised:
        c3d.roadway = None
    assert str(raised.value) == (
        "'roadway' is a Civil 3D domain root and cannot be assigned; call members on it instead"
    )
    assert len(worker.operations) == sent


def test_proxy_messages_name_civil_3d(c3d):
    with pytest.raises(TypeError, match=r"^<Civil 3D remote member 'ActiveDocument'> cannot be formatted as text"):
        str(c3d.ActiveDocument)


@pytest.mark.parametrize(
    "kind, error, reason",
    [
        ("execution", ExecutionError, None),
        ("timeout", TimeoutError, None),
        ("attach", WorkerSessionAttachError, "error_attach_refused"),
    ],
)
def test_worker_errors_reach_the_caller_and_the_session_goes_on(c3d, worker, kind, error, reason):
    worker.fail_next(kind, "member refused", reason)
    with pytest.raises(error, match="member refused") as raised:
        c3d.ActiveDocument.SaveAs("C:/outside.dwg")
    if reason:
        assert raised.value.reason == reason
    assert c3d.Version() == "13.7"


def test_unknown_member_is_an_execution_error(c3d):
    with pytest.raises(ExecutionError, match="unknown member Nothing"):
        c3d.ActiveDocument.Nothing()
    assert c3d.ActiveDocument.Name() == "Drawing1.dwg"


def test_timeout_of_the_transport_passes_through(c3d, worker):
    worker.raise_next(TimeoutError("took longer than 60 s"))
    with pytest.raises(TimeoutError, match="60 s"):
        c3d.Version()
    assert c3d.Version() == "13.7"


def test_lost_session(c3d, worker):
    worker.raise_next(ConnectionResetError("peer went away"))
    with pytest.raises(WorkerSessionError, match="lost"):
        c3d.Version()
    assert not c3d._session.is_open
    with pytest.raises(WorkerSessionError, match="not open"):
        c3d.Version()


def test_session_error_reply_ends_the_session(c3d, worker):
    worker.fail_next("session", "Civil 3D was closed")
    with pytest.raises(WorkerSessionError, match="Civil 3D was closed"):
        c3d.pipe
    assert not c3d._session.is_open and c3d._roots == {}


@pytest.mark.parametrize(
    "text",
    [
        "not json",
        "[1, 2]",
        "{}",
        json.dumps({"reply": [1]}),
        json.dumps({"reply": {"out": 5}}),
        json.dumps({"reply": {}, "error": {}}),
        json.dumps({"error": "boom"}),
        "[" * 100_000 + "]" * 100_000,
    ],
)
def test_malformed_replies_close_the_session_cleanly(c3d, worker, text):
    worker.raw_next(text)
    with pytest.raises(WorkerSessionError, match="the session was closed"):
        c3d.Version()
    assert not c3d._session.is_open and worker.closed == 1


def test_unknown_error_type_is_an_execution_error(c3d, worker):
    worker.fail_next("gremlins", "odd")
    with pytest.raises(ExecutionError, match="unknown type 'gremlins': odd"):
        c3d.Version()
    assert c3d.Version() == "13.7"


@pytest.mark.parametrize("bad", ["3", 1.5, True, None, [1]])
def test_bad_reply_handle_is_refused(c3d, worker, bad):
    worker.reply_next({"ret": {"__handle__": bad}})
    with pytest.raises(TypeError, match="^Civil 3D sent an object handle that is not an integer: "):
        c3d.ActiveDocument.Surfaces.Item(0)
    assert c3d.Version() == "13.7"


def test_stale_handles_after_reopen(landwork, worker):
    connection = landwork.connect()
    with connection as c3d:
        surface = c3d.ActiveDocument.Surfaces.Add("EG")
    worker.reset_model()
    with connection as c3d:
        with pytest.raises(ExecutionError, match="unknown handle"):
            surface.Name()
        assert c3d.Version() == "13.7"


def test_failed_open_operation_closes_the_session(landwork, worker):
    connection = landwork.connect()
    worker.fail_next("execution", "Civil 3D release not supported")
    with pytest.raises(ExecutionError, match="not supported"):
        with connection:
            pytest.fail("the block must not run")
    assert not connection._session.is_open and worker.closed == 1


@pytest.mark.parametrize("reason", ["error_attach_no_instance", "error_attach_wrong_product", "error_attach_refused"])
def test_attach_failures_reach_the_caller(landwork, worker, reason):
    worker.open_failure = WorkerSessionAttachError("cannot attach", reason)
    connection = landwork.attach()
    with pytest.raises(WorkerSessionAttachError) as raised:
        with connection:
            pytest.fail("the block must not run")
    assert raised.value.reason == reason and not worker.operations


def test_without_a_worker_opening_is_refused(landwork):
    connection = landwork.connect()
    with pytest.raises(WorkerSessionError, match="no worker is available for the worker kind 'landwork'"):
        connection.open()
    assert not connection._session.is_open


def test_errors_in_the_block_close_and_propagate(landwork, worker):
    with pytest.raises(ZeroDivisionError):
        with landwork.connect() as c3d:
            c3d.pipe
            1 / 0
    assert worker.closed == 1


def test_unsendable_argument_is_refused_by_the_session(c3d, worker):
    sent = len(worker.operations)
    with pytest.raises(TypeError, match="cannot be sent to the worker"):
        c3d.ActiveDocument.SaveAs(object())
    assert len(worker.operations) == sent
    assert c3d.Version() == "13.7"
