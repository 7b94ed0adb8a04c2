"""Plain-Python triangles, triangle assemblies and patterns of quarnel.geometry.

The reference of the native classes: the oracle of their fast path tests and
the baseline of their benchmarks. Module names (Point, Vector, Material,
_GLTF, trimesh, uuid, copy, np) are read from this module's globals at each
call, as the native module reads its own.
"""

import copy
import math
import uuid
from typing import List, Tuple

import numpy as np

from quarnel._vendor import trimesh
from quarnel.core import ISCLOSE_ATOL, ISCLOSE_RTOL
from quarnel.geometry import Group, Material, Point, TransformableObject, Vector, _GLTF

__all__ = [
    "Triangle",
    "TriangleAssembly",
    "add_point",
    "get_vertices_faces",
    "scan_vertices_and_faces",
    "indexed_vertices_and_faces",
    "Pattern",
    "LinearPattern",
    "BidirectionalPattern",
]


class Triangle:
    """ Creates a Triangle object from 3D vertices. """

    def __init__(self, point1: Point, point2: Point, point3: Point):
        self.profile = [point1, point2, point3]
        self.vertices = [
            [point1.x, point1.y, point1.z],
            [point2.x, point2.y, point2.z],
            [point3.x, point3.y, point3.z],
        ]

    def area(self) -> float:
        """ Returns the area of the triangle. """
        p = self.profile
        return p[0].vector_to(p[1]).cross(p[0].vector_to(p[2])).magnitude / 2

    @property
    def centroid(self) -> Tuple[float, float, float]:
        """ Returns the centroid (X, Y, Z) of the triangle. """
        (x1, y1, z1), (x2, y2, z2), (x3, y3, z3) = self.vertices
        return ((x1 + x2 + x3) / 3.0, (y1 + y2 + y3) / 3.0, (z1 + z2 + z3) / 3.0)

    @property
    def moment_of_inertia(self) -> Tuple[float, float]:
        """ Returns the moment of inertia (Ix, Iy) (only in x-y plane). """
        # The centroidal second moments of area of the x-y projection: they do
        # not depend on the order of the corners, and a triangle seen edge-on
        # from above has none.
        (x1, y1, _), (x2, y2, _), (x3, y3, _) = self.vertices
        x1, y1, x2, y2, x3, y3 = float(x1), float(y1), float(x2), float(y2), float(x3), float(y3)
        doubled_area = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)
        area = abs(doubled_area) / 2.0
        dy12, dy23, dy31 = y1 - y2, y2 - y3, y3 - y1
        dx12, dx23, dx31 = x1 - x2, x2 - x3, x3 - x1
        inertia_x = area * (dy12 * dy12 + dy23 * dy23 + dy31 * dy31) / 36.0
        inertia_y = area * (dx12 * dx12 + dx23 * dx23 + dx31 * dx31) / 36.0
        return np.float64(inertia_x), np.float64(inertia_y)

    def __repr__(self) -> str:
        p1, p2, p3 = self.profile
        return "<Triangle (" + str(p1) + ", " + str(p2) + ", " + str(p3) + ")>"


def scan_vertices_and_faces(triangles, skip_duplicate_vertices_check=False):
    """The vertex merge as a straightforward scan of every stored vertex."""
    faces = []
    vertex_index = 0
    unique_points = [None] * (3 * len(triangles))
    for triangle in triangles:
        p1, p2, p3 = triangle.profile
        p1_index = p2_index = p3_index = None
        if not skip_duplicate_vertices_check:
            for index, point in enumerate(unique_points):
                if point is None:
                    break
                if point == p1:
                    p1_index = index
                elif point == p2:
                    p2_index = index
                elif point == p3:
                    p3_index = index
        if p1_index is None:
            p1_index = vertex_index
            unique_points[vertex_index] = p1
            vertex_index += 1
        if p2_index is None:
            p2_index = vertex_index
            unique_points[vertex_index] = p2
            vertex_index += 1
        if p3_index is None:
            p3_index = vertex_index
            unique_points[vertex_index] = p3
            vertex_index += 1
        faces.append([p1_index, p2_index, p3_index])
    vertices = [[float(p.x), float(p.y), float(p.z)] for p in unique_points[:vertex_index]]
    return vertices, faces


def _close(a, b):
    return math.isclose(a, b, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)


def indexed_vertices_and_faces(triangles):
    """The same merge as scan_vertices_and_faces for Points of plain numbers,
    found through a grid of cells larger than the comparison tolerance, so
    that only neighbouring cells are searched. The results are those of the
    scan: a corner takes the highest matching index, and the chain of the
    scan (a stored point equal to p1 is not tried against p2 or p3) holds."""
    corners = [triangle.profile for triangle in triangles]
    finite = [abs(c) for profile in corners for p in profile for c in (p.x, p.y, p.z) if math.isfinite(c)]
    largest = max(finite, default=0.0)
    reach = max(ISCLOSE_ATOL, ISCLOSE_RTOL * largest / (1 - ISCLOSE_RTOL)) * 1.001
    size = 4 * reach
    cells = {}
    stored = []
    faces = []

    def cell_of(value):
        if math.isinf(value):
            return (value,)
        return math.floor(value / size)

    def neighbours(value):
        if math.isinf(value):
            return [(value,)]
        low, high = math.floor((value - reach) / size), math.floor((value + reach) / size)
        return range(low, high + 1)

    for p1, p2, p3 in corners:
        found = [-1, -1, -1]
        for corner_number, corner in enumerate((p1, p2, p3)):
            coordinates = (corner.x, corner.y, corner.z)
            if any(math.isnan(c) for c in coordinates):
                continue
            for cx in neighbours(coordinates[0]):
                for cy in neighbours(coordinates[1]):
                    for cz in neighbours(coordinates[2]):
                        for index in cells.get((cx, cy, cz), ()):
                            if index <= found[corner_number]:
                                continue
                            point = stored[index]
                            if not all(_close(a, b) for a, b in zip(point, coordinates)):
                                continue
                            # the chain: earlier corners take this slot first
                            earlier = [(q.x, q.y, q.z) for q in (p1, p2, p3)[:corner_number]]
                            if any(all(_close(a, b) for a, b in zip(point, e)) for e in earlier):
                                continue
                            found[corner_number] = index
        for corner_number, corner in enumerate((p1, p2, p3)):
            if found[corner_number] < 0:
                found[corner_number] = len(stored)
                coordinates = (corner.x, corner.y, corner.z)
                stored.append(coordinates)
                if not any(math.isnan(c) for c in coordinates):
                    key = tuple(cell_of(c) for c in coordinates)
                    cells.setdefault(key, []).append(found[corner_number])
        faces.append(found)
    vertices = [[float(x), float(y), float(z)] for x, y, z in stored]
    return vertices, faces


