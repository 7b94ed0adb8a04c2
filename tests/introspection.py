"""What Python's introspection must show of a method of a native class: the
signature text, the annotations in their order, the qualified name and the
module, as they would be for the same method written in Python."""

import inspect


def check_method(cls, member, signature, annotations):
    entry = vars(cls)[member]
    function = entry.__func__ if isinstance(entry, (classmethod, staticmethod)) else entry
    assert str(inspect.signature(function)) == signature
    assert function.__annotations__ == annotations
    assert list(function.__annotations__) == list(annotations)
    assert function.__qualname__ == f"{cls.__name__}.{member}"
    assert function.__module__ == "quarnel.geometry"
    return function


def check_property(cls, name, result):
    prop = vars(cls)[name]
    assert isinstance(prop, property) and prop.fset is None and prop.fdel is None
    assert prop.fget.__annotations__ == {"return": result}
    assert prop.fget.__qualname__ == f"{cls.__name__}.{name}"
    return prop
