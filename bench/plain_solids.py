"""Plain-Python solid bodies with the behaviour of quarnel.geometry's.

The oracle of the solids' fast path tests and the baseline of their
benchmark. The classes derive from the module's own TransformableObject and
Group, so that the module's exporter takes them; the neighbours (Line,
Polygon, Triangle, TriangleAssembly and the ring helpers) are the module's,
looked up when they are first needed.
"""

import logging
import math
import uuid
from abc import ABC, abstractmethod

import numpy as np

import quarnel.geometry as geometry
from quarnel._vendor import trimesh
from quarnel.core import Color
from quarnel.geometry import (
    Group,
    Material,
    Point,
    TransformableObject,
    Vector,
    _GLTF,
    rotation_matrix,
    spherical_to_cartesian,
)

logger = logging.getLogger("quarnel")


def _neighbour(name):
    return getattr(geometry, name)


def convert_points_for_lathe(points):
    return [{"x": float(point.x), "y": float(point.y)} for point in points]


def volume_cone(r, h):
    return 1 / 3 * math.pi * r**2 * h


def surface_cone_without_base(r, h):
    return math.pi * r * math.sqrt(r**2 + h**2)


def surface_area_dome(theta1, theta2, r, R):
    if math.isclose(theta1, theta2):
        raise ValueError("Point revolve (two equal points) does not have a surface area")
    return abs(2 * math.pi * r * ((R * theta2 + r * math.sin(theta2)) - (R * theta1 + r * math.sin(theta1))))


def _transformed(matrix, point):
    return Point(*matrix.dot((*point, 1))[:-1])


class Arc(TransformableObject):
    def __init__(self, centre_point, start_point, end_point, short_arc=True, *, n_segments=30,
                 color=Color.black(), identifier=None):
        super().__init__(identifier=identifier)
        centre_point = Point(*centre_point)
        start_point = Point(*start_point)
        end_point = Point(*end_point)
        squared_radius_start = centre_point.vector_to(start_point).squared_magnitude
        squared_radius_end = centre_point.vector_to(end_point).squared_magnitude
        if not math.isclose(squared_radius_start, squared_radius_end):
            raise ValueError(
                "Only circular arcs are possible. start_point and end-point should have the same distance to "
                "the centre.")
        if not (math.isclose(centre_point.z, 0) and math.isclose(start_point.z, 0)
                and math.isclose(end_point.z, 0)):
            raise ValueError("Arc can only be drawn in xy plane (z=0)")
        if n_segments < 1:
            raise ValueError("Arc argument 'n_segments' should be larger than 0")
        self._orig_centre_point = centre_point
        self._orig_start_point = start_point
        self._orig_end_point = end_point
        self._short_arc = short_arc
        self._n_segments = n_segments
        self.color = color

    @property
    def radius(self):
        return self.centre_point.vector_to(self.start_point).magnitude

    @property
    def centre_point(self):
        return _transformed(self._transformation, self._orig_centre_point)

    @property
    def start_point(self):
        return _transformed(self._transformation, self._orig_start_point)

    @property
    def end_point(self):
        return _transformed(self._transformation, self._orig_end_point)

    @property
    def n_segments(self):
        return self._n_segments

    @property
    def theta1_theta2(self):
        c, s, e = self.centre_point, self.start_point, self.end_point
        return math.atan2(e.y - c.y, e.x - c.x), math.atan2(s.y - c.y, s.x - c.x)

    @property
    def theta1(self):
        return self.theta1_theta2[0]

    @property
    def theta2(self):
        return self.theta1_theta2[1]

    @property
    def short_arc(self):
        return self._short_arc

    @property
    def geometries(self):
        return self.start_point, self.end_point, self.centre_point

    @property
    def angle(self):
        theta1, theta2 = self.theta1_theta2
        diff = abs(theta1 - theta2)
        if self._short_arc:
            return diff if diff <= math.pi else 2 * math.pi - diff
        return diff if diff > math.pi else 2 * math.pi - diff

    @property
    def length(self):
        return self.angle * self.radius

    def discretize(self, num=2):
        if num < 2:
            raise ValueError("Provides at least two points (start and end)")
        c = self.centre_point
        start_local_spherical = self.start_point.get_local_coordinates(local_origin=c, spherical=True)
        end_local_spherical = self.end_point.get_local_coordinates(local_origin=c, spherical=True)
        coordinates_local_spherical = np.tile(start_local_spherical, (num, 1))
        start_phi = start_local_spherical[2] if start_local_spherical[2] > 0 else 2 * math.pi + start_local_spherical[2]
        end_phi = end_local_spherical[2] if end_local_spherical[2] > 0 else 2 * math.pi + end_local_spherical[2]
        diff_total = end_phi - start_phi
        if self._short_arc:
            if diff_total < -math.pi:
                diff_total += 2 * math.pi
            elif diff_total > math.pi:
                diff_total -= 2 * math.pi
        else:
            if -math.pi < diff_total < 0:
                diff_total += 2 * math.pi
            elif 0 < diff_total < math.pi:
                diff_total -= 2 * math.pi
        d_angle = diff_total / (num - 1)
        angles = []
        for i in range(num):
            if i == 0:
                azimuth = start_phi
            elif i == num - 1:
                azimuth = end_phi
            else:
                azimuth = (start_phi + i * d_angle) % (2 * math.pi)
            if math.pi < azimuth <= 2 * math.pi:
                azimuth -= 2 * math.pi
            angles.append(azimuth)
        coordinates_local_spherical[:, 2] = angles
        points = []
        for row in coordinates_local_spherical:
            coordinates_global = spherical_to_cartesian(row) + np.array(tuple(c))
            points.append(Point(coordinates_global[0], coordinates_global[1], coordinates_global[2]))
        return points

    def revolve(self, *, rotation_angle=None, material=None, identifier=None, **kwargs):
        if self._short_arc and self.start_point.x * self.end_point.x < 0:
            raise ValueError("Arc cannot be revolved when it intersects the y-axis")
        return ArcRevolve(self, rotation_angle=rotation_angle, material=material, identifier=identifier, **kwargs)

    def _to_trimesh(self):
        arc = Arc(self._orig_centre_point, self._orig_start_point, self._orig_end_point, short_arc=self.short_arc,
                  n_segments=self.n_segments, color=self.color)
        points = arc.discretize(num=arc.n_segments + 1)
        return trimesh.load_path([tuple(p) for p in points], colors=[(*arc.color, 255)])


