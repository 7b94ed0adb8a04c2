"""A plain-Python scene base class and Line construction with the behaviour of quarnel.geometry's, built on the
plain Point and the plain translation_matrix, for the construction benchmarks: every step is the interpreter's own."""

import abc

from plain_group import translation_matrix
from plain_point import Point
from quarnel.core import Color


class TransformableObject(abc.ABC):
    def __init__(self, *, identifier: str = None):
        self._transformation = translation_matrix((0, 0, 0))
        self._identifier = identifier

    @abc.abstractmethod
    def _to_trimesh(self):
        raise NotImplementedError


class Line(TransformableObject):
    def __init__(self, start_point, end_point, *, color: Color = Color.black(), identifier: str = None):
        super().__init__(identifier=identifier)
        start_point = Point(*start_point)
        end_point = Point(*end_point)
        if start_point == end_point:
            raise ValueError("Start and end point may not coincide")
        self._orig_start_point = start_point
        self._orig_end_point = end_point
        self.color = color

    def _to_trimesh(self):
        raise NotImplementedError
