"""The handle proxy: attribute chains, calls, assignments and refusals."""

import operator

import pytest


class Dispatcher:
    """Records the proxy's calls of ``_dispatch_call`` and answers ``result``."""

    _product = "Civil 3D"

    def __init__(self, result="reply"):
        self.calls = []
        self.result = result

    def _dispatch_call(self, path, args, **keywords):
        self.calls.append((path, args, keywords))
        return self.result


@pytest.fixture
def dispatcher():
    return Dispatcher()


@pytest.fixture
def member(wirelink, dispatcher):
    """The application-rooted proxy for ActiveDocument.Surfaces."""
    return wirelink._Wirelink(dispatcher, ("ActiveDocument", "Surfaces"))


@pytest.fixture
def handle7(wirelink, dispatcher):
    """A proxy as a reply decodes it: empty path, handle 7."""
    return wirelink._Wirelink(dispatcher, (), 7)


def test_construction_stores_the_three_fields(wirelink, dispatcher):
    proxy = wirelink._Wirelink(dispatcher=dispatcher, path=("A",), handle=3)
    assert (proxy._dispatcher, proxy._path, proxy._handle) == (dispatcher, ("A",), 3)
    plain = wirelink._Wirelink(dispatcher)
    assert (plain._path, plain._handle) == ((), None)
    assert vars(plain) == {"_dispatcher": dispatcher, "_path": (), "_handle": None}
    assert not dispatcher.calls


def test_attribute_chain_builds_new_proxies_and_sends_nothing(wirelink, member, dispatcher):
    item = member.Item
    again = member.Item
    assert type(item) is wirelink._Wirelink
    assert item._path == ("ActiveDocument", "Surfaces", "Item") and item._handle is None
    assert item is not again and item._dispatcher is dispatcher
    assert member._path == ("ActiveDocument", "Surfaces")
    assert not dispatcher.calls


def test_attribute_chain_keeps_the_subclass_and_the_handle(wirelink, dispatcher):
    class Sub(wirelink._Wirelink):
        pass

    proxy = Sub(dispatcher, (), 4).Statistics.MinElevation
    assert type(proxy) is Sub and proxy._path == ("Statistics", "MinElevation") and proxy._handle == 4


@pytest.mark.parametrize("name", ["_x", "__len__", "__deepcopy__", "__array__", "_ipython_display_", "_"])
def test_private_names_are_never_remote(member, dispatcher, name):
    with pytest.raises(AttributeError) as raised:
        getattr(member, name)
    assert raised.value.args == (name,)
    assert getattr(member, name, "default") == "default"
    assert not hasattr(member, name)
    assert not dispatcher.calls


def test_call_sends_the_dotted_path_arguments_and_handle(member, dispatcher):
    assert member.Item(0) == "reply"
    assert dispatcher.calls == [("ActiveDocument.Surfaces.Item", (0,), {"handle": None})]


def test_call_on_a_registered_object(handle7, dispatcher):
    handle7.Length()
    handle7.Statistics.MinElevation("a", [1, 2])
    assert dispatcher.calls == [
        ("Length", (), {"handle": 7}),
        ("Statistics.MinElevation", ("a", [1, 2]), {"handle": 7}),
    ]


def test_call_returns_what_the_dispatcher_returns(wirelink):
    result = object()
    assert wirelink._Wirelink(Dispatcher(result), ("Count",))() is result


def test_call_with_empty_path_is_refused(wirelink, handle7, dispatcher):
    with pytest.raises(TypeError) as raised:
        handle7()
    assert str(raised.value) == (
        "<Civil 3D object handle 7> is a remote Civil 3D object, not a method — "
        "call a member on it instead, e.g. .ObjectName()"
    )
    with pytest.raises(TypeError, match="remote Civil 3D object, not a method"):
        wirelink._Wirelink(dispatcher)()
    assert not dispatcher.calls


def test_call_with_keywords_is_refused(member, dispatcher):
    with pytest.raises(TypeError, match="unexpected keyword argument 'index'"):
        member.Item(index=0)
    assert not dispatcher.calls


def test_assignment_sends_one_set_operation(handle7, member, dispatcher):
    handle7.Layer = "C-ROAD"
    member.Item.Description = None
    assert dispatcher.calls == [
        ("Layer", ("C-ROAD",), {"handle": 7, "kind": "set"}),
        ("ActiveDocument.Surfaces.Item.Description", (None,), {"handle": None, "kind": "set"}),
    ]
    assert "Layer" not in vars(handle7)


def test_assignment_result_is_dropped(wirelink):
    proxy = wirelink._Wirelink(Dispatcher(result=object()), (), 1)
    assert proxy.__setattr__("Layer", 1) is None


def test_private_assignment_is_local(handle7, dispatcher):
    handle7._note = [1]
    assert handle7._note == [1]
    assert not dispatcher.calls


def test_dispatcher_errors_pass_through(wirelink):
    class Failing(Dispatcher):
        def _dispatch_call(self, path, args, **keywords):
            raise LookupError("worker said no")

    proxy = wirelink._Wirelink(Failing(), ("A",))
    with pytest.raises(LookupError, match="worker said no"):
        proxy()
    with pytest.raises(LookupError, match="worker said no"):
        proxy.B = 1
    assert proxy._path == ("A",)