class Revolve(TransformableObject, ABC):
    """ Abstract base class of a revolved object."""

    def __init__(self, *args, rotation_angle=None, material=None, identifier=None, **kwargs):
        super().__init__(identifier=identifier)
        self._thickness = 0.0
        self._rotation_angle = 2 * math.pi if rotation_angle is None else rotation_angle
        self.material = material if material else Material("default-material")

    @property
    @abstractmethod
    def surface_area(self):
        raise NotImplementedError

    @property
    @abstractmethod
    def inner_volume(self):
        raise NotImplementedError

    @property
    def thickness(self):
        return self._thickness

    @thickness.setter
    def thickness(self, thickness):
        self._thickness = thickness

    @property
    def mass(self):
        if self.material.density is None:
            raise ValueError("Mass can not be calculated, since material does not have a density assigned")
        return self.material.density * self.surface_area * self._thickness

    @property
    @abstractmethod
    def _trimesh_linestring(self):
        raise NotImplementedError

    def _to_trimesh(self):
        z_to_y = trimesh.geometry.align_vectors((0, 0, 1), (0, 1, 0))
        revolve = trimesh.creation.revolve(self._trimesh_linestring, angle=self._rotation_angle, sections=60,
                                           transform=z_to_y, process=False)
        revolve.visual = self.material._to_trimesh(len(revolve.vertices))
        return revolve


