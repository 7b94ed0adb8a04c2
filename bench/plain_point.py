"""A plain-Python point with the behaviour of quarnel.geometry.Point, for benchmarks."""

import math

import numpy as np

from plain_vector import Vector

ISCLOSE_ATOL = 1e-4
ISCLOSE_RTOL = 1e-9


class Point:
    def __init__(self, x, y, z=0):
        if None == x or None == y or None == z:  # noqa: E711 - the comparison is the behaviour
            raise TypeError("Cannot instantiate a Point with None.")
        self._x = x
        self._y = y
        self._z = z

    def __getitem__(self, index):
        if not isinstance(index, int):
            raise TypeError(f"list indices must be integers, not {type(index).__name__}")
        if index == 0:
            return self._x
        if index == 1:
            return self._y
        if index == 2:
            return self._z
        raise IndexError("list index out of range")

    def __iter__(self):
        x, y, z = self._x, self._y, self._z
        yield x
        yield y
        yield z

    def __eq__(self, other):
        if not isinstance(other, Point):
            return NotImplemented
        return (
            math.isclose(self._x, other._x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
            and math.isclose(self._y, other._y, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
            and math.isclose(self._z, other._z, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
        )

    def __repr__(self):
        return f"Point({self._x:.3e}, {self._y:.3e}, {self._z:.3e})"

    @property
    def x(self):
        return self._x

    @property
    def y(self):
        return self._y

    @property
    def z(self):
        return self._z

    @property
    def coordinates(self):
        return np.array((self._x, self._y, self._z), dtype=float)

    def copy(self):
        return self.__class__(self._x, self._y, self._z)

    def coincides_with(self, other):
        return self == other

    def vector_to(self, point):
        return Vector(point[0] - self._x, point[1] - self._y, point[2] - self._z)
