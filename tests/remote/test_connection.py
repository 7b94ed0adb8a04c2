"""The handle connection: the wire operation, encoding, decoding, domain roots,
opening and closing. Driven through a recording session."""

import pytest


@pytest.fixture(scope="module")
def Product(wirelink):
    class Product(wirelink._HandleConnection):
        _product = "Civil 3D"
        _domain_roots = ("pipe", "roadway")

        @property
        def pipe(self):
            return self._domain_root("pipe")

        @property
        def roadway(self):
            return self._domain_root("roadway")

    return Product


@pytest.fixture
def connection(Product, recorder):
    return Product(recorder)


def handle(n):
    return {"__handle__": n}


def test_construction_sends_nothing(connection, recorder):
    assert connection._session is recorder
    assert connection._roots == {}
    assert not recorder.operations and not recorder.events


def test_attribute_read_is_an_application_rooted_proxy(wirelink, connection, recorder):
    proxy = connection.ActiveDocument
    assert type(proxy) is wirelink._Wirelink
    assert (proxy._dispatcher, proxy._path, proxy._handle) == (connection, ("ActiveDocument",), None)
    assert not recorder.operations


def test_connection_members_are_not_remote(wirelink, connection, recorder):
    for name in ("open", "close", "_dispatch_call", "_encode", "_decode", "_reshape", "_proxy_class", "_session"):
        assert not isinstance(getattr(connection, name), wirelink._Wirelink)
    assert not recorder.operations


def test_call_builds_one_operation(connection, recorder):
    recorder.replies = [{"ret": 3}]
    assert connection.ActiveDocument.Surfaces.Count() == 3
    (operation,) = recorder.operations
    assert type(operation) is dict
    assert list(operation.items()) == [("path", "ActiveDocument.Surfaces.Count"), ("args", []), ("kind", "call")]


@pytest.mark.parametrize(
    "args, wire",
    [
        ((), []),
        ((1, "a", 2.5, True, None), [1, "a", 2.5, True, None]),
        (((1, 2),), [[1, 2]]),
        (([(1, (2,)), []],), [[[1, [2]], []]]),
    ],
)
def test_arguments_travel_as_lists(connection, recorder, args, wire):
    connection._dispatch_call("Echo", args)
    assert recorder.operations[0]["args"] == wire
    assert type(recorder.operations[0]["args"]) is list


def test_arguments_list_is_a_new_list(connection, recorder):
    values = [1, 2]
    connection._dispatch_call("Echo", values)
    assert recorder.operations[0]["args"] == values and recorder.operations[0]["args"] is not values


def test_argument_iterables_are_converted_with_list(connection, recorder):
    connection._dispatch_call("Echo", (x for x in (1, 2)))
    assert recorder.operations[0]["args"] == [1, 2]


@pytest.mark.parametrize("n", [0, 7, 2**40])
def test_handle_is_sent_when_rooted(wirelink, connection, recorder, n):
    wirelink._Wirelink(connection, ("Length",), n)()
    assert list(recorder.operations[0].items()) == [
        ("path", "Length"), ("args", []), ("kind", "call"), ("handle", n)
    ]


def test_kind_and_path_are_passed_untested(connection, recorder):
    connection._dispatch_call("", (), handle=None, kind="other")
    assert recorder.operations[0] == {"path": "", "args": [], "kind": "other"}


def test_registered_objects_are_encoded_as_sentinels(wirelink, connection, recorder):
    surface = wirelink._Wirelink(connection, (), 7)
    connection.ActiveDocument.Pair(surface, [surface, (wirelink._Wirelink(connection, (), 0),)])
    assert recorder.operations[0]["args"] == [handle(7), [handle(7), [handle(0)]]]