class LineRevolve(Revolve):
    """ Returns a revolved object of a Line around the global y-axis."""

    def __init__(self, line, *args, material=None, identifier=None, **kwargs):
        if not (math.isclose(line.start_point.z, 0) and math.isclose(line.end_point.z, 0)):
            raise NotImplementedError("Line revolve only implemented in xy plane (z=0)")
        kwargs.pop("rotation_angle", None)
        super().__init__(*args, rotation_angle=None, material=material, identifier=identifier, **kwargs)
        self._line = line
        self._uuid = uuid.uuid1()

    @property
    def line(self):
        return self._line

    @property
    def uuid(self):
        return self._uuid

    @property
    def height(self):
        return np.dot(self._line.length_vector, np.array([0, 1, 0], dtype=float))

    @property
    def surface_area(self):
        s, e = self._line.start_point, self._line.end_point
        if math.isclose(s.y, e.y):
            if math.isclose(s.x, e.x):
                raise ValueError("Point revolve (two equal points) does not have a surface area")
            r_max, r_min = max(s.x, e.x), min(s.x, e.x)
            return math.pi * r_max**2 - math.pi * r_min**2
        if math.isclose(s.x, e.x):
            return 2 * math.pi * s.x * abs(s.y - e.y)
        a = (e.y - s.y) / (e.x - s.x)
        b = s.y - a * s.x
        return (2 * math.pi / a) * math.sqrt(1 + 1 / a**2) * ((0.5 * e.y**2 - b * e.y) - (0.5 * s.y**2 - b * s.y))

    @property
    def inner_volume(self):
        s, e = self._line.start_point, self._line.end_point
        if math.isclose(s.y, e.y):
            raise ValueError("Horizontal line-revolve (equal y) does not have an inner volume")
        if e.y < s.y:
            raise NotImplementedError("Inner volume of line-revolve is not defined with inner oriented surface")
        if math.isclose(s.x, e.x):
            return math.pi * s.x**2 * abs(e.y - s.y)
        a = (e.y - s.y) / (e.x - s.x)
        b = s.y - a * s.x

        def g(y):
            return (1 / 3) * y**3 - b * y**2 + b**2 * y

        return (1 / a**2) * math.pi * (g(e.y) - g(s.y))

    @property
    def geometries(self):
        return (self._line,)

    @property
    def _trimesh_linestring(self):
        s, e = self._line.start_point, self._line.end_point
        return [(s.x, s.y), (e.x, e.y)]


class ArcRevolve(Revolve):
    """Returns a revolved object of an arc around the global y-axis."""

    def __init__(self, arc, *args, rotation_angle=None, material=None, identifier=None, **kwargs):
        super().__init__(*args, rotation_angle=rotation_angle, material=material, identifier=identifier, **kwargs)
        self._arc = arc
        self._uuid = uuid.uuid1()

    @property
    def arc(self):
        return self._arc

    @property
    def uuid(self):
        return str(self._uuid)

    @property
    def surface_area(self):
        theta1, theta2 = self._arc.theta1_theta2
        R = self._arc.centre_point.x
        r = self._arc.radius
        total_area = surface_area_dome(theta1, theta2, r, R)
        return self._rotation_angle / (2 * math.pi) * total_area

    @property
    def inner_volume(self):
        s, e, c = self._arc.start_point, self._arc.end_point, self._arc.centre_point
        relative_start_x = s.x - c.x
        relative_start_y = s.y - c.y
        relative_end_x = e.x - c.x
        relative_end_y = e.y - c.y
        points_on_same_side = relative_start_x * relative_end_x >= 0
        if not points_on_same_side:
            outer_oriented_surface = False
        else:
            outer_oriented_surface = (c.x >= 0 and s.y > e.y) or (c.x < 0 and s.y < e.y)
        if not self._arc.short_arc:
            raise NotImplementedError("Inner volume of arc-revolve is not defined when using long arc")
        if not points_on_same_side:
            raise NotImplementedError("Start- and end-point should lie on the same vertical side from the centre")
        if not outer_oriented_surface:
            raise NotImplementedError("Inner volume of arc-revolve is not defined with inner oriented surface")
        xc = c.x
        r = self._arc.radius
        theta1 = math.atan2(relative_end_y, relative_end_x)
        theta2 = math.atan2(relative_start_y, relative_start_x)

        def f(t):
            return (1 / 12 * r**3 * (9 * math.sin(t) + math.sin(3 * t)) + r**2 * xc * (t + math.sin(t) * math.cos(t))
                    + xc**2 * r * math.sin(t))

        total_volume = abs(math.pi * (f(theta1) - f(theta2)))
        return self._rotation_angle / (2 * math.pi) * total_volume

    @property
    def height(self):
        s, e, c = self._arc.start_point, self._arc.end_point, self._arc.centre_point
        y1, x1, y2, x2 = s.y - c.y, s.x - c.x, e.y - c.y, e.x - c.x
        theta1 = math.atan2(y1, x1)
        theta2 = math.atan2(y2, x2)
        if theta1 > math.pi / 2 > theta2 or theta1 < math.pi / 2 < theta2:
            y_max = self._arc.radius
            y_min = min(y1, y2)
        else:
            y_max = max(y1, y2)
            if theta1 < -math.pi / 2 < theta2 or theta1 > -math.pi / 2 > theta2:
                y_min = -self._arc.radius
            else:
                y_min = min(y1, y2)
        return abs(y_max - y_min)

    @property
    def geometries(self):
        return (self._arc,)

    @property
    def _trimesh_linestring(self):
        discretized_arc = self._arc.discretize(20)
        total = 0
        for p1, p2 in _neighbour("_current_next")(discretized_arc + [discretized_arc[0]]):
            total += (p2.x - p1.x) * (p2.y + p1.y)
        points = discretized_arc[::-1] if total > 0 else discretized_arc
        return [(p.x, p.y) for p in points]


