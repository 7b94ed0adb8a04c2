"""A plain-Python polygon with the behaviour of quarnel.geometry.Polygon, for benchmarks.

It carries the plain classes and functions it stands on (a line with its transformed end
points, the bounded-line functions, a triangle with centroidal moments) so
that it runs the same algorithm, step for step, in plain Python: validation,
ear clipping, the measures and the mesh arrays.
"""

import itertools
import math

import numpy as np

from plain_point import ISCLOSE_ATOL, ISCLOSE_RTOL, Point


def _current_next(lst):
    current, following = itertools.tee(lst)
    next(following, None)
    return zip(current, following)


def circumference_is_clockwise(circumference):
    if not circumference[0] == circumference[-1]:
        raise ValueError("Startpoint is not equal to endpoint")
    for point in circumference:
        if not math.isclose(point.z, 0):
            raise ValueError("Points should line in x,y-plane")
    total = 0.0
    for a, b in _current_next(circumference):
        total += (b.x - a.x) * (b.y + a.y)
    return total >= 0


class Line:
    """A segment that reads its end points through its (identity) matrix."""

    def __init__(self, start_point, end_point):
        self._transformation = np.identity(4)
        start_point = Point(*start_point)
        end_point = Point(*end_point)
        if start_point == end_point:
            raise ValueError("Start and end point may not coincide")
        self._orig_start_point = start_point
        self._orig_end_point = end_point

    def _transformed(self, point):
        x, y, z, _ = self._transformation.dot(np.array([point.x, point.y, point.z, 1]))
        return Point(x, y, z)

    @property
    def start_point(self):
        return self._transformed(self._orig_start_point)

    @property
    def end_point(self):
        return self._transformed(self._orig_end_point)

    def __iter__(self):
        start, end = self.start_point, self.end_point
        yield start
        yield end

    def direction(self, normalize=True):
        vector = self.start_point.vector_to(self.end_point)
        return vector.normalize() if normalize else vector

    def collinear(self, point):
        point = Point(*point)
        reference = self.start_point
        if reference == point:
            reference = self.end_point
        unit = reference.vector_to(point).normalize()
        direction = self.direction()
        return direction == unit or direction == -unit

    @property
    def horizontal(self):
        s, e = self.start_point, self.end_point
        return math.isclose(s.y, e.y, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL) and not math.isclose(
            s.x, e.x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL
        )

    @property
    def vertical(self):
        s, e = self.start_point, self.end_point
        return math.isclose(s.x, e.x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL) and not math.isclose(
            s.y, e.y, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL
        )

    def get_line_function_parameters(self):
        s, e = self.start_point, self.end_point
        if math.isclose(e.x - s.x, 0, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL):
            return np.nan, np.nan
        a = (e.y - s.y) / (e.x - s.x)
        b = s.y - a * s.x
        return a, b


def _between_bounds(x, x1, x2, inclusive=True):
    if math.isclose(x, x1, abs_tol=ISCLOSE_ATOL) or math.isclose(x, x2, abs_tol=ISCLOSE_ATOL):
        return inclusive
    return x1 < x < x2 or x2 < x < x1


def point_is_on_bounded_line(point, line, inclusive=True):
    point = Point(*point)
    line = Line(*line)
    if point == line.start_point or point == line.end_point:
        return inclusive
    vector = line.start_point.vector_to(point)
    return vector.normalize() == line.direction() and vector.magnitude < line.direction(normalize=False).magnitude


def calculate_intersection_extended_line_with_x(line, x):
    a, b = line.get_line_function_parameters()
    return Point(x, a * x + b)


def calculate_intersection_extended_lines(extended_line1, extended_line2):
    if extended_line1.vertical and extended_line2.vertical:
        return None
    if extended_line1.vertical:
        return calculate_intersection_extended_line_with_x(extended_line2, extended_line1.start_point.x)
    if extended_line2.vertical:
        return calculate_intersection_extended_line_with_x(extended_line1, extended_line2.start_point.x)
    a1, b1 = extended_line1.get_line_function_parameters()
    a2, b2 = extended_line2.get_line_function_parameters()
    if math.isclose(a1, a2, abs_tol=ISCLOSE_ATOL):
        return None
    x = (b1 - b2) / (a2 - a1)
    return Point(x, a1 * x + b1)