def test_sentinel_subclass_of_proxy_is_encoded(wirelink, connection, recorder):
    class Sub(wirelink._Wirelink):
        pass

    connection._dispatch_call("Echo", (Sub(connection, (), 2),))
    assert recorder.operations[0]["args"] == [handle(2)]


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda w, c: w._Wirelink(c, ("ActiveDocument",)),
         "<Civil 3D remote member 'ActiveDocument'> cannot be passed as an argument: it is a remote member, "
         "not a value — property reads are calls, did you mean '.ActiveDocument()'?"),
        (lambda w, c: w._Wirelink(c, ("Layer",), 3),
         "<Civil 3D object handle 3.Layer> cannot be passed as an argument: it is a remote member, "
         "not a value — property reads are calls, did you mean '.Layer()'?"),
        (lambda w, c: w._Wirelink(c),
         "<Civil 3D remote member ''> cannot be passed as an argument: Civil 3D objects live on the worker — "
         "read a property with call syntax (e.g. .ObjectName()), or pass the object itself as an argument"),
    ],
)
def test_member_paths_cannot_be_arguments(wirelink, connection, recorder, make, text):
    proxy = make(wirelink, connection)
    for args in ((proxy,), ([1, [proxy]],)):
        with pytest.raises(TypeError) as raised:
            connection.ActiveDocument.Echo(*args)
        assert str(raised.value) == text
    assert not recorder.operations


DICT_REFUSAL = (
    "{!r} cannot be passed to Civil 3D: arguments must be numbers, strings, booleans, "
    "Civil 3D objects, or lists of those"
)


@pytest.mark.parametrize("value", [{}, {"__handle__": 1}, {"a": 1, "b": [2]}])
def test_dicts_cannot_be_arguments(connection, recorder, value):
    for args in ((value,), (1, [2, (value,)])):
        with pytest.raises(TypeError) as raised:
            connection.Echo(*args)
        assert str(raised.value) == DICT_REFUSAL.format(value)
    assert not recorder.operations


def test_dict_subclass_is_refused(connection):
    class Mapping(dict):
        pass

    with pytest.raises(TypeError, match="cannot be passed to Civil 3D"):
        connection._encode(Mapping(a=1))


def test_other_values_are_encoded_unchanged(connection):
    values = [1, "text", 2.5, None, True, b"bytes", object(), {1, 2}]
    for value in values:
        assert connection._encode(value) is value


def test_sequence_subclasses_become_lists(connection):
    class Row(tuple):
        pass

    encoded = connection._encode(Row((1, Row((2,)))))
    assert encoded == [1, [2]] and type(encoded) is list and type(encoded[1]) is list


def test_handle_sentinel_decodes_to_a_new_proxy(wirelink, connection, recorder):
    recorder.replies = [{"ret": handle(5)}, {"ret": handle(5)}]
    first = connection.ActiveDocument.Surfaces.Item(0)
    second = connection.ActiveDocument.Surfaces.Item(0)
    assert type(first) is wirelink._Wirelink
    assert (first._dispatcher, first._path, first._handle) == (connection, (), 5)
    assert first is not second and second._handle == 5


def test_decoding_uses_the_proxy_class(wirelink, Product, recorder):
    class Proxy(wirelink._Wirelink):
        pass

    class Custom(Product):
        _proxy_class = Proxy

    assert type(Custom(recorder)._decode(handle(1))) is Proxy


def test_sentinels_in_nested_lists_are_decoded(connection):
    decoded = connection._decode([handle(1), [handle(2), "x"], []])
    assert [p._handle for p in (decoded[0], decoded[1][0])] == [1, 2]
    assert decoded[1][1] == "x" and decoded[2] == []


@pytest.mark.parametrize(
    "value",
    [
        {"__handle__": 1, "extra": 2},
        {"handle": 1},
        {},
        (handle(1),),
        "text",
        None,
        3.5,
    ],
)
def test_other_reply_values_are_returned_unchanged(connection, value):
    assert connection._decode(value) is value


