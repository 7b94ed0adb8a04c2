"""A plain-Python Line and the line functions with the behaviour of quarnel.geometry's, for benchmarks and as the
oracle of the fast path tests. Points, vectors and the scene base class are the module's own."""

import math
from typing import Any, Iterator, List, Optional, Sequence, Tuple, Union

import numpy as np
from quarnel.core import ISCLOSE_ATOL, ISCLOSE_RTOL, Color
from quarnel.geometry import Point, TransformableObject, Vector, translation_matrix  # noqa: F401

try:
    from quarnel.geometry import LineRevolve
except ImportError:  # the revolved solids are built elsewhere
    LineRevolve = None

from quarnel._vendor import trimesh


class Line(TransformableObject):
    def __init__(
        self,
        start_point: Union[Point, Tuple[float, float, float]],
        end_point: Union[Point, Tuple[float, float, float]],
        *,
        color: Color = Color.black(),
        identifier: str = None,
    ):
        super().__init__(identifier=identifier)
        start_point = Point(*start_point)
        end_point = Point(*end_point)
        if start_point == end_point:
            raise ValueError("Start and end point may not coincide")
        self._orig_start_point = start_point
        self._orig_end_point = end_point
        self.color = color

    def __getitem__(self, index: int) -> Point:
        if not isinstance(index, int):
            raise TypeError(f"list indices must be integers, not {type(index).__name__}")
        if index == 0:
            return self.start_point
        if index == 1:
            return self.end_point
        raise IndexError("list index out of range")

    def __iter__(self) -> Iterator[Point]:
        yield self.start_point
        yield self.end_point

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Line):
            return NotImplemented
        return self.start_point == other.start_point and self.end_point == other.end_point

    @property
    def start_point(self) -> Point:
        return Point(*self._transformation.dot((*self._orig_start_point, 1))[:3])

    @property
    def end_point(self) -> Point:
        return Point(*self._transformation.dot((*self._orig_end_point, 1))[:3])

    @property
    def length(self) -> float:
        return self.direction(normalize=False).magnitude

    def direction(self, normalize: bool = True) -> Vector:
        vector = self.start_point.vector_to(self.end_point)
        if normalize:
            return vector.normalize()
        return vector

    def collinear(self, point: Union[Point, Tuple[float, float, float]]) -> bool:
        point = Point(*point)
        reference = self.start_point
        if reference == point:
            reference = self.end_point
        unit = reference.vector_to(point).normalize()
        direction = self.direction()
        return direction == unit or direction == -unit

    def project_point(self, point: Union[Point, Tuple[float, float, float]]) -> Point:
        d = self.direction()
        projection_length = d.dot(self.start_point.vector_to(point))
        return Point(*(projection_length * d + Vector(*self.start_point)))

    def distance_to_point(self, point: Union[Point, Tuple[float, float, float]]) -> float:
        return self.project_point(point).vector_to(point).magnitude

    @property
    def length_vector(self) -> np.ndarray:
        return np.array(self.direction(normalize=False).coordinates)

    @property
    def unit_vector(self) -> np.ndarray:
        return np.array(self.direction(normalize=True).coordinates)

    @property
    def geometries(self) -> Tuple[Point, Point]:
        return self.start_point, self.end_point

    @property
    def horizontal(self) -> bool:
        start, end = self.start_point, self.end_point
        return math.isclose(start.y, end.y, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL) and not math.isclose(
            start.x, end.x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL
        )

    @property
    def vertical(self) -> bool:
        start, end = self.start_point, self.end_point
        return math.isclose(start.x, end.x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL) and not math.isclose(
            start.y, end.y, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL
        )

    def discretize(self, num: int = 2) -> List[Point]:
        if num != 2:
            raise NotImplementedError("Discretization of line not support for num != 2 ")
        return [self.start_point, self.end_point]

    def revolve(self, *, material=None, identifier: str = None, **kwargs: Any) -> "LineRevolve":
        return LineRevolve(self, material=material, identifier=identifier, **kwargs)

    def get_line_function_parameters(self) -> Tuple[float, float]:
        start, end = self.start_point, self.end_point
        if math.isclose(end.x - start.x, 0, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL):
            return np.nan, np.nan
        a = (end.y - start.y) / (end.x - start.x)
        b = start.y - a * start.x
        return a, b

    def find_overlap(self, other: "Line", inclusive: bool = False) -> Optional[Union[Point, "Line"]]:
        if self.vertical and other.vertical:
            if not math.isclose(self.start_point.x, other.start_point.x, abs_tol=ISCLOSE_ATOL):
                return None
            x = self.start_point.x
            overlap_y = find_overlap(
                (self.start_point.y, self.end_point.y), (other.start_point.y, other.end_point.y), inclusive
            )
            if overlap_y is None:
                return None
            overlap_y = self._check_overlap_sign_y(overlap_y)
            try:
                return Line(Point(x, overlap_y[0]), Point(x, overlap_y[1]))
            except ValueError:
                return Point(x, overlap_y[0])
        if self.vertical or other.vertical:
            return None
        my_a, my_b = self.get_line_function_parameters()
        other_a, other_b = other.get_line_function_parameters()
        if not math.isclose(my_a, other_a, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL):
            return None
        if not math.isclose(my_b, other_b, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL):
            return None
        overlap_x = find_overlap(
            (self.start_point.x, self.end_point.x), (other.start_point.x, other.end_point.x), inclusive
        )
        if math.isclose(my_a, 0, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL):
            overlap_y = (my_b, my_b)
        else:
            overlap_y = find_overlap(
                (self.start_point.y, self.end_point.y), (other.start_point.y, other.end_point.y), inclusive
            )
        if overlap_x is None or overlap_y is None:
            return None
        overlap_x = self._check_overlap_sign_x(overlap_x)
        overlap_y = self._check_overlap_sign_y(overlap_y)
        try:
            return Line(Point(overlap_x[0], overlap_y[0]), Point(overlap_x[1], overlap_y[1]))
        except ValueError:
            return Point(overlap_x[0], overlap_y[0])

    def _check_overlap_sign_x(self, overlap: Tuple[float, float]) -> Tuple[float, float]:
        c1 = overlap[1] - overlap[0] > 0
        c2 = self.end_point.x - self.start_point.x > 0
        if c1 != c2:
            return overlap[1], overlap[0]
        return overlap

    def _check_overlap_sign_y(self, overlap: Tuple[float, float]) -> Tuple[float, float]:
        c1 = overlap[1] - overlap[0] > 0
        c2 = self.end_point.y - self.start_point.y > 0
        if c1 != c2:
            return overlap[1], overlap[0]
        return overlap

    def _to_trimesh(self) -> "trimesh.parent.Geometry3D":
        return trimesh.load_path(
            [tuple(self._orig_start_point), tuple(self._orig_end_point)], colors=[(*self.color, 255)]
        )


