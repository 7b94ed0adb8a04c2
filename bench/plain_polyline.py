"""A plain-Python polyline with the behaviour of quarnel.geometry.Polyline, for
benchmarks and as the oracle of the native fast paths.

It takes the plain polygon's segment, adding the transformations and the
overlap of collinear segments, and its planar intersection functions, so
that the whole computation is plain Python on plain-Python points.
"""

import math

import numpy as np

from plain_point import ISCLOSE_ATOL, ISCLOSE_RTOL, Point
import plain_polygon
from plain_polygon import (  # noqa: F401
    _between_bounds,
    calculate_intersection_bounded_line_extended_line,
    calculate_intersection_bounded_lines,
    calculate_intersection_extended_line_with_x,
    calculate_intersection_extended_lines,
)
from plain_vector import Vector

BLACK = (0, 0, 0)


def _current_next(lst):
    """The consecutive pairs of a list, without wrap-around."""
    for i in range(len(lst) - 1):
        yield lst[i], lst[i + 1]


class _Transformable:
    def __init__(self, *, identifier=None):
        self._transformation = np.identity(4)
        self._identifier = identifier

    def translate(self, translation_vector):
        matrix = np.identity(4)
        matrix[:3, 3] = tuple(translation_vector)
        self._transformation = matrix @ self._transformation
        return self

    def scale(self, factor):
        matrix = np.diag([factor, factor, factor, 1.0])
        self._transformation = matrix @ self._transformation
        return self


# ---------------------------------------------------------------- line algebra


class Line(_Transformable, plain_polygon.Line):
    """The plain polygon's segment (end points, direction, slope) with a colour, an identifier,
    the transformations and the overlap of collinear segments."""

    def __init__(self, start_point, end_point, *, color=BLACK, identifier=None):
        super().__init__(identifier=identifier)
        start_point = Point(*start_point)
        end_point = Point(*end_point)
        if start_point == end_point:
            raise ValueError("Start and end point may not coincide")
        self._orig_start_point = start_point
        self._orig_end_point = end_point
        self.color = color

    def _transformed(self, point):
        return Point(*self._transformation.dot((point.x, point.y, point.z, 1))[:3])

    @property
    def length(self):
        return self.direction(normalize=False).magnitude

    def _check_overlap_sign_x(self, overlap):
        c1 = overlap[1] - overlap[0] > 0
        c2 = self.end_point.x - self.start_point.x > 0
        return (overlap[1], overlap[0]) if c1 != c2 else overlap

    def _check_overlap_sign_y(self, overlap):
        c1 = overlap[1] - overlap[0] > 0
        c2 = self.end_point.y - self.start_point.y > 0
        return (overlap[1], overlap[0]) if c1 != c2 else overlap

    def find_overlap(self, other, inclusive=False):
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


def find_overlap(region_a, region_b, inclusive=False):
    start_a, end_a = region_a
    start_b, end_b = region_b
    if start_a > end_a:
        start_a, end_a = end_a, start_a
    if start_b > end_b:
        start_b, end_b = end_b, start_b
    if inclusive:
        if not (math.isclose(start_a, end_b) or math.isclose(start_b, end_a)):
            if start_a > end_b or start_b > end_a:
                return None
    elif math.isclose(start_a, end_b) or math.isclose(start_b, end_a) or start_a >= end_b or start_b >= end_a:
        return None
    start_overlap = start_b if start_b > start_a else start_a
    end_overlap = end_b if end_b < end_a else end_a
    return start_overlap, end_overlap


def point_is_on_bounded_line(point, line, inclusive=True):
    point = Point(*point)
    line = Line(*line)
    if point == line.start_point or point == line.end_point:
        return inclusive
    v = line.start_point.vector_to(point)
    return v.normalize() == line.direction() and v.magnitude < line.direction(normalize=False).magnitude


# -------------------------------------------------------------------- polyline