@pytest.mark.parametrize("bad", ["7", 7.0, None, True, False, [7], {"__handle__": 1}])
def test_reply_handle_must_be_an_integer(connection, recorder, bad):
    recorder.replies = [{"ret": [1, {"__handle__": bad}]}, {"ret": 4}]
    with pytest.raises(TypeError) as raised:
        connection.Item(0)
    assert str(raised.value) == f"Civil 3D sent an object handle that is not an integer: {bad!r}"
    assert connection.Count() == 4  # the connection stays usable


def test_reply_handle_of_an_int_subclass_is_accepted(connection):
    class Id(int):
        pass

    assert connection._decode(handle(Id(3)))._handle == 3


@pytest.mark.parametrize(
    "reply, result",
    [
        ({}, None),
        ({"ret": 2}, 2),
        ({"out": []}, None),
        ({"out": [], "ret": "r"}, "r"),
        ({"out": [1, 2], "ret": "r"}, [1, 2, "r"]),
        ({"out": [1]}, [1, None]),
    ],
)
def test_reply_is_reshaped(connection, recorder, reply, result):
    recorder.replies = [reply]
    assert connection.GetExtents() == result


def test_output_parameters_are_decoded(connection, recorder):
    recorder.replies = [{"out": [handle(1), [handle(2)]], "ret": handle(3)}]
    first, (second,), ret = connection.GetExtents()
    assert (first._handle, second._handle, ret._handle) == (1, 2, 3)


def test_reply_is_read_through_get(connection, recorder):
    class Reply:
        def __init__(self):
            self.keys = []

        def get(self, key, default=None):
            self.keys.append((key, default))
            return default

    reply = Reply()
    recorder.replies = [reply]
    assert connection.Version() is None
    assert reply.keys == [("out", []), ("ret", None)]


def test_session_errors_propagate_unchanged(connection, recorder):
    error = TimeoutError("too slow")
    recorder.replies = [error]
    with pytest.raises(TimeoutError) as raised:
        connection.Version()
    assert raised.value is error


def test_domain_root_is_resolved_once(connection, recorder):
    recorder.replies = [{"ret": handle(9)}]
    pipe = connection.pipe
    assert connection.pipe is pipe and pipe._handle == 9
    assert recorder.operations == [{"path": "__domainroot__", "args": ["pipe"], "kind": "call"}]
    assert connection._roots == {"pipe": pipe}


def test_unresolved_domain_root_is_asked_again(connection, recorder):
    recorder.replies = [{"ret": None}, {"ret": handle(2)}]
    assert connection.roadway is None
    assert connection.roadway._handle == 2
    assert [op["args"] for op in recorder.operations] == [["roadway"], ["roadway"]]


def test_failed_domain_root_stores_nothing(connection, recorder):
    recorder.replies = [LookupError("no pipe domain"), {"ret": handle(4)}]
    with pytest.raises(LookupError):
        connection.pipe
    assert connection._roots == {}
    assert connection.pipe._handle == 4


def test_domain_root_attribute_error_is_reported(Product, recorder):
    recorder.replies = [AttributeError("inner")]
    with pytest.raises(AttributeError) as raised:
        Product(recorder).pipe
    assert str(raised.value) == "'pipe' is a Civil 3D domain root; resolving it failed"


def test_close_drops_the_domain_roots(connection, recorder):
    recorder.replies = [{"ret": handle(1)}, {"ret": handle(2)}]
    first = connection.pipe
    connection.close()
    assert connection._roots == {} and recorder.events == ["close"]
    assert connection.pipe is not first


def test_failed_close_still_drops_the_cache(connection, recorder):
    recorder.replies = [{"ret": handle(1)}]
    connection.pipe

    def close():
        raise OSError("close failed")

    recorder.close = close
    with pytest.raises(OSError, match="close failed"):
        connection.close()
    assert connection._roots == {}


def test_private_assignment_is_local(connection, recorder):
    connection._x = 5
    assert connection._x == 5 and vars(connection)["_x"] == 5
    assert not recorder.operations