def calculate_intersection_bounded_line_with_y(line: "Line", y_intersection: float) -> Optional[float]:
    intersection_x = calculate_intersection_extended_line_with_y(line, y_intersection)
    if _between_bounds(intersection_x, line.start_point.x, line.end_point.x):
        return intersection_x
    return None


def calculate_intersection_extended_line_with_y(line: "Line", y_intersection: float) -> float:
    a, b = get_line_function_parameters(line)
    return (y_intersection - b) / a


def line_is_horizontal(line: "Line") -> bool:
    return line.horizontal


def line_is_vertical(line: "Line") -> bool:
    return line.vertical


def _between_bounds(x: float, x1: float, x2: float, inclusive: bool = True) -> bool:
    if math.isclose(x, x1, abs_tol=ISCLOSE_ATOL) or math.isclose(x, x2, abs_tol=ISCLOSE_ATOL):
        return inclusive
    return x1 < x < x2 or x2 < x < x1


def x_between_bounds(x: float, x1: float, x2: float, inclusive: bool = True) -> bool:
    return _between_bounds(x, x1, x2, inclusive)


def y_between_bounds(y: float, y1: float, y2: float, inclusive: bool = True) -> bool:
    return _between_bounds(y, y1, y2, inclusive)


def point_is_on_bounded_line(point, line, inclusive: bool = True) -> bool:
    point = Point(*point)
    line = Line(*line)
    if point == line.start_point or point == line.end_point:
        return inclusive
    v = line.start_point.vector_to(point)
    return v.normalize() == line.direction() and v.magnitude < line.direction(normalize=False).magnitude


def calculate_intersection_extended_line_with_x(line: "Line", x: float) -> Point:
    a, b = get_line_function_parameters(line)
    return Point(x, a * x + b)


def get_line_function_parameters(line: "Line") -> Tuple[float, float]:
    return line.get_line_function_parameters()


