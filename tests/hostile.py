"""Hostile but legal Python code against the fast paths, shared by the guard's tests.

A case is a context manager factory taking the inputs of one call: it sets
up something that Python allows and a fast path could overlook (a data
descriptor on a field, a colliding ``str``-subclass key in an instance dict,
``__class__`` reassigned, a global rebound from inside the call, a math or
numpy function replaced, a "private" list reached through
``gc.get_referrers`` and emptied) and undoes it afterwards. Each case is run
twice on fresh inputs, once as it comes and once with every fast path
refused, and the two outcomes must be the same.
"""

import contextlib
import gc
import math
import types

import numpy

MODULE_NAMES = ("quarnel.geometry", "quarnel.external._wirelink", "quarnel.external.landwork.landwork")


def canon(value, depth=0):
    """A comparable image of a result: floats by their bits, objects of the
    module by class name and fields, containers item by item."""
    if depth > 12:
        return ("...",)
    if isinstance(value, float):
        return ("float", type(value).__name__, value.hex() if value == value else "nan")
    if isinstance(value, (bool, int, str, bytes, type(None))):
        return (type(value).__name__, value)
    if isinstance(value, numpy.ndarray):
        return ("ndarray", str(value.dtype), value.shape, canon(value.tolist(), depth + 1))
    if isinstance(value, numpy.generic):
        return ("numpy", type(value).__name__, canon(value.item(), depth + 1))
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, tuple(canon(item, depth + 1) for item in value))
    if isinstance(value, dict):
        return ("dict", tuple((canon(k, depth + 1), canon(v, depth + 1)) for k, v in value.items()))
    if type(value).__module__.startswith("trimesh") and hasattr(value, "faces"):
        return ("trimesh", type(value).__name__, canon(numpy.asarray(value.vertices), depth + 1),
                canon(numpy.asarray(value.faces), depth + 1))
    if type(value).__module__ in MODULE_NAMES and hasattr(value, "__dict__"):
        fields = tuple(
            (key, canon(item, depth + 1))
            for key, item in sorted(vars(value).items(), key=lambda entry: str(entry[0]))
            if type(key) is str and key not in ("_identifier", "_uuid")
        )
        return (type(value).__name__, fields)
    return ("other", type(value).__name__)


def outcome(call):
    """What a call gives: its result's image, or its exception's type and text."""
    try:
        return ("value", canon(call()))
    except Exception as error:  # the outcome itself is compared
        return ("raised", type(error).__name__, str(error))


def module_instances(roots):
    """The objects of the module's classes among `roots`, their fields and
    the items of their fields (what a fast path reads)."""
    found, seen, pending = [], set(), list(roots)
    while pending:
        value = pending.pop(0)
        if id(value) in seen:
            continue
        seen.add(id(value))
        if isinstance(value, (list, tuple)):
            pending.extend(value)
        elif type(value).__module__ in MODULE_NAMES and isinstance(getattr(value, "__dict__", None), dict):
            found.append(value)
            pending.extend(vars(value).values())
    return found


def empty_lists_holding(value):
    """Empties every list that holds `value`: what any code can reach
    through gc.get_referrers, "private" copies included."""
    for referrer in gc.get_referrers(value):
        if type(referrer) is list:
            referrer.clear()


class HostileDescriptor:
    """A data descriptor in place of an instance field: reads and writes the
    instance dict, as the field itself would, but first empties every list
    holding the instance (once)."""

    def __init__(self, name):
        self.name = name
        self.fired = False

    def __get__(self, instance, owner=None):
        if instance is None:
            return self
        if not self.fired:
            self.fired = True
            empty_lists_holding(instance)
        return instance.__dict__[self.name]

    def __set__(self, instance, value):
        instance.__dict__[self.name] = value


class CollidingKey(str):
    """A str-subclass dict key with the hash of `text`, unequal to it, whose
    comparison runs `action` (once): a dict lookup of `text` that meets it
    runs that code."""

    def __new__(cls, text, action):
        key = super().__new__(cls, text + "\0")
        key.target = hash(text)
        key.action = action
        return key

    def __hash__(self):
        return self.target

    def __eq__(self, other):
        action, self.action = self.action, None
        if action is not None:
            action()
        return False

    __ne__ = object.__ne__