class Polyline(_Transformable):
    def __init__(self, points, *, color=BLACK, identifier=None):
        super().__init__(identifier=identifier)
        self._orig_points = points
        self.color = color

    @property
    def points(self):
        result = []
        for p in self._orig_points:
            product = self._transformation.dot((*p, 1))
            result.append(Point(*product[:3]))
        return result

    @classmethod
    def _deserialize(cls, points):
        return cls([Point(item["x"], item["y"]) for item in points])

    @classmethod
    def from_lines(cls, lines):
        points = []
        for i, line in enumerate(lines):
            if i == 0:
                points.append(line.start_point)
            elif not points[-1] == line.start_point:
                raise ValueError(f"Start point of line {i} does not coincide with end point of previous line.")
            points.append(line.end_point)
        return cls(points)

    def is_equal_to(self, other):
        mine, theirs = self.points, other.points
        if len(mine) != len(theirs):
            return False
        for a, b in zip(mine, theirs):
            if not a == b:
                return False
        return True

    @property
    def start_point(self):
        return self.points[0]

    @property
    def end_point(self):
        return self.points[-1]

    @property
    def lines(self):
        result = []
        for a, b in _current_next(self.points):
            try:
                result.append(Line(a, b))
            except ValueError:
                continue
        return result

    def _extreme(self, index, below):
        extreme = None
        for point in self.points:
            value = point[index]
            if extreme is None or (value < extreme if below else value > extreme):
                extreme = value
        return extreme

    x_min = property(lambda self: self._extreme(0, True))
    x_max = property(lambda self: self._extreme(0, False))
    y_min = property(lambda self: self._extreme(1, True))
    y_max = property(lambda self: self._extreme(1, False))
    z_min = property(lambda self: self._extreme(2, True))
    z_max = property(lambda self: self._extreme(2, False))

    def get_reversed_polyline(self):
        return Polyline(self.points[::-1])

    def serialize(self):
        return [{"x": point.x, "y": point.y} for point in self.points]

    def filter_duplicate_points(self):
        points = self.points
        result = [points[0]]
        for i in range(1, len(points)):
            if not points[i] == points[i - 1]:
                result.append(points[i])
        return Polyline(result)

    def _is_monotonic(self, index, strict):
        prev = None
        for point in self.points:
            c = point[index]
            if prev is not None:
                if strict:
                    if math.isclose(c, prev) or c < prev:
                        return False
                elif c < prev and not math.isclose(c, prev):
                    return False
            prev = c
        return True

    def is_monotonic_ascending_x(self, strict=True):
        return self._is_monotonic(0, strict)

    def is_monotonic_ascending_y(self, strict=True):
        return self._is_monotonic(1, strict)

    def intersections_with_polyline(self, other_polyline):
        result = []
        for own_line in self.lines:
            candidates = []
            for other_line in other_polyline.lines:
                p = calculate_intersection_bounded_lines(own_line, other_line, inclusive=True)
                if p is None:
                    continue
                if result and p == result[-1]:
                    continue
                if candidates and p == candidates[-1]:
                    continue
                candidates.append(p)
            if candidates:
                start = own_line.start_point
                candidates.sort(key=lambda point: start.vector_to(point).squared_magnitude)
                result.extend(candidates)
        return result

    def intersections_with_x_location(self, x):
        probe = Line(Point(x, 0), Point(x, 1))
        result = []
        for a, b in _current_next(self.points):
            try:
                segment = Line(a, b)
            except ValueError:
                candidate = None
            else:
                candidate = calculate_intersection_bounded_line_extended_line(segment, probe)
            if candidate is not None:
                if not (result and candidate == result[-1]):
                    result.append(candidate)
            elif math.isclose(a.x, x, abs_tol=ISCLOSE_ATOL) and math.isclose(b.x, x, abs_tol=ISCLOSE_ATOL):
                if not (result and a == result[-1]):
                    result.append(a)
                if not b == result[-1]:
                    result.append(b)
        return result

    def point_is_on_polyline(self, point):
        for line in self.lines:
            if point_is_on_bounded_line(point, line):
                return True
        return False

    def get_polyline_between(self, start_point, end_point, inclusive=False):
        if not self.point_is_on_polyline(start_point):
            raise ValueError("start_point not on given polyline")
        if not self.point_is_on_polyline(end_point):
            raise ValueError("end_point not on given polyline")
        line_after_start_point = self.split(start_point)[1]
        try:
            line_between = line_after_start_point.split(end_point)[0]
        except ValueError:
            return Polyline([])
        if not inclusive:
            return Polyline(line_between.points[1:-1])
        return line_between

    def find_overlaps(self, other):
        """Shared stretches; a stretch of one segment that starts beyond the
        end of the run before it (a gap) starts a run of its own."""
        overlap_polylines = []
        overlap_lines = []

        def close_run():
            overlap_polylines.append(Polyline([overlap_lines[0][0]] + [end for _, end in overlap_lines]))

        for own_start_point, own_end_point in _current_next(self.points):
            local_overlap_lines = []
            try:
                own_line = Line(own_start_point, own_end_point)
            except ValueError:
                continue
            for other_start_point, other_end_point in _current_next(other.points):
                try:
                    other_line = Line(other_start_point, other_end_point)
                except ValueError:
                    continue
                overlap = own_line.find_overlap(other_line)
                if overlap is None:
                    continue
                if isinstance(overlap, Point):
                    local_overlap_lines.append((overlap, overlap))
                elif isinstance(overlap, Line):
                    local_overlap_lines.append((overlap.start_point, overlap.end_point))
                else:
                    raise NotImplementedError
            if local_overlap_lines:
                local_overlap_lines.sort(key=lambda pair: own_start_point.vector_to(pair[1]).squared_magnitude)
                if overlap_lines and not local_overlap_lines[0][0] == overlap_lines[-1][1]:
                    close_run()
                    overlap_lines = []
                overlap_lines.append(local_overlap_lines[0])
                for pair in local_overlap_lines[1:]:
                    # A later stretch of the same segment that starts beyond the
                    # end of the run leaves a gap: it begins a run of its own.
                    run_end = overlap_lines[-1][1]
                    if not pair[0] == run_end and (
                        own_start_point.vector_to(pair[0]).squared_magnitude
                        > own_start_point.vector_to(run_end).squared_magnitude
                    ):
                        close_run()
                        overlap_lines = []
                    overlap_lines.append(pair)
        if overlap_lines:
            close_run()
        return overlap_polylines

    def combine_with(self, other):
        overlaps = self.find_overlaps(other)
        if len(overlaps) != 1:
            if not self.points or not other.points or self.end_point == other.start_point:
                return Polyline._concatenate(self, other)
            if self.end_point == other.end_point:
                return Polyline._concatenate(self, other.get_reversed_polyline())
            if self.start_point == other.end_point:
                return Polyline._concatenate(other, self)
            if self.start_point == other.start_point:
                return Polyline._concatenate(other.get_reversed_polyline(), self)
            raise ValueError(
                f"Only polylines with exactly one overlapping region can be combined, {len(overlaps)} were found."
            )
        overlap = overlaps[0]
        combined_line = Polyline([])
        message = "The overlapping region of two combined polylines must lie at either end of those polylines"
        if overlap.end_point == self.end_point and not overlap.start_point == self.start_point:
            combined_line = Polyline._concatenate(combined_line, self.split(overlap.start_point)[0])
            combined_line = Polyline._concatenate(combined_line, overlap)
            if overlap.start_point == other.start_point:
                combined_line = Polyline._concatenate(combined_line, other.split(overlap.end_point)[1])
            elif overlap.start_point == other.end_point:
                combined_line = Polyline._concatenate(
                    combined_line, other.get_reversed_polyline().split(overlap.end_point)[1]
                )
            else:
                raise ValueError(message)
        elif overlap.start_point == self.start_point and not overlap.end_point == self.end_point:
            if overlap.end_point == other.end_point:
                combined_line = Polyline._concatenate(combined_line, other.split(overlap.start_point)[0])
            elif overlap.end_point == other.start_point:
                combined_line = Polyline._concatenate(
                    combined_line, other.get_reversed_polyline().split(overlap.start_point)[0]
                )
            else:
                raise ValueError(message)
            combined_line = Polyline._concatenate(combined_line, overlap)
            combined_line = Polyline._concatenate(combined_line, self.split(overlap.end_point)[1])
        elif (overlap.start_point == other.start_point and overlap.end_point == other.end_point) or (
            overlap.start_point == other.end_point and overlap.end_point == other.start_point
        ):
            combined_line = Polyline._concatenate(combined_line, self.split(overlap.start_point)[0])
            combined_line = Polyline._concatenate(combined_line, overlap)
            combined_line = Polyline._concatenate(combined_line, self.split(overlap.end_point)[1])
        elif overlap.start_point == self.start_point and overlap.end_point == self.end_point:
            if other.find_overlaps(overlap)[0].is_equal_to(overlap):
                source = other
            else:
                source = other.get_reversed_polyline()
            combined_line = Polyline._concatenate(combined_line, source.split(overlap.start_point)[0])
            combined_line = Polyline._concatenate(combined_line, overlap)
            combined_line = Polyline._concatenate(combined_line, source.split(overlap.end_point)[1])
        return combined_line

    @staticmethod
    def _concatenate(polyline_1, polyline_2):
        points_1, points_2 = polyline_1.points, polyline_2.points
        if points_1 and points_2 and not polyline_1.end_point == polyline_2.start_point:
            raise ValueError(
                "Polylines can only be concatenated if the endpoint of the first line coincides with the start "
                "point of the second"
            )
        if points_1:
            points = polyline_1.points + polyline_2.points[1:]
        else:
            points = polyline_2.points
        return Polyline(points)

    def split(self, point):
        if not self.point_is_on_polyline(point):
            raise ValueError(
                f"Trying to split a polyline on point {point} that is not on the polyline {self.points}"
            )
        before_points, after_points = [], []
        found = False
        for i, (start_point, end_point) in enumerate(_current_next(self.points)):
            if i == 0:
                before_points.append(start_point)
            try:
                line = Line(start_point, end_point)
            except ValueError:
                point_on_bounded_line = start_point == point
            else:
                point_on_bounded_line = point_is_on_bounded_line(point, line)
            if point_on_bounded_line:
                if point == start_point and point == end_point:
                    continue
                if not point == end_point and not point == start_point:
                    before_points.append(point)
                    after_points.append(point)
                    found = True
                elif point == start_point and not point == end_point:
                    after_points.append(point)
                    found = True
            if found:
                after_points.append(end_point)
            else:
                before_points.append(end_point)
        return Polyline(before_points), Polyline(after_points)

    @classmethod
    def get_lowest_or_highest_profile_x(cls, profile_1, profile_2, lowest):
        if not profile_1.is_monotonic_ascending_x(strict=False):
            raise ValueError("profile_1 is not monotonic ascending in x direction")
        if not profile_2.is_monotonic_ascending_x(strict=False):
            raise ValueError("profile_2 is not monotonic ascending in x direction")
        if not profile_1.points or not profile_2.points:
            return Polyline([])
        x_min = profile_2.x_min if profile_2.x_min > profile_1.x_min else profile_1.x_min
        x_max = profile_2.x_max if profile_2.x_max < profile_1.x_max else profile_1.x_max
        start_1 = profile_1.intersections_with_x_location(x_min)[-1]
        end_1 = profile_1.intersections_with_x_location(x_max)[0]
        start_2 = profile_2.intersections_with_x_location(x_min)[-1]
        end_2 = profile_2.intersections_with_x_location(x_max)[0]
        part_1 = profile_1.get_polyline_between(start_1, end_1, True)
        part_2 = profile_2.get_polyline_between(start_2, end_2, True)
        crossings = part_1.intersections_with_polyline(part_2)
        ends_1 = [start_1, *crossings, end_1]
        ends_2 = [start_2, *crossings, end_2]
        result = cls([])
        for i in range(len(crossings) + 1):
            a1, b1 = ends_1[i], ends_1[i + 1]
            a2, b2 = ends_2[i], ends_2[i + 1]
            section_1 = None if a1 == b1 else part_1.get_polyline_between(a1, b1, True)
            section_2 = None if a2 == b2 else part_2.get_polyline_between(a2, b2, True)
            if section_1 is None or section_2 is None:
                continue
            chosen = cls._find_lowest_or_highest_profile(section_1, section_2, lowest)
            result = result.combine_with(chosen)
        return result

    @staticmethod
    def _find_lowest_or_highest_profile(p1, p2, lowest):
        for first, second in ((p1, p2), (p2, p1)):
            for v in first.points:
                y_other = second.intersections_with_x_location(v.x)[0].y
                if not math.isclose(v.y, y_other, abs_tol=ISCLOSE_ATOL):
                    if lowest:
                        if v.y < y_other:
                            return first
                        if v.y > y_other:
                            return second
                    else:
                        if v.y > y_other:
                            return first
                        if v.y < y_other:
                            return second
        return p1