def calculate_intersection_bounded_line_extended_line(bounded_line, extended_line, inclusive=True):
    p = calculate_intersection_extended_lines(bounded_line, extended_line)
    if p is None:
        return None
    s, e = bounded_line.start_point, bounded_line.end_point
    if bounded_line.horizontal and _between_bounds(p.x, s.x, e.x, inclusive):
        return p
    if bounded_line.vertical and _between_bounds(p.y, s.y, e.y, inclusive):
        return p
    if _between_bounds(p.x, s.x, e.x, inclusive) and _between_bounds(p.y, s.y, e.y, inclusive):
        return p
    if inclusive and (p == s or p == e):
        return p
    return None


def calculate_intersection_bounded_lines(bounded_line1, bounded_line2, inclusive=True):
    s1, e1, s2, e2 = bounded_line1.start_point, bounded_line1.end_point, bounded_line2.start_point, bounded_line2.end_point
    x_vals1, x_vals2 = [s1.x, e1.x], [s2.x, e2.x]
    y_vals1, y_vals2 = [s1.y, e1.y], [s2.y, e2.y]
    if inclusive:
        if (
            max(x_vals1) < min(x_vals2)
            or min(x_vals1) > max(x_vals2)
            or max(y_vals1) < min(y_vals2)
            or min(y_vals1) > max(y_vals2)
        ):
            return None
    elif (
        max(x_vals1) <= min(x_vals2)
        or min(x_vals1) >= max(x_vals2)
        or max(y_vals1) <= min(y_vals2)
        or min(y_vals1) >= max(y_vals2)
    ):
        return None
    intersection1 = calculate_intersection_bounded_line_extended_line(bounded_line1, bounded_line2, inclusive)
    intersection2 = calculate_intersection_bounded_line_extended_line(bounded_line2, bounded_line1, inclusive)
    if intersection1 is None or intersection2 is None:
        return None
    if intersection1 == intersection2:
        return intersection1
    raise ValueError


class Triangle:
    """Three corners with the area in space and the centroidal moments in the x-y plane."""

    def __init__(self, point1, point2, point3):
        self.profile = [point1, point2, point3]
        self.vertices = [[p.x, p.y, p.z] for p in self.profile]

    def area(self):
        p1, p2, p3 = self.profile
        return p1.vector_to(p2).cross(p1.vector_to(p3)).magnitude / 2

    @property
    def centroid(self):
        (x1, y1, z1), (x2, y2, z2), (x3, y3, z3) = self.vertices
        return (x1 + x2 + x3) / 3.0, (y1 + y2 + y3) / 3.0, (z1 + z2 + z3) / 3.0

    @property
    def moment_of_inertia(self):
        # second moments about the centroid, from the corners' offsets
        (x1, y1, _), (x2, y2, _), (x3, y3, _) = self.vertices
        cx, cy, _ = self.centroid
        u = [x1 - cx, x2 - cx, x3 - cx]
        v = [y1 - cy, y2 - cy, y3 - cy]
        a = self.area()
        ix = a / 6.0 * (v[0] ** 2 + v[1] ** 2 + v[2] ** 2 + v[0] * v[1] + v[1] * v[2] + v[2] * v[0])
        iy = a / 6.0 * (u[0] ** 2 + u[1] ** 2 + u[2] ** 2 + u[0] * u[1] + u[1] * u[2] + u[2] * u[0])
        return ix, iy


def vertices_and_faces(triangles, skip_duplicate_vertices_check=False):
    vertices, faces = [], []
    for triangle in triangles:
        face = []
        for point in triangle.profile:
            index = None
            if not skip_duplicate_vertices_check:
                for k, vertex in enumerate(vertices):
                    if Point(*vertex) == point:
                        index = k
            if index is None:
                vertices.append([float(point.x), float(point.y), float(point.z)])
                index = len(vertices) - 1
            face.append(index)
        faces.append(face)
    return vertices, faces