def test_public_assignment_is_one_set_operation(connection, recorder):
    connection.Description = True
    connection.open = "not a method any more?"
    assert recorder.operations == [
        {"path": "Description", "args": [True], "kind": "set"},
        {"path": "open", "args": ["not a method any more?"], "kind": "set"},
    ]
    assert "Description" not in vars(connection) and callable(connection.open)


def test_assigned_value_is_encoded(wirelink, connection, recorder):
    connection.ActiveLayer = wirelink._Wirelink(connection, (), 3)
    assert recorder.operations[0]["args"] == [handle(3)]
    with pytest.raises(TypeError, match="cannot be passed to Civil 3D"):
        connection.Description = {"a": 1}
    assert len(recorder.operations) == 1


@pytest.mark.parametrize("name", ["pipe", "roadway"])
def test_domain_roots_cannot_be_assigned(connection, recorder, name):
    with pytest.raises(AttributeError) as raised:
        setattr(connection, name, 1)
    assert str(raised.value) == (
        f"'{name}' is a Civil 3D domain root and cannot be assigned; call members on it instead"
    )
    assert not recorder.operations


def test_open_sends_the_open_operation(connection, recorder):
    assert connection.open() == "recorded-session"
    assert recorder.events == ["open"]
    assert recorder.operations == [{"path": "__open__", "args": [], "kind": "call"}]


def test_failed_open_operation_closes(connection, recorder):
    error = ValueError("worker refused")
    recorder.replies = [{"ret": handle(1)}, error]
    connection.pipe
    with pytest.raises(ValueError) as raised:
        connection.open()
    assert raised.value is error
    assert recorder.events == ["open", "close"] and connection._roots == {}


def test_failing_close_after_failed_open_reports_both(connection, recorder):
    recorder.replies = [ValueError("first")]

    def close():
        raise OSError("second")

    recorder.close = close
    with pytest.raises(OSError) as raised:
        connection.open()
    assert isinstance(raised.value.__context__, ValueError)


def test_interrupt_during_open_does_not_close(connection, recorder):
    recorder.replies = [KeyboardInterrupt()]
    with pytest.raises(KeyboardInterrupt):
        connection.open()
    assert recorder.events == ["open"]


def test_failed_base_open_sends_nothing(connection, recorder):
    def open():
        raise ConnectionError("no worker")

    recorder.open = open
    with pytest.raises(ConnectionError):
        connection.open()
    assert not recorder.operations and not recorder.events


def test_with_block_opens_and_closes(connection, recorder):
    with connection as bound:
        assert bound is connection
        bound.Version()
    assert recorder.events == ["open", "close"]
    assert [op["path"] for op in recorder.operations] == ["__open__", "Version"]


def nested(depth, innermost):
    value = innermost
    for _ in range(depth):
        value = [value]
    return value


def test_nested_arguments_are_encoded_at_every_depth(connection, recorder):
    connection.Echo(nested(300, (1,)))
    assert recorder.operations[0]["args"] == [nested(300, [1])]


def test_deep_arguments_raise_recursion_error(connection, recorder):
    with pytest.raises(RecursionError):
        connection.Echo(nested(200_000, 1))
    assert not recorder.operations


def test_cyclic_arguments_raise_recursion_error(connection, recorder):
    value = [1]
    value.append(value)
    with pytest.raises(RecursionError):
        connection.Echo(value)
    assert not recorder.operations


def test_deep_and_cyclic_replies_raise_recursion_error(connection, recorder):
    deep = nested(200_000, [])
    cyclic = [handle(1)]
    cyclic.append(cyclic)
    recorder.replies = [{"ret": deep}, {"out": cyclic}, {"ret": 1}]
    for _ in range(2):
        with pytest.raises(RecursionError):
            connection.Item()
    assert connection.Count() == 1


def test_huge_flat_reply_is_decoded(connection, recorder):
    recorder.replies = [{"ret": [handle(i) for i in range(100_000)]}]
    result = connection.Items()
    assert len(result) == 100_000 and result[-1]._handle == 99_999
