"""Core services shared by the quarnel modules.

Colours, in-memory files, the package-wide comparison tolerances and the
decorators that keep former call forms of public functions working.
"""

import contextlib
import functools
import io
import numbers
import re
import warnings

__all__ = [
    "Color",
    "File",
    "ISCLOSE_ATOL",
    "ISCLOSE_RTOL",
]

#: Absolute tolerance of the package's ``math.isclose`` comparisons.
ISCLOSE_ATOL = 1e-4
#: Relative tolerance of the package's ``math.isclose`` comparisons.
ISCLOSE_RTOL = 1e-9


_HEX_COLOR = re.compile(r"#?(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})")


class Color(tuple):
    """An RGB colour: a tuple ``(r, g, b)`` of three integers from 0 to 255."""

    __slots__ = ()

    def __new__(cls, r, g, b):
        components = []
        for label, value in (("r", r), ("g", g), ("b", b)):
            # bool is an int subclass, but True is not a colour component.
            if isinstance(value, bool) or not isinstance(value, numbers.Integral):
                raise TypeError(
                    f"colour component {label} must be an int, not {type(value).__name__}"
                )
            value = int(value)
            if not 0 <= value <= 255:
                raise ValueError(f"colour component {label} must be from 0 to 255, got {value}")
            components.append(value)
        return super().__new__(cls, components)

    # tuple's own reduction would call __new__ with a single tuple argument.
    def __getnewargs__(self):
        return tuple(self)

    def __reduce__(self):
        return type(self), tuple(self)

    def __repr__(self):
        return f"{type(self).__name__}({self[0]}, {self[1]}, {self[2]})"

    @property
    def r(self):
        """Red component, 0 to 255."""
        return self[0]

    @property
    def g(self):
        """Green component, 0 to 255."""
        return self[1]

    @property
    def b(self):
        """Blue component, 0 to 255."""
        return self[2]

    @classmethod
    def black(cls):
        """Return the colour black, ``(0, 0, 0)``."""
        return cls(0, 0, 0)

    @staticmethod
    def hex_to_rgb(text):
        """Return the ``(r, g, b)`` tuple of a hex colour text.

        Reads "#rrggbb" and the short form "#rgb" (each digit doubled), in
        either case and with or without the leading "#".
        """
        if not isinstance(text, str):
            raise TypeError(f"hex colour must be a str, not {type(text).__name__}")
        if _HEX_COLOR.fullmatch(text) is None:
            raise ValueError(f"invalid hex colour {text!r}: expected '#rrggbb' or '#rgb'")
        digits = text.removeprefix("#")
        if len(digits) == 3:
            digits = "".join(digit * 2 for digit in digits)
        return tuple(int(digits[i : i + 2], 16) for i in (0, 2, 4))


class File:
    """A file held in memory."""

    def __init__(self):
        self._data = b""

    @classmethod
    def from_data(cls, data):
        """Return a new file holding a copy of the bytes-like ``data``."""
        file = cls()
        file._data = bytes(memoryview(data))
        return file

    @contextlib.contextmanager
    def open_binary(self):
        """Open the file for writing, replacing its content.

        Yields a binary stream. What is written becomes the file's content
        when the block ends normally; if the block raises, the file keeps its
        former content. The stream is closed when the block ends.
        """
        stream = io.BytesIO()
        try:
            yield stream
            self._data = stream.getvalue()
        finally:
            stream.close()

    def getvalue(self):
        """Return the content of the file as bytes."""
        return self._data

    def __repr__(self):
        return f"<{type(self).__name__} of {len(self._data)} bytes>"


def _deprecation_warning(message):
    # Attribute the warning to the first caller outside this module, which
    # also passes over stacked deprecation wrappers.
    warnings.warn(message, DeprecationWarning, stacklevel=2, skip_file_prefixes=(__file__,))


def _keep_annotations(wrapper, func):
    # functools.wraps copies __annotate__, which is None for a function whose
    # annotations were stored as a plain dict; copy that dict instead. Lazy
    # annotations are left alone, since reading them may evaluate them.
    if getattr(func, "__annotate__", None) is None:
        annotations = getattr(func, "__annotations__", None)
        if annotations:
            wrapper.__annotations__ = dict(annotations)


def _renamed_argument_deprecation(old, new, version):
    """Return a decorator that keeps the former keyword ``old`` working as ``new``.

    A call that passes ``old`` as a keyword warns with a DeprecationWarning
    and is made with that value under ``new``; every other call is passed on
    unchanged.
    """
    if old == new:
        raise ValueError(f"former and present argument names are the same: {old!r}")

    def decorator(func):
        @functools.wraps(func)
        def wrapper(*args, **kwargs):
            if old in kwargs:
                if new in kwargs:
                    raise TypeError(
                        f"{func.__qualname__}() got values for both {old!r} and {new!r}"
                    )
                _deprecation_warning(
                    f"argument {old!r} of {func.__qualname__}() is deprecated and will be "
                    f"removed in version {version}; use {new!r} instead"
                )
                kwargs[new] = kwargs.pop(old)
            return func(*args, **kwargs)

        _keep_annotations(wrapper, func)
        return wrapper

    return decorator


def _removed_argument_deprecation(name, position, version):
    """Return a decorator that drops the removed positional argument ``name``.

    ``position`` is the index the argument had among the positional
    arguments, counting ``self`` as 0. A call that still passes it there
    warns with a DeprecationWarning and is made without it; a keyword
    ``name`` and every other call are passed on unchanged.
    """
    if isinstance(position, bool) or not isinstance(position, int) or position < 0:
        raise ValueError(f"position must be a non-negative int, got {position!r}")

    def decorator(func):
        @functools.wraps(func)
        def wrapper(*args, **kwargs):
            if len(args) > position:
                if name in kwargs:
                    raise TypeError(
                        f"{func.__qualname__}() got values for {name!r} both as "
                        f"positional argument {position} and as keyword"
                    )
                _deprecation_warning(
                    f"positional argument {name!r} of {func.__qualname__}() is deprecated, "
                    f"ignored and will be removed in version {version}"
                )
                args = args[:position] + args[position + 1 :]
            return func(*args, **kwargs)

        _keep_annotations(wrapper, func)
        return wrapper

    return decorator