class Polygon:
    def __init__(self, points, *, surface_orientation=False, skip_duplicate_vertices_check=False, verify=True):
        self.points = list(points)
        self._surface_orientation = surface_orientation
        self._skip_duplicate_vertices_check = skip_duplicate_vertices_check
        if verify:
            self._verify()

    def _verify(self):
        self._check_duplicate_points()
        if not self._is_simple(self.points):
            raise ValueError("Constructed polygon has self-intersecting lines, which is not supported.")
        line = Line(self.points[0], self.points[1])
        if all(line.collinear(point) for point in self.points[2:]):
            raise ValueError("All points of the polygon are collinear.")

    @staticmethod
    def _is_simple(points):
        closed = list(points) + [points[0]]
        edges = [Line(a, b) for a, b in _current_next(closed)]
        for e1 in edges:
            for e2 in edges:
                if e1 is e2:
                    continue
                if calculate_intersection_bounded_lines(e1, e2) is None:
                    continue
                follows = e1.end_point == e2.start_point
                precedes = e2.end_point == e1.start_point
                if not follows and not precedes:
                    return False
        return True

    def has_clockwise_circumference(self):
        return circumference_is_clockwise(self.points + [self.points[0]])

    @property
    def cross_sectional_area(self):
        return sum((triangle.area() for triangle in self._triangles()), 0)

    @property
    def centroid(self):
        x, y, total = 0.0, 0.0, 0.0
        for triangle in self._triangles():
            a = triangle.area()
            x += triangle.centroid[0] * a
            y += triangle.centroid[1] * a
            total += a
        return x / total, y / total

    @property
    def moment_of_inertia(self):
        cx, cy = self.centroid
        ix, iy = 0.0, 0.0
        for triangle in self._triangles():
            a = triangle.area()
            tx, ty = triangle.centroid[0], triangle.centroid[1]
            ix += (ty - cy) ** 2 * a + triangle.moment_of_inertia[0]
            iy += (tx - cx) ** 2 * a + triangle.moment_of_inertia[1]
        return ix, iy

    @staticmethod
    def _convex_angle_when_ccw(p1, p2, p3):
        crossp = (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x)
        return crossp >= 0

    @staticmethod
    def _on_triangle(p1, p2, p3, p):
        return (
            point_is_on_bounded_line(p, Line(p1, p2))
            or point_is_on_bounded_line(p, Line(p2, p3))
            or point_is_on_bounded_line(p, Line(p3, p1))
        )

    @staticmethod
    def _in_triangle(p1, p2, p3, p):
        eps = 1e-7
        d = (p2.y - p3.y) * (p1.x - p3.x) + (p3.x - p2.x) * (p1.y - p3.y)
        alpha = ((p2.y - p3.y) * (p.x - p3.x) + (p3.x - p2.x) * (p.y - p3.y)) / (d + eps)
        beta = ((p3.y - p1.y) * (p.x - p3.x) + (p1.x - p3.x) * (p.y - p3.y)) / (d + eps)
        gamma = 1 - alpha - beta
        for coefficient in (alpha, beta, gamma):
            if coefficient >= 1 or coefficient <= 0:
                return False
        return True

    def _get_ear(self, circumference):
        closed_circumference = circumference + [circumference[0]]
        if circumference_is_clockwise(closed_circumference):
            raise ValueError("Circumference should be counter clockwise")
        n = len(circumference)
        if n < 3:
            raise ValueError("Insufficient number of points on circumference, minimum of 3")
        if n == 3:
            return Triangle(circumference[0], circumference[1], circumference[2]), []
        new_circumference = list(circumference)
        for i in range(n):
            previous, tip, following = circumference[i - 1], circumference[i], circumference[(i + 1) % n]
            if not self._convex_angle_when_ccw(previous, tip, following):
                continue
            blocked = False
            for p in circumference:
                if p != previous and p != tip and p != following:
                    if self._in_triangle(previous, tip, following, p) or self._on_triangle(
                        previous, tip, following, p
                    ):
                        blocked = True
                        break
            if not blocked:
                del new_circumference[i]
                return Triangle(previous, tip, following), new_circumference
        raise ValueError("No ear found, unexpected error")

    def _triangulate_by_earclipping(self):
        triangles = []
        if self.has_clockwise_circumference():
            ring = list(reversed(self.points))
        else:
            ring = list(self.points)
        while len(ring) > 2:
            if circumference_is_clockwise(ring + [ring[0]]):
                raise ValueError("Circumference should be counter clockwise")
            ear, ring = self._get_ear(ring)
            triangles.append(ear)
        return triangles

    def _triangles(self):
        return self._triangulate_by_earclipping()

    def _triangle_vertices_and_faces(self):
        vertices, faces = vertices_and_faces(self._triangulate_by_earclipping(), self._skip_duplicate_vertices_check)
        if self._surface_orientation and not self.has_clockwise_circumference():
            faces = [face[::-1] for face in faces]
        return vertices, faces

    def _check_duplicate_points(self):
        for i, a in enumerate(self.points):
            for j, b in enumerate(self.points):
                if i != j and a == b:
                    raise ValueError(f"Duplicate points are not supported ({a})")
