"""A plain-Python vector with the behaviour of quarnel.geometry.Vector, for benchmarks."""

import math

ISCLOSE_ATOL = 1e-4
ISCLOSE_RTOL = 1e-9


class Vector:
    def __init__(self, x, y, z=0):
        self.x = x
        self.y = y
        self.z = z

    def __getitem__(self, index):
        if not isinstance(index, int):
            raise TypeError(f"list indices must be integers, not {type(index).__name__}")
        if index == 0:
            return self.x
        if index == 1:
            return self.y
        if index == 2:
            return self.z
        raise IndexError("list index out of range")

    def __iter__(self):
        x, y, z = self.x, self.y, self.z
        yield x
        yield y
        yield z

    def __eq__(self, other):
        if not isinstance(other, Vector):
            return NotImplemented
        return (
            math.isclose(self.x, other.x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
            and math.isclose(self.y, other.y, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
            and math.isclose(self.z, other.z, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
        )

    def __repr__(self):
        return f"Vector({self.x}, {self.y}, {self.z})"

    def __neg__(self):
        return self.__class__(-self.x, -self.y, -self.z)

    def __add__(self, other):
        return self.__class__(self.x + other.x, self.y + other.y, self.z + other.z)

    def __sub__(self, other):
        return self.__class__(self.x - other.x, self.y - other.y, self.z - other.z)

    def __mul__(self, other):
        return self.__class__(self.x * other, self.y * other, self.z * other)

    def __rmul__(self, other):
        return self.__mul__(other)

    @property
    def squared_magnitude(self):
        return self.x**2 + self.y**2 + self.z**2

    @property
    def magnitude(self):
        return math.sqrt(self.squared_magnitude)

    @property
    def coordinates(self):
        return self.x, self.y, self.z

    def normalize(self):
        magnitude = self.magnitude
        try:
            return self.__class__(self.x / magnitude, self.y / magnitude, self.z / magnitude)
        except ZeroDivisionError as error:
            raise ValueError("Null vector can't be normalized") from error

    def dot(self, other):
        return self.x * other.x + self.y * other.y + self.z * other.z

    def cross(self, other):
        return self.__class__(
            self.y * other.z - self.z * other.y,
            self.z * other.x - self.x * other.z,
            self.x * other.y - self.y * other.x,
        )
