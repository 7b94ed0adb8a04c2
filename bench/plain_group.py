"""A plain-Python group with the transforms of quarnel.geometry.Group, for benchmarks.

The matrix functions follow the same numpy calls as the module's, so the
comparison measures what lies around numpy.
"""

import math

import numpy as np

from quarnel.geometry import Vector


def unit_vector(data):
    data = np.array(data, dtype=np.float64)
    data /= math.sqrt(np.dot(data, data))
    return data


def translation_matrix(direction):
    if isinstance(direction, Vector):
        direction = direction.coordinates
    matrix = np.identity(4)
    matrix[:3, 3] = direction
    return matrix


def rotation_matrix(angle, direction, point=None):
    if isinstance(direction, Vector):
        direction = direction.coordinates
    sina = math.sin(angle)
    cosa = math.cos(angle)
    direction = unit_vector(direction[:3])
    rotation = np.diag([cosa, cosa, cosa])
    rotation += np.outer(direction, direction) * (1.0 - cosa)
    direction *= sina
    rotation += np.array(
        [
            [0.0, -direction[2], direction[1]],
            [direction[2], 0.0, -direction[0]],
            [-direction[1], direction[0], 0.0],
        ],
        dtype=float,
    )
    matrix = np.identity(4)
    matrix[:3, :3] = rotation
    if point is not None:
        point = np.asarray(tuple(point), dtype=float)
        matrix[:3, 3] = point - np.dot(rotation, point)
    return matrix


class Group:
    """Transforms through module-level functions looked up at call time."""

    def __init__(self, objects, *, identifier=None, functions=None):
        self._matrices = functions if functions is not None else globals()
        self._transformation = self._matrices["translation_matrix"]((0, 0, 0))
        self._identifier = identifier
        self._children = list(objects)

    def translate(self, translation_vector):
        self._transformation = self._matrices["translation_matrix"](translation_vector) @ self._transformation
        return self

    def rotate(self, angle, direction, point=None):
        self._transformation = self._matrices["rotation_matrix"](angle, direction, point) @ self._transformation
        return self
