"""What Python's introspection must show of a method of a native class: the
signature text, the annotations in their order, the qualified name and the
module, as they would be for the same method written in Python."""

import inspect

import quarnel.geometry as geometry

# What Python itself puts in the namespace of every class.
_CLASS_MACHINERY = ("__module__", "__doc__", "__dict__", "__weakref__", "__hash__", "__firstlineno__",
                    "__static_attributes__")


def check_class_shape(cls, name, members):
    """A plain public class of the module whose own namespace holds its members in source order."""
    assert cls.__bases__ == (object,) and type(cls) is type
    assert cls.__name__ == name and cls.__qualname__ == name and cls.__module__ == "quarnel.geometry"
    assert name in geometry.__all__
    assert [key for key in vars(cls) if key not in _CLASS_MACHINERY] == members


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