@pytest.mark.parametrize(
    "path, handle, text",
    [
        ((), 0, "<Civil 3D object handle 0>"),
        ((), 12, "<Civil 3D object handle 12>"),
        (("Layer",), 12, "<Civil 3D object handle 12.Layer>"),
        (("A", "B"), -3, "<Civil 3D object handle -3.A.B>"),
        (("ActiveDocument", "Surfaces"), None, "<Civil 3D remote member 'ActiveDocument.Surfaces'>"),
        ((), None, "<Civil 3D remote member ''>"),
    ],
)
def test_repr(wirelink, dispatcher, path, handle, text):
    proxy = wirelink._Wirelink(dispatcher, path, handle)
    assert repr(proxy) == text
    assert f"{proxy!r}" == text
    assert not dispatcher.calls


def test_product_is_read_from_the_dispatcher(wirelink, dispatcher):
    proxy = wirelink._Wirelink(dispatcher, (), 1)
    dispatcher._product = "Other"
    assert proxy._product == "Other" and repr(proxy) == "<Other object handle 1>"
    with pytest.raises(AttributeError):
        proxy._product = "x"


MEMBER_REFUSAL = (
    "<Civil 3D remote member 'ActiveDocument.Surfaces'> cannot be {action}: it is a remote member, "
    "not a value — property reads are calls, did you mean '.Surfaces()'?"
)
OBJECT_REFUSAL = (
    "<Civil 3D object handle 7> cannot be {action}: Civil 3D objects live on the worker — read a property "
    "with call syntax (e.g. .ObjectName()), or pass the object itself as an argument"
)

CONVERSIONS = [
    ("formatted as text", str),
    ("formatted as text", print),
    ("formatted as text", lambda p: "%s" % p),
    ("formatted as text", format),
    ("formatted as text", lambda p: format(p, ">20")),
    ("formatted as text", lambda p: f"{p}"),
    ("formatted as text", lambda p: f"{p:x}"),
    ("converted to a number", int),
    ("converted to a number", float),
    ("converted to a number", operator.index),
    ("converted to a number", hex),
    ("converted to a number", lambda p: [1, 2][p]),
]


@pytest.mark.parametrize("action, use", CONVERSIONS)
def test_value_conversions_are_refused(member, handle7, dispatcher, action, use):
    for proxy, text in ((member, MEMBER_REFUSAL), (handle7, OBJECT_REFUSAL)):
        with pytest.raises(TypeError) as raised:
            use(proxy)
        assert str(raised.value) == text.format(action=action)
    assert not dispatcher.calls


def test_not_a_value_returns_the_error(member, handle7):
    error = member._not_a_value("passed as an argument")
    assert type(error) is TypeError
    assert str(error) == MEMBER_REFUSAL.format(action="passed as an argument")
    assert str(handle7._not_a_value("x")) == OBJECT_REFUSAL.format(action="x")


def test_truth_value(member, handle7):
    with pytest.raises(TypeError) as raised:
        bool(member)
    assert str(raised.value) == MEMBER_REFUSAL.format(action="used as a truth value")
    with pytest.raises(TypeError):
        if member.Item:
            pass
    assert bool(handle7) is True


@pytest.mark.parametrize("compare", [operator.eq, operator.ne])
def test_members_cannot_be_compared(member, handle7, compare):
    for other in (member, handle7, None, 1):
        with pytest.raises(TypeError) as raised:
            compare(member, other)
        assert str(raised.value) == MEMBER_REFUSAL.format(action="compared")


def test_registered_objects_compare_by_identity(wirelink, dispatcher, handle7):
    twin = wirelink._Wirelink(dispatcher, (), 7)
    assert handle7 == handle7 and not handle7 != handle7
    assert not handle7 == twin and handle7 != twin
    assert handle7 != 7 and not handle7 == None  # noqa: E711
    assert handle7.__eq__(twin) is False and handle7.__ne__(twin) is True


def test_registered_object_against_member_path(handle7, member):
    # the right operand's reflected comparison is not reached: self decides
    assert (handle7 == member) is False


ITERATIONS = [iter, list, tuple, lambda p: [*p], lambda p: 1 in p, lambda p: next(x for x in p)]


@pytest.mark.parametrize("use", ITERATIONS)
def test_iteration_is_refused(member, handle7, use):
    for proxy in (member, handle7):
        with pytest.raises(TypeError) as raised:
            use(proxy)
        assert str(raised.value) == (
            f"{proxy!r} is not iterable — Civil 3D collections are read one round trip at a time "
            "via .Count() and .Item(i)"
        )


def test_unpacking_is_refused(member):
    with pytest.raises(TypeError, match="is not iterable — "):
        a, b = member


def test_proxies_hash_by_identity(member, handle7):
    table = {member: 1, handle7: 2, member.Item: 3}
    assert table[member] == 1 and table[handle7] == 2
    assert len({member, handle7, member.Item, member.Item}) == 4
    assert hash(member) == object.__hash__(member)