def calculate_intersection_extended_lines(extended_line1: "Line", extended_line2: "Line") -> Optional[Point]:
    if line_is_vertical(extended_line1) and line_is_vertical(extended_line2):
        return None
    if line_is_vertical(extended_line1):
        return calculate_intersection_extended_line_with_x(extended_line2, extended_line1.start_point.x)
    if line_is_vertical(extended_line2):
        return calculate_intersection_extended_line_with_x(extended_line1, extended_line2.start_point.x)
    a1, b1 = get_line_function_parameters(extended_line1)
    a2, b2 = get_line_function_parameters(extended_line2)
    if math.isclose(a1, a2, abs_tol=ISCLOSE_ATOL):
        return None
    x_intersection = (b1 - b2) / (a2 - a1)
    return Point(x_intersection, a1 * x_intersection + b1)


def calculate_intersection_bounded_line_extended_line(
    bounded_line: "Line", extended_line: "Line", inclusive: bool = True
) -> Optional[Point]:
    point_intersection = calculate_intersection_extended_lines(bounded_line, extended_line)
    if point_intersection is None:
        return None
    s, e = bounded_line.start_point, bounded_line.end_point
    if line_is_horizontal(bounded_line) and _between_bounds(point_intersection.x, s.x, e.x, inclusive):
        return point_intersection
    if line_is_vertical(bounded_line) and _between_bounds(point_intersection.y, s.y, e.y, inclusive):
        return point_intersection
    if _between_bounds(point_intersection.x, s.x, e.x, inclusive) and _between_bounds(
        point_intersection.y, s.y, e.y, inclusive
    ):
        return point_intersection
    if inclusive and (point_intersection == s or point_intersection == e):
        return point_intersection
    return None


def calculate_intersection_bounded_lines(
    bounded_line1: "Line", bounded_line2: "Line", inclusive: bool = True
) -> Optional[Point]:
    x_vals1 = [bounded_line1.start_point.x, bounded_line1.end_point.x]
    x_vals2 = [bounded_line2.start_point.x, bounded_line2.end_point.x]
    y_vals1 = [bounded_line1.start_point.y, bounded_line1.end_point.y]
    y_vals2 = [bounded_line2.start_point.y, bounded_line2.end_point.y]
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
    # Both are the crossing of the same two infinite lines at the same x; their y's differ only by the rounding of
    # each line's function, which grows with the size of its terms.
    a1, b1 = get_line_function_parameters(bounded_line1)
    a2, b2 = get_line_function_parameters(bounded_line2)
    x = intersection1.x
    if (
        math.isclose(x, intersection2.x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
        and math.isclose(intersection1.z, intersection2.z, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
        and abs(intersection1.y - intersection2.y) <= ISCLOSE_RTOL * (abs(a1 * x) + abs(b1) + abs(a2 * x) + abs(b2))
    ):
        return intersection1
    raise ValueError


def points_are_coplanar(points: Sequence[Union[Point, Tuple[float, float, float]]]) -> bool:
    if len(points) < 3:
        raise ValueError("Need at least 3 points")
    if len(points) == 3:
        return True
    matrix = np.array([tuple(p) for p in points[:-1]]) - tuple(points[-1])
    return np.linalg.matrix_rank(matrix) <= 2


def lines_in_same_plane(line1: "Line", line2: "Line") -> bool:
    return points_are_coplanar([line1.start_point, line1.end_point, line2.start_point, line2.end_point])


def calculate_distance_vector(start_point: "Point", end_point: "Point") -> np.ndarray:
    return np.array(tuple(end_point)) - np.array(tuple(start_point))


def find_overlap(
    region_a: Tuple[float, float], region_b: Tuple[float, float], inclusive: bool = False
) -> Union[None, Tuple[float, float]]:
    start_a, end_a = region_a
    start_b, end_b = region_b
    if start_a > end_a:
        start_a, end_a = end_a, start_a
    if start_b > end_b:
        start_b, end_b = end_b, start_b
    if inclusive:
        if math.isclose(start_a, end_b) or math.isclose(start_b, end_a):
            pass
        elif start_a > end_b or start_b > end_a:
            return None
    elif math.isclose(start_a, end_b) or math.isclose(start_b, end_a) or start_a >= end_b or start_b >= end_a:
        return None
    start_overlap = start_b if start_b > start_a else start_a
    end_overlap = end_b if end_b < end_a else end_a
    return start_overlap, end_overlap