def _hidden_children(obj):
    raise AttributeError("'" + obj.__class__.__name__ + "' has no attribute 'children'")


def _sub_scene(parts):
    scene = trimesh.Scene(base_frame=uuid.uuid4().hex)
    for part in parts:
        _GLTF.add_geometry_to_scene(scene, part._to_trimesh(), transform=part._transformation)
    return scene


class CartesianAxes(Group):
    def __init__(self, origin=Point(0, 0, 0), axis_length=1, axis_diameter=0.05):
        Line = _neighbour("Line")
        axes = []
        for end, color in (
            (Point(origin.x + axis_length, origin.y, origin.z), Color(255, 0, 0)),
            (Point(origin.x, origin.y + axis_length, origin.z), Color(0, 255, 0)),
            (Point(origin.x, origin.y, origin.z + axis_length), Color(0, 0, 255)),
        ):
            line = Line(origin, end)
            material = Material("line", color=color)
            axes.append(CircularExtrusion(axis_diameter, line, material=material))
        super().__init__(axes)


class Extrusion(Group):
    def __init__(self, profile, line, profile_rotation=0, *, material=None, identifier=None):
        if not (profile[0] == profile[-1]):
            logger.warning("An Extrusion is made with non-matching start and end-point. This is not supported.")
        elif not _neighbour("circumference_is_clockwise")(profile):
            logger.warning("An Extrusion is made with a counter-clockwise circumference. This is not supported.")
        self._uuid = uuid.uuid1()
        self._profile = profile
        self._line = line
        self._profile_rotation = profile_rotation
        self._material = material if material else Material("default-material")
        visualisation_elements = list(self._create_visualisation_elements())
        super().__init__(visualisation_elements, identifier=identifier)
        self._transformation = self._generate_transformation_matrix()

    @property
    def children(self):
        """:meta private:"""
        _hidden_children(self)

    @property
    def profile(self):
        return self._profile

    @property
    def material(self):
        return self._material

    @material.setter
    def material(self, material):
        self._material = material
        for child in self._children:
            child.material = material

    @property
    def line(self):
        return self._line

    @property
    def length(self):
        return self._line.length

    @property
    def uuid(self):
        """:meta private:"""
        return str(self._uuid)

    @property
    def geometries(self):
        """:meta private:"""
        return self._line

    @property
    def transformation(self):
        """:meta private:"""
        return self._transformation

    def _generate_transformation_matrix(self):
        xax, yax, zax = (1, 0, 0), (0, 1, 0), (0, 0, 1)
        target_x, target_y, target_z = np.array(tuple(self.line.end_point)) - np.array(tuple(self.line.start_point))
        alpha = math.atan2(target_x, target_z)
        length_xz = math.sqrt(target_x**2 + target_z**2)
        beta = math.atan2(target_y, length_xz)
        rot0 = rotation_matrix(alpha, yax)
        rot1 = rotation_matrix(-beta, xax)
        rot2 = rotation_matrix(math.radians(self._profile_rotation), zax)
        transformation = rot0 @ rot1 @ rot2
        transformation[0:3, 3] = tuple(self.line.start_point)
        return transformation

    def _create_visualisation_elements(self):
        Polygon = _neighbour("Polygon")
        Triangle = _neighbour("Triangle")
        points = self._profile[:-1]
        start_polygon = Polygon(points[::-1], surface_orientation=True, material=self._material)
        end_polygon = Polygon(points, surface_orientation=True, material=self._material)
        end_polygon.translate((0, 0, self._line.length))
        side_triangles = []
        for current_point, next_point in _neighbour("_current_next")(self._profile):
            p0, p1 = current_point, next_point
            p2 = Point(p1.x, p1.y, p1.z + self._line.length)
            p3 = Point(p0.x, p0.y, p0.z + self._line.length)
            side_triangles.append(Triangle(p1, p0, p2))
            side_triangles.append(Triangle(p2, p0, p3))
        return (start_polygon, _neighbour("TriangleAssembly")(side_triangles, material=self._material), end_polygon)

    def _to_trimesh(self):
        return _sub_scene(self._children)