def collide(dictionary, name, action):
    """Puts a colliding key for `name` where a lookup of `name` meets it
    first: the field is taken out, the key put in, the field put back."""
    value = dictionary.pop(name)
    dictionary[CollidingKey(name, action)] = None
    dictionary[name] = value


@contextlib.contextmanager
def class_attribute(cls, name, value):
    missing = object()
    previous = cls.__dict__.get(name, missing)
    setattr(cls, name, value)
    try:
        yield
    finally:
        if previous is missing:
            delattr(cls, name)
        else:
            setattr(cls, name, previous)


@contextlib.contextmanager
def attribute(target, name, value):
    previous = getattr(target, name)
    setattr(target, name, value)
    try:
        yield
    finally:
        setattr(target, name, previous)


# ---- the cases: each takes the call's inputs and yields while it holds


def descriptor_on_each_field(inputs):
    """A hostile data descriptor on the class of each instance, for each of
    its fields, all at once."""

    @contextlib.contextmanager
    def case():
        with contextlib.ExitStack() as stack:
            done = set()
            for instance in module_instances(inputs):
                for name in list(vars(instance)):
                    if (type(instance), name) not in done:
                        done.add((type(instance), name))
                        stack.enter_context(class_attribute(type(instance), name, HostileDescriptor(name)))
            yield

    return case()


def colliding_keys(inputs):
    """In each instance dict, beside each field, a colliding key whose
    comparison empties every list holding the instance."""

    @contextlib.contextmanager
    def case():
        for instance in module_instances(inputs):
            for name in [key for key in vars(instance) if type(key) is str]:
                collide(vars(instance), name, lambda i=instance: empty_lists_holding(i))
        yield

    return case()


def colliding_keys_rebinding(module, name):
    """Colliding keys whose comparison rebinds a module global during the call."""

    def make(inputs):
        @contextlib.contextmanager
        def case():
            original = getattr(module, name)
            stand_in = stand_in_for(original)

            def rebind():
                setattr(module, name, stand_in)

            for instance in module_instances(inputs):
                for field in [key for key in vars(instance) if type(key) is str]:
                    collide(vars(instance), field, rebind)
            try:
                yield
            finally:
                setattr(module, name, original)

        return case()

    make.__name__ = f"colliding_keys_rebinding_{name}"
    return make


def class_reassigned(inputs):
    """Each instance's __class__ set to a subclass that changes nothing."""

    @contextlib.contextmanager
    def case():
        subclasses = {}
        for instance in module_instances(inputs):
            cls = type(instance)
            if cls not in subclasses:
                subclasses[cls] = type(cls)(cls.__name__, (cls,), {"__module__": cls.__module__})
            instance.__class__ = subclasses[cls]
        yield

    return case()


def math_and_numpy_replaced(inputs):
    """math.isclose, math.sqrt and numpy's float64 and identity replaced by
    stand-ins that give the same results."""

    @contextlib.contextmanager
    def case():
        with contextlib.ExitStack() as stack:
            for target, name in [(math, "isclose"), (math, "sqrt"), (numpy, "identity"), (numpy, "float64")]:
                stack.enter_context(attribute(target, name, stand_in_for(getattr(target, name))))
            yield

    return case()


def stand_in_for(value):
    """Another object that behaves as `value` when called, used as a class or read as a float."""
    if isinstance(value, type):
        return type(value)(value.__name__, (value,), {"__module__": value.__module__})
    if isinstance(value, types.ModuleType):
        proxy = types.ModuleType(value.__name__)
        proxy.__dict__.update(vars(value))
        return proxy
    if callable(value):

        def stand_in(*args, **kwargs):
            return value(*args, **kwargs)

        return stand_in
    if type(value) is float:
        return value * 1.0  # an equal float, another object
    return value


CASES = [descriptor_on_each_field, colliding_keys, class_reassigned, math_and_numpy_replaced]


def run_hostile(build, case, object_paths_only, set_object_paths_only):
    """The outcome of one call built by `build` with `case` applied to its
    fresh inputs, with the fast paths allowed or refused."""
    function, inputs = build()
    set_object_paths_only(object_paths_only)
    try:
        with case(inputs):
            return outcome(lambda: function(*inputs))
    finally:
        set_object_paths_only(False)
        gc.collect()

