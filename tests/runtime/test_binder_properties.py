"""The argument binder against Python's own: random signatures, random calls.

Native functions of any signature come from the test-support module
binder_probe (built with the C++ test programs); each returns its arguments
as bound, in code order. A Python `def` of the same signature, with the same
defaults, gives the expected binding. Where the def rejects a call, the
native function rejects it too, with the binder's own argument errors, which
differ from CPython's: they name the bare function, count
positional arguments including self ("takes exactly/at least/at most N
positional argument(s) (M given)"), and report a missing positional argument
before a keyword that repeats a positional one or is unknown.
"""

import dataclasses

import pytest

hypothesis = pytest.importorskip("hypothesis", reason="the property test needs hypothesis")
binder_probe = pytest.importorskip("binder_probe", reason="binder_probe is built with the C++ test programs")

from hypothesis import given, settings, strategies as st  # noqa: E402

NAME = "probe"
# Parameter names; calls use them as keywords too, with names of no parameter.
NAMES = ("self", "a", "b", "c", "d", "e")
OTHER_KEYWORDS = ("args", "kw", "zz")


@dataclasses.dataclass(frozen=True)
class Signature:
    positional: tuple
    defaults: int  # the length of __defaults__ (it may exceed the positional count)
    var_positional: bool
    keyword_only: tuple
    keyword_defaults: frozenset
    var_keyword: bool

    def parameters(self):
        """(name, kind) pairs in code order, as binder_probe takes them."""
        return (
            [(name, "positional") for name in self.positional]
            + ([("args", "*")] if self.var_positional else [])
            + [(name, "keyword") for name in self.keyword_only]
            + ([("kw", "**")] if self.var_keyword else [])
        )

    def defaults_tuple(self):
        return tuple(f"default {i}" for i in range(self.defaults)) or None

    def keyword_defaults_dict(self):
        return {name: f"default {name}" for name in sorted(self.keyword_defaults)} or None


@st.composite
def signatures(draw):
    names = draw(st.permutations(NAMES))
    positional_count = draw(st.integers(0, 4))
    keyword_count = draw(st.integers(0, 3))
    positional = tuple(names[:positional_count])
    keyword_only = tuple(names[positional_count : positional_count + keyword_count])
    return Signature(
        positional=positional,
        defaults=draw(st.integers(0, positional_count + 1)),
        var_positional=draw(st.booleans()),
        keyword_only=keyword_only,
        keyword_defaults=frozenset(draw(st.sets(st.sampled_from(keyword_only)))) if keyword_only else frozenset(),
        var_keyword=draw(st.booleans()),
    )


calls = st.tuples(
    st.integers(0, 6),
    st.lists(st.sampled_from(NAMES + OTHER_KEYWORDS), unique=True, max_size=4),
)


def python_function(signature):
    parameters = list(signature.positional)
    if signature.var_positional:
        parameters.append("*args")
    elif signature.keyword_only:
        parameters.append("*")
    parameters += signature.keyword_only
    if signature.var_keyword:
        parameters.append("**kw")
    bound = [name for name, _ in signature.parameters()]
    source = f"def {NAME}({', '.join(parameters)}):\n    return ({''.join(name + ', ' for name in bound)})\n"
    namespace = {}
    exec(source, namespace)
    return namespace[NAME]


def native_function(signature):
    return binder_probe.make_function(NAME, signature.parameters())


def with_defaults(function, signature):
    function.__defaults__ = signature.defaults_tuple()
    function.__kwdefaults__ = signature.keyword_defaults_dict()
    return function


def outcome(function, args, kwargs):
    try:
        return "bound", function(*args, **kwargs)
    except TypeError as error:
        return "TypeError", str(error)


def binder_error(signature, given, keywords):
    """The binder's message for `given` positional arguments (self included)
    and `keywords` (in call order), or None when the call binds."""
    positional = len(signature.positional)
    minimum = positional - min(signature.defaults, positional)

    def takes(word, count, found):
        return f"{NAME}() takes {word} {count} positional argument{'' if count == 1 else 's'} ({found} given)"

    if given > positional and not signature.var_positional:
        return takes("exactly" if minimum == positional else "at most", positional, given)
    left = list(keywords)
    for index in range(given, positional):
        name = signature.positional[index]
        if name in left:
            left.remove(name)
        elif index < minimum:
            exact = minimum == positional and not signature.var_positional
            return takes("exactly" if exact else "at least", minimum, index)
    for name in signature.keyword_only:
        if name in left:
            left.remove(name)
        elif name not in signature.keyword_defaults:
            return f"{NAME}() needs keyword-only argument {name}"
    for keyword in left:
        if keyword in signature.positional[:given]:
            return f"{NAME}() got multiple values for keyword argument '{keyword}'"
        if not signature.var_keyword:
            return f"{NAME}() got an unexpected keyword argument '{keyword}'"
    return None


class Holder:
    pass


@settings(max_examples=600, deadline=None, database=None)
@given(signature=signatures(), call=calls, as_method=st.booleans())
def test_binds_as_a_def_does(signature, call, as_method):
    count, keywords = call
    args = tuple(f"positional {i}" for i in range(count))
    kwargs = {keyword: f"keyword {keyword}" for keyword in keywords}
    python, native = with_defaults(python_function(signature), signature), native_function(signature)
    with_defaults(native, signature)
    if as_method:
        # Called through an instance: the instance is the first positional argument.
        holder = Holder()
        python, native = python.__get__(holder), native.__get__(holder)
    expected = outcome(python, args, kwargs)
    actual = outcome(native, args, kwargs)
    message = binder_error(signature, count + as_method, keywords)
    if expected[0] == "bound":
        assert message is None
        assert actual == expected
    else:
        assert actual == ("TypeError", message)