class ArcExtrusion(Group):
    def __init__(self, profile, arc, profile_rotation=0, n_segments=50, *, material=None, identifier=None):
        self._profile = profile
        self._arc = arc
        self._profile_rotation = profile_rotation
        segments = self._construct_segments(n_segments, material)
        super().__init__(segments, identifier=identifier)

    @property
    def children(self):
        """:meta private:"""
        _hidden_children(self)

    def _construct_segments(self, n_segments, material=None):
        """Returns a list of n extrusions along the arc."""
        Line = _neighbour("Line")
        arc_points = self._arc.discretize(n_segments + 1)
        return [Extrusion(self._profile, Line(arc_points[i], arc_points[i + 1]), profile_rotation=self._profile_rotation,
                          material=material) for i in range(n_segments)]

    def _to_trimesh(self):
        return _sub_scene(self._children)


class CircularExtrusion(TransformableObject):
    def __init__(self, diameter, line, *, shell_thickness=None, material=None, identifier=None):
        super().__init__(identifier=identifier)
        if shell_thickness is not None:
            if shell_thickness < 0:
                raise ValueError("'shell_thickness' of CircularExtrusion cannot be smaller than 0")
            if shell_thickness > diameter / 2:
                raise ValueError(f"'shell_thickness' of CircularExtrusion cannot be larger than its radius "
                                 f"({shell_thickness}/{diameter / 2})")
        self._line = line
        self._diameter = diameter
        self.material = material if material else Material("default-material")
        self._shell_thickness = shell_thickness
        self._generate_transformation_matrix()

    @property
    def line(self):
        return self._line

    @property
    def length(self):
        return self._line.length

    @property
    def diameter(self):
        return self._diameter

    @property
    def radius(self):
        return self._diameter / 2

    @property
    def shell_thickness(self):
        return self._shell_thickness

    @property
    def cross_sectional_area(self):
        return math.pi * self.radius**2

    def _generate_transformation_matrix(self):
        start_point, end_point = self._line.start_point, self._line.end_point
        direction = start_point.vector_to(end_point)
        alpha = math.atan2(direction.x, direction.z)
        length_xz = math.sqrt(direction.x**2 + direction.z**2)
        beta = math.atan2(direction.y, length_xz)
        extra_rot = rotation_matrix(math.pi / 2, (1, 0, 0))
        rot0 = rotation_matrix(alpha, (0, 1, 0))
        rot1 = rotation_matrix(-beta, (1, 0, 0))
        self._transformation = rot0 @ rot1 @ extra_rot
        translation = Vector(*start_point) + 0.5 * direction
        self._transformation[0:3, 3] = tuple(translation)

    def _to_trimesh(self):
        height = self._line.length
        r_max = self.radius
        r_min = 0.0 if self._shell_thickness is None else r_max - self._shell_thickness
        z_to_y = trimesh.geometry.align_vectors((0, 0, 1), (0, 1, 0))
        obj = trimesh.creation.annulus(r_min, r_max, height=height, transform=z_to_y)
        obj.visual = self.material._to_trimesh(len(obj.vertices))
        return obj


class RectangularExtrusion(Extrusion):
    def __init__(self, width, height, line, profile_rotation=0, *, material=None, identifier=None):
        self._width = width
        self._height = height
        points = [Point(-width / 2, height / 2), Point(width / 2, height / 2), Point(width / 2, -height / 2),
                  Point(-width / 2, -height / 2), Point(-width / 2, height / 2)]
        super().__init__(points, line, profile_rotation, material=material, identifier=identifier)

    @property
    def width(self):
        """Width of the extrusion."""
        return self._width

    @property
    def height(self):
        """Height of the extrusion."""
        return self._height

    @property
    def cross_sectional_area(self):
        """Returns the area of the cross-section (width x height)."""
        return self._width * self._height

    @property
    def inner_volume(self):
        """Returns the inner volume of the extruded object."""
        return self.cross_sectional_area * self.line.length