class TriangleAssembly(TransformableObject):
    def __init__(self, triangles, *, material=None, skip_duplicate_vertices_check=False, identifier=None,
                 merge=scan_vertices_and_faces):
        self._triangles = triangles
        self.material = material if material else Material("default-material")
        self._skip_duplicate_vertices_check = skip_duplicate_vertices_check
        self._merge = merge
        super().__init__(identifier=identifier)

    def _get_vertices_and_faces(self) -> Tuple[List[List[float]], List[List[int]]]:
        """ Returns the vertices and faces of a list of Triangle objects. """
        if self._skip_duplicate_vertices_check:
            return scan_vertices_and_faces(self._triangles, True)
        return self._merge(self._triangles)

    def _to_trimesh(self):
        vertices, faces = self._get_vertices_and_faces()
        visual = self.material._to_trimesh(len(vertices))
        return trimesh.Trimesh(vertices=vertices, faces=faces, visual=visual, process=False)


def add_point(unique_points, point):
    new_unique_points = list(unique_points)
    point_index = None
    for index, existing_point in enumerate(new_unique_points):
        if existing_point == point:
            point_index = index
            break
    if point_index is None:
        new_unique_points.append(point)
        point_index = len(new_unique_points) - 1
    return new_unique_points, point_index


def get_vertices_faces(triangles):
    return TriangleAssembly(triangles, skip_duplicate_vertices_check=False)._get_vertices_and_faces()


class Pattern(Group):
    def __init__(self, base_object, duplicate_translation_list, *, identifier=None):
        super().__init__([base_object], identifier=identifier)
        self.base_object = base_object
        for translation in duplicate_translation_list:
            self._add_base_object_copy(Vector(*translation))

    def _add_base_object_copy(self, translation_vector):
        if isinstance(self.base_object, Group):
            new_object = self.base_object.duplicate()
        else:
            new_object = copy.deepcopy(self.base_object)
        new_object.translate(translation_vector)
        super().add(new_object)

    def _to_trimesh(self):
        scene = trimesh.Scene(base_frame=uuid.uuid4().hex)
        base = self.base_object
        base_geometry = base._to_trimesh()
        labels = {"default-identifier": base.__class__.__name__}
        if base._identifier:
            labels["explicit-identifier"] = f"{base._identifier}-1"
        geom_name = _GLTF.add_geometry_to_scene(scene, base_geometry, transform=base._transformation, **labels)
        for number, duplicate in enumerate(self._children[1:], start=2):
            labels = {"default-identifier": base.__class__.__name__}
            if base._identifier:
                labels["explicit-identifier"] = f"{base._identifier}-{number}"
            if isinstance(base_geometry, trimesh.Scene):
                edges = []
                new_names = {}
                for parent, child, attributes in base_geometry.graph.to_edgelist():
                    new_parent = new_names.setdefault(parent, uuid.uuid4().hex)
                    new_child = new_names.setdefault(child, uuid.uuid4().hex)
                    edges.append((new_parent, new_child, attributes))
                copied_scene = base_geometry.copy()
                copied_scene.graph.clear()
                copied_scene.graph.from_edgelist(edges)
                # A sub-scene without edges (an empty group) still gets a root
                # of its own, so the copy is an empty node in its place.
                copied_scene.graph.base_frame = new_names.setdefault(base_geometry.graph.base_frame,
                                                                     uuid.uuid4().hex)
                _GLTF.add_geometry_to_scene(scene, copied_scene, transform=duplicate._transformation, **labels)
            else:
                scene.graph.update(frame_to=uuid.uuid4().hex, geometry=geom_name,
                                   matrix=duplicate._transformation, metadata=labels)
        return scene


class LinearPattern(Pattern):
    def __init__(self, base_object, direction, number_of_elements, spacing, *, identifier=None):
        duplicate_translation_vectors = []
        for index in range(1, number_of_elements):
            duplicate_translation_vectors.append([spacing * component * index for component in direction])
        super().__init__(base_object, duplicate_translation_vectors, identifier=identifier)


class BidirectionalPattern(Pattern):
    def __init__(self, base_object, direction_1, direction_2, number_of_elements_1, number_of_elements_2,
                 spacing_1, spacing_2, *, identifier=None):
        duplicate_translation_vectors = []
        for index_1 in range(number_of_elements_1):
            for index_2 in range(number_of_elements_2):
                if index_1 == 0 and index_2 == 0:
                    continue
                duplicate_translation_vectors.append(
                    [spacing_1 * c1 * index_1 + spacing_2 * c2 * index_2 for c1, c2 in zip(direction_1, direction_2)]
                )
        super().__init__(base_object, duplicate_translation_vectors, identifier=identifier)