class SquareBeam(RectangularExtrusion):
    def __init__(self, length_x, length_y, length_z, *, material=None, identifier=None):
        line = _neighbour("Line")(Point(0, 0, -length_z / 2), Point(0, 0, length_z / 2))
        super().__init__(length_x, length_y, line, material=material, identifier=identifier)


class Cone(TransformableObject):
    def __init__(self, diameter, height, *, origin=None, orientation=None, material=None, identifier=None):
        super().__init__(identifier=identifier)
        if diameter <= 0:
            raise ValueError("Cone diameter should be larger than 0")
        if height <= 0:
            raise ValueError("Cone height should be larger than 0")
        self._diameter = diameter
        self._height = height
        self._origin = origin if origin else Point(0, 0, 0)
        self._orientation = orientation if orientation else Vector(0, 0, 1)
        self.material = material if material else Material("default-material")

    @classmethod
    def from_line(cls, diameter, line, *, material=None, identifier=None):
        return cls(diameter, line.length, origin=line.start_point, orientation=line.direction(), material=material,
                   identifier=identifier)

    def _create_cone(self):
        Line = _neighbour("Line")
        base = LineRevolve(Line(Point(0, 0), Point(self._diameter / 2, 0)), material=self.material, identifier=None)
        cone = LineRevolve(Line(Point(self._diameter / 2, 0), Point(0, self._height)), material=self.material,
                           identifier=None)
        local_axis = Vector(0, 1, 0)
        unit_orientation = self._orientation.normalize()
        rotation_axis = local_axis.cross(unit_orientation)
        if rotation_axis == Vector(0, 0, 0):
            rotation_axis = Vector(1, 0, 0)
        angle = np.arccos(np.clip(local_axis.dot(unit_orientation), -1.0, 1.0))
        base.rotate(angle, rotation_axis)
        cone.rotate(angle, rotation_axis)
        translation_vector = Point(0, 0, 0).vector_to(self._origin)
        base.translate(translation_vector)
        cone.translate(translation_vector)
        return [base, cone]

    def _to_trimesh(self):
        return _sub_scene(self._create_cone())


class Sphere(TransformableObject):
    def __init__(self, centre_point, radius, width_segments=30, height_segments=30, material=None, *,
                 identifier=None):
        super().__init__(identifier=identifier)
        self.centre_point = centre_point
        self.radius = radius
        self.width_segments = width_segments
        self.height_segments = height_segments
        self.material = material if material else Material("default-material")
        translation_vector = Point(0, 0).vector_to(centre_point)
        self.translate(translation_vector)

    def diameter(self):
        return 2 * self.radius

    def circumference(self):
        return 2 * math.pi * self.radius

    def surface_area(self):
        return 4 * math.pi * self.radius**2

    def volume(self):
        return 4 / 3 * math.pi * self.radius**3

    def _to_trimesh(self):
        sphere = trimesh.creation.uv_sphere(self.radius, (self.width_segments, self.height_segments))
        sphere.visual = self.material._to_trimesh(len(sphere.vertices))
        return sphere


class Torus(Group):
    def __init__(self, radius_cross_section, radius_rotation_axis, rotation_angle=2 * math.pi, *, material=None,
                 identifier=None):
        self._radius_cross_section = radius_cross_section
        self._radius_rotation_axis = radius_rotation_axis
        self._rotation_angle = rotation_angle
        self._material = material if material else Material("default-material")
        objects = self._construct_torus()
        super().__init__(objects, identifier=identifier)

    def _construct_torus(self):
        r = self._radius_cross_section
        R = self._radius_rotation_axis
        centre_point = Point(R, 0)
        start_point = Point(centre_point.x, -r)
        end_point = Point(centre_point.x + r, 0)
        first = Arc(centre_point, start_point, end_point, short_arc=False).revolve(
            rotation_angle=self._rotation_angle, material=self._material)
        second = Arc(centre_point, end_point, start_point, short_arc=True).revolve(
            rotation_angle=self._rotation_angle, material=self._material)
        return [first, second]

    @property
    def children(self):
        """:meta private:"""
        _hidden_children(self)

    @property
    def inner_volume(self):
        full_volume = (math.pi * self._radius_cross_section) ** 2 * 2 * self._radius_rotation_axis
        return self._rotation_angle / (2 * math.pi) * full_volume

    @property
    def material(self):
        return self._material

    @material.setter
    def material(self, value):
        self._material = value
        for child in self._children:
            child.material = value

    def _to_trimesh(self):
        return _sub_scene(self._children)
