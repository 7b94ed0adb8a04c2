"""The Python-visible shape of the whole geometry module: the definitions in
source order, and for every class its bases, metaclass, names, docstring,
class attributes and members, and for every member and module function its
kind, parameters, defaults and recorded annotations.

The expectations are tables: one entry per class, one row per entry of the
class namespace, in the order the class body makes them. A row's parameters
are written as a Python parameter list (without ``self`` and ``cls``) and its
annotations inline; the test compiles that list into a function with
stringified annotations, so the annotation texts are the ones written here,
and compares parameter by parameter. Entries whose class is not in the module
are skipped.
"""

import __future__
import abc
import inspect
import math
from dataclasses import dataclass, field

import pytest

import quarnel.geometry as geometry
from quarnel.core import Color

# Kinds of namespace entries.
METHOD = "method"
GENERATOR = "generator method"
ABSTRACT_METHOD = "abstract method"
PROPERTY = "property"
SETTER = "property setter"
ABSTRACT_PROPERTY = "abstract property"
STATIC = "static method"
CLASS = "class method"
ATTRIBUTE = "class attribute"
FUNCTION = "function"


@dataclass(frozen=True)
class Row:
    name: str
    kind: str
    params: str = ""
    result: str | None = None  # the "return" annotation text; None: not annotated
    value: object = None  # a class attribute's value


def row(name, kind, params="", result=None):
    return Row(name, kind, params, result)


def prop(name, result):
    return Row(name, PROPERTY, "", result)


def attribute(name, value):
    return Row(name, ATTRIBUTE, value=value)


@dataclass(frozen=True)
class Cls:
    name: str
    bases: tuple
    doc: bool | None  # True: has a docstring; False: __doc__ is None; None: not fixed here
    init_doc: bool | None = None  # the same for the constructor's own docstring
    members: tuple = ()
    abstract: frozenset = field(default_factory=frozenset)
    exported: bool = True


TO_TRIMESH = row("_to_trimesh", METHOD, "", "trimesh.parent.Geometry3D")
POINT_OR_TUPLE = "Union[Point, Tuple[float, float, float]]"
VECTOR_OR_TUPLE = "Union[Vector, Tuple[float, float, float]]"

DEFINITIONS = [
    Cls("Vector", (), doc=True, members=(
        row("__init__", METHOD, "x: float, y: float, z: float = 0"),
        row("__getitem__", METHOD, "index: int", "float"),
        row("__iter__", GENERATOR, "", "Iterator[float]"),
        row("__eq__", METHOD, "other: object", "bool"),
        row("__repr__", METHOD, "", "str"),
        row("__neg__", METHOD, "", "'Vector'"),
        row("__add__", METHOD, "other: 'Vector'", "'Vector'"),
        row("__sub__", METHOD, "other: 'Vector'", "'Vector'"),
        row("__mul__", METHOD, "other: float", "'Vector'"),
        row("__rmul__", METHOD, "other: float", "'Vector'"),
        prop("squared_magnitude", "float"),
        prop("magnitude", "float"),
        prop("coordinates", "Tuple[float, float, float]"),
        row("normalize", METHOD, "", "'Vector'"),
        row("dot", METHOD, "other: 'Vector'", "float"),
        row("cross", METHOD, "other: 'Vector'", "'Vector'"),
    )),
    Cls("_GLTF", (), doc=False, exported=False, members=(
        row("add_geometry_to_scene", STATIC,
            "scene: trimesh.Scene, geometry: trimesh.parent.Geometry3D, *, transform: np.ndarray = None, "
            "**metadata: Any", "str"),
        row("to_gltf", CLASS, "*objects: 'TransformableObject'", "File"),
    )),
    Cls("Material", (), doc=False, members=(
        row("__init__", METHOD,
            "name: str = None, density: float = None, price: float = None, *, "
            "threejs_type: str = 'MeshStandardMaterial', roughness: float = 1.0, metalness: float = 0.5, "
            "opacity: float = 1.0, color: Union[str, tuple[int, int, int], Color] = Color(221, 221, 221)",
            "None"),
        row("_to_trimesh", METHOD, "n_vertices: int", "trimesh.visual.TextureVisuals"),
    )),
    Cls("TransformableObject", ("ABC",), doc=False, abstract=frozenset({"_to_trimesh"}), members=(
        row("__init__", METHOD, "*, identifier: str = None", "None"),
        row("translate", METHOD, f"translation_vector: {VECTOR_OR_TUPLE}", "'TransformableObject'"),
        row("rotate", METHOD,
            f"angle: float, direction: {VECTOR_OR_TUPLE}, point: Union['Point', Tuple[float, float, float]] = None",
            "'TransformableObject'"),
        row("mirror", METHOD, f"point: Union['Point', Tuple[float, float, float]], normal: {VECTOR_OR_TUPLE}",
            "'TransformableObject'"),
        row("scale", METHOD, f"scaling_vector: {VECTOR_OR_TUPLE}", "'TransformableObject'"),
        row("_to_trimesh", ABSTRACT_METHOD, "", "trimesh.parent.Geometry3D"),
    )),
    Cls("Group", ("TransformableObject",), doc=False, members=(
        row("__init__", METHOD, "objects: Sequence[TransformableObject], *, identifier: str = None"),
        row("add", METHOD, "objects: Union[list, tuple, TransformableObject]", "None"),
        prop("children", "List[TransformableObject]"),
        row("duplicate", METHOD, "", "'Group'"),
        TO_TRIMESH,
    )),
    Cls("Point", (), doc=True, members=(
        row("__init__", METHOD, "x: float, y: float, z: float = 0"),
        row("__getitem__", METHOD, "index: int", "float"),
        row("__iter__", GENERATOR, "", "Iterator[float]"),
        row("__eq__", METHOD, "other: object", "bool"),
        row("__repr__", METHOD, "", "str"),
        prop("x", "float"),
        prop("y", "float"),
        prop("z", "float"),
        prop("coordinates", "np.ndarray"),
        row("copy", METHOD, "", "'Point'"),
        row("coincides_with", METHOD, "other: 'Point'", "bool"),
        row("vector_to", METHOD, "point: Union['Point', Tuple[float, float, float]]", "Vector"),
        row("get_local_coordinates", METHOD,
            "local_origin: Union['Point', Tuple[float, float, float]], spherical: bool = False", "np.ndarray"),
    )),
    Cls("Line", ("TransformableObject",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            f"start_point: {POINT_OR_TUPLE}, end_point: {POINT_OR_TUPLE}, *, color: Color = Color.black(), "
            "identifier: str = None"),
        row("__getitem__", METHOD, "index: int", "Point"),
        row("__iter__", GENERATOR, "", "Iterator[Point]"),
        row("__eq__", METHOD, "other: object", "bool"),
        prop("start_point", "Point"),
        prop("end_point", "Point"),
        prop("length", "float"),
        row("direction", METHOD, "normalize: bool = True", "Vector"),
        row("collinear", METHOD, f"point: {POINT_OR_TUPLE}", "bool"),
        row("project_point", METHOD, f"point: {POINT_OR_TUPLE}", "Point"),
        row("distance_to_point", METHOD, f"point: {POINT_OR_TUPLE}", "float"),
        prop("length_vector", "np.ndarray"),
        prop("unit_vector", "np.ndarray"),
        prop("geometries", "Tuple[Point, Point]"),
        prop("horizontal", "bool"),
        prop("vertical", "bool"),
        row("discretize", METHOD, "num: int = 2", "List[Point]"),
        row("revolve", METHOD, "*, material: Material = None, identifier: str = None, **kwargs: Any",
            "'LineRevolve'"),
        row("get_line_function_parameters", METHOD, "", "Tuple[float, float]"),
        row("find_overlap", METHOD, "other: 'Line', inclusive: bool = False", "Optional[Union[Point, 'Line']]"),
        row("_check_overlap_sign_x", METHOD, "overlap: Tuple[float, float]", "Tuple[float, float]"),
        row("_check_overlap_sign_y", METHOD, "overlap: Tuple[float, float]", "Tuple[float, float]"),
        TO_TRIMESH,
    )),
    row("calculate_intersection_bounded_line_with_y", FUNCTION, "line: Line, y_intersection: float",
        "Optional[float]"),
    row("calculate_intersection_extended_line_with_y", FUNCTION, "line: Line, y_intersection: float", "float"),
    row("line_is_horizontal", FUNCTION, "line: Line", "bool"),
    row("line_is_vertical", FUNCTION, "line: Line", "bool"),
    row("_between_bounds", FUNCTION, "x: float, x1: float, x2: float, inclusive: bool = True", "bool"),
    row("x_between_bounds", FUNCTION, "x: float, x1: float, x2: float, inclusive: bool = True", "bool"),
    row("y_between_bounds", FUNCTION, "y: float, y1: float, y2: float, inclusive: bool = True", "bool"),
    row("point_is_on_bounded_line", FUNCTION,
        f"point: {POINT_OR_TUPLE}, "
        "line: Union[Line, Tuple[Tuple[float, float, float], Tuple[float, float, float]]], inclusive: bool = True",
        "bool"),
    row("calculate_intersection_extended_line_with_x", FUNCTION, "line: Line, x: float", "Point"),
    row("get_line_function_parameters", FUNCTION, "line: Line", "Tuple[float, float]"),
    row("calculate_intersection_extended_lines", FUNCTION, "extended_line1: Line, extended_line2: Line",
        "Optional[Point]"),
    row("calculate_intersection_bounded_line_extended_line", FUNCTION,
        "bounded_line: Line, extended_line: Line, inclusive: bool = True", "Optional[Point]"),
    row("calculate_intersection_bounded_lines", FUNCTION,
        "bounded_line1: Line, bounded_line2: Line, inclusive: bool = True", "Optional[Point]"),
    Cls("Revolve", ("TransformableObject", "ABC"), doc=True,
        abstract=frozenset({"surface_area", "inner_volume", "_trimesh_linestring"}), members=(
        row("__init__", METHOD,
            "*args: Any, rotation_angle: float = None, material: Material = None, identifier: str = None, "
            "**kwargs: Any"),
        row("surface_area", ABSTRACT_PROPERTY, "", "float"),
        row("inner_volume", ABSTRACT_PROPERTY, "", "float"),
        prop("thickness", "float"),
        row("thickness", SETTER, "thickness: float", "None"),
        prop("mass", "float"),
        row("_trimesh_linestring", ABSTRACT_PROPERTY, "", "Sequence[Tuple[float, float]]"),
        TO_TRIMESH,
    )),
    Cls("LineRevolve", ("Revolve",), doc=True, members=(
        row("__init__", METHOD,
            "line: Line, *args: Any, material: Material = None, identifier: str = None, **kwargs: Any"),
        prop("line", "Line"),
        prop("uuid", "'uuid.UUID'"),
        prop("height", "float"),
        prop("surface_area", "float"),
        prop("inner_volume", "float"),
        prop("geometries", "Tuple[Line, ...]"),
        prop("_trimesh_linestring", "List[Tuple[float, float]]"),
    )),
    Cls("Arc", ("TransformableObject",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            f"centre_point: {POINT_OR_TUPLE}, start_point: {POINT_OR_TUPLE}, end_point: {POINT_OR_TUPLE}, "
            "short_arc: bool = True, *, n_segments: int = 30, color: Color = Color.black(), "
            "identifier: str = None"),
        prop("radius", "float"),
        prop("centre_point", "Point"),
        prop("start_point", "Point"),
        prop("end_point", "Point"),
        prop("n_segments", "int"),
        prop("theta1_theta2", "Tuple[float, float]"),
        prop("theta1", "float"),
        prop("theta2", "float"),
        prop("short_arc", "bool"),
        prop("geometries", "Tuple[Point, Point, Point]"),
        prop("angle", "float"),
        prop("length", "float"),
        row("discretize", METHOD, "num: int = 2", "List[Point]"),
        row("revolve", METHOD,
            "*, rotation_angle: float = None, material: Material = None, identifier: str = None, **kwargs: Any",
            "'ArcRevolve'"),
        TO_TRIMESH,
    )),
    Cls("ArcRevolve", ("Revolve",), doc=True, members=(
        row("__init__", METHOD,
            "arc: Arc, *args: Any, rotation_angle: float = None, material: Material = None, "
            "identifier: str = None, **kwargs: Any"),
        prop("arc", "Arc"),
        prop("uuid", "str"),
        prop("surface_area", "float"),
        prop("inner_volume", "float"),
        prop("height", "float"),
        prop("geometries", "Tuple[Arc, ...]"),
        prop("_trimesh_linestring", "List[Tuple[float, float]]"),
    )),
    Cls("Triangle", (), doc=True, members=(
        row("__init__", METHOD, "point1: Point, point2: Point, point3: Point"),
        row("area", METHOD, "", "float"),
        prop("centroid", "Tuple[float, float, float]"),
        prop("moment_of_inertia", "Tuple[float, float]"),
        row("__repr__", METHOD, "", "str"),
    )),
    Cls("CartesianAxes", ("Group",), doc=False, init_doc=True, members=(
        row("__init__", METHOD, "origin: Point = Point(0, 0, 0), axis_length: float = 1, axis_diameter: float = 0.05"),
    )),
    Cls("RDWGSConverter", (), doc=True, members=(
        attribute("X0", 155000),
        attribute("Y0", 463000),
        attribute("phi0", 52.1551744),
        attribute("lam0", 5.38720621),
        row("from_rd_to_wgs", STATIC, "coords: Tuple[float, float]", "List[float]"),
        row("from_wgs_to_rd", STATIC, "coords: Tuple[float, float]", "List[float]"),
    )),
    row("spherical_to_cartesian", FUNCTION, "spherical_coordinates: Tuple[float, float, float]", "np.ndarray"),
    row("cartesian_to_spherical", FUNCTION, "cartesian_coordinates: Tuple[float, float, float]", "np.ndarray"),
    row("cylindrical_to_cartesian", FUNCTION, "cylindrical_coordinates: Tuple[float, float, float]", "np.ndarray"),
    row("cartesian_to_cylindrical", FUNCTION, "cartesian_coordinates: Tuple[float, float, float]", "np.ndarray"),
    Cls("Extrusion", ("Group",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "profile: List[Point], line: Line, profile_rotation: float = 0, *, material: Material = None, "
            "identifier: str = None"),
        prop("children", "None"),
        prop("profile", "List[Point]"),
        prop("material", "Material"),
        row("material", SETTER, "material: Material", "None"),
        prop("line", "Line"),
        prop("length", "float"),
        prop("uuid", "str"),
        prop("geometries", "Line"),
        prop("transformation", "np.ndarray"),
        row("_generate_transformation_matrix", METHOD, "", "np.ndarray"),
        row("_create_visualisation_elements", METHOD, "", "Tuple['Polygon', 'TriangleAssembly', 'Polygon']"),
        TO_TRIMESH,
    )),
    Cls("ArcExtrusion", ("Group",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "profile: List[Point], arc: Arc, profile_rotation: float = 0, n_segments: int = 50, *, "
            "material: Material = None, identifier: str = None"),
        prop("children", "None"),
        row("_construct_segments", METHOD, "n_segments: int, material: Material = None", "list"),
        TO_TRIMESH,
    )),
    Cls("CircularExtrusion", ("TransformableObject",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "diameter: float, line: Line, *, shell_thickness: float = None, material: Material = None, "
            "identifier: str = None"),
        prop("line", "Line"),
        prop("length", "float"),
        prop("diameter", "float"),
        prop("radius", "float"),
        prop("shell_thickness", "Optional[float]"),
        prop("cross_sectional_area", "float"),
        row("_generate_transformation_matrix", METHOD, "", "None"),
        TO_TRIMESH,
    )),
    Cls("RectangularExtrusion", ("Extrusion",), doc=False, init_doc=False, members=(
        row("__init__", METHOD,
            "width: float, height: float, line: Line, profile_rotation: float = 0, *, material: Material = None, "
            "identifier: str = None"),
        prop("width", "float"),
        prop("height", "float"),
        prop("cross_sectional_area", "float"),
        prop("inner_volume", "float"),
    )),
    Cls("SquareBeam", ("RectangularExtrusion",), doc=True, members=(
        row("__init__", METHOD,
            "length_x: float, length_y: float, length_z: float, *, material: Material = None, "
            "identifier: str = None"),
    )),
    row("points_are_coplanar", FUNCTION, "points: Sequence[Union[Point, Tuple[float, float, float]]]", "bool"),
    row("lines_in_same_plane", FUNCTION, "line1: 'Line', line2: 'Line'", "bool"),
    row("calculate_distance_vector", FUNCTION, "start_point: 'Point', end_point: 'Point'", "np.ndarray"),
    row("convert_points_for_lathe", FUNCTION, "points: Sequence[Point]", "List[dict]"),
    row("translation_matrix", FUNCTION, f"direction: {VECTOR_OR_TUPLE}", "np.ndarray"),
    row("scaling_matrix", FUNCTION, f"scaling_vector: {VECTOR_OR_TUPLE}", "np.ndarray"),
    row("rotation_matrix", FUNCTION,
        f"angle: float, direction: {VECTOR_OR_TUPLE}, point: {POINT_OR_TUPLE} = None", "np.ndarray"),
    row("reflection_matrix", FUNCTION, f"point: {POINT_OR_TUPLE}, normal: {VECTOR_OR_TUPLE}", "np.ndarray"),
    row("unit_vector", FUNCTION, "data: Any, axis: int = None, out: Any = None", "Optional[np.ndarray]"),
    row("mirror_object", FUNCTION, f"obj: TransformableObject, point: Point, normal: {VECTOR_OR_TUPLE}",
        "TransformableObject"),
    row("volume_cone", FUNCTION, "r: float, h: float", "float"),
    row("surface_cone_without_base", FUNCTION, "r: float, h: float", "float"),
    row("surface_area_dome", FUNCTION, "theta1: float, theta2: float, r: float, R: float", "float"),
    row("circumference_is_clockwise", FUNCTION, "circumference: List[Point]", "bool"),
    row("add_point", FUNCTION, "unique_points: List[Point], point: Point", "Tuple[List[Point], int]"),
    row("get_vertices_faces", FUNCTION, "triangles: List[Triangle]", "Tuple[list, list]"),
    row("find_overlap", FUNCTION,
        "region_a: Tuple[float, float], region_b: Tuple[float, float], inclusive: bool = False",
        "Union[None, Tuple[float, float]]"),
    Cls("Pattern", ("Group",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "base_object: TransformableObject, duplicate_translation_list: List[List[float]], *, "
            "identifier: str = None"),
        row("_add_base_object_copy", METHOD, "translation_vector: Vector", "None"),
        TO_TRIMESH,
    )),
    Cls("LinearPattern", ("Pattern",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "base_object: TransformableObject, direction: List[float], number_of_elements: int, spacing: float, "
            "*, identifier: str = None"),
    )),
    Cls("BidirectionalPattern", ("Pattern",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "base_object: TransformableObject, direction_1: List[float], direction_2: List[float], "
            "number_of_elements_1: int, number_of_elements_2: int, spacing_1: float, spacing_2: float, *, "
            "identifier: str = None"),
    )),
    Cls("Polygon", ("TransformableObject",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "points: list[Point], *, surface_orientation: bool = False, material: Material = None, "
            "skip_duplicate_vertices_check: bool = False, identifier: str = None"),
        row("_verify", METHOD, "", "None"),
        row("_is_simple", STATIC, "points: list[Point]", "bool"),
        row("has_clockwise_circumference", METHOD, "", "bool"),
        prop("cross_sectional_area", "float"),
        prop("centroid", "tuple[float, float]"),
        prop("moment_of_inertia", "tuple[float, float]"),
        row("extrude", METHOD,
            "line: Line, *, profile_rotation: float = 0, material: Material = None, identifier: str = None",
            "Extrusion"),
        row("_convex_angle_when_ccw", STATIC, "p1: Point, p2: Point, p3: Point", "bool"),
        row("_on_triangle", STATIC, "p1: Point, p2: Point, p3: Point, p: Point", "bool"),
        row("_in_triangle", STATIC, "p1: Point, p2: Point, p3: Point, p: Point", "bool"),
        row("_get_ear", METHOD, "circumference: list[Point]", "tuple[Triangle, list]"),
        row("_triangulate_by_earclipping", METHOD, "", "list[Triangle]"),
        row("_triangle_vertices_and_faces", METHOD, "", "tuple[list[list[float]], list[list[int]]]"),
        row("_triangles", METHOD, "", "list[Triangle]"),
        row("_check_duplicate_points", METHOD, "", "None"),
        TO_TRIMESH,
    )),
    Cls("Polyline", ("TransformableObject",), doc=False, init_doc=True, members=(
        row("__init__", METHOD, "points: List[Point], *, color: Color = Color.black(), identifier: str = None"),
        prop("points", "List[Point]"),
        row("_deserialize", CLASS, "points: List[dict]", "'Polyline'"),
        row("from_lines", CLASS, "lines: Sequence[Line]", "'Polyline'"),
        row("is_equal_to", METHOD, "other: 'Polyline'", "bool"),
        prop("start_point", "Point"),
        prop("end_point", "Point"),
        prop("lines", "List[Line]"),
        prop("x_min", "Optional[float]"),
        prop("x_max", "Optional[float]"),
        prop("y_min", "Optional[float]"),
        prop("y_max", "Optional[float]"),
        prop("z_min", "Optional[float]"),
        prop("z_max", "Optional[float]"),
        row("get_reversed_polyline", METHOD, "", "'Polyline'"),
        row("serialize", METHOD, "", "List[dict]"),
        row("filter_duplicate_points", METHOD, "", "'Polyline'"),
        row("is_monotonic_ascending_x", METHOD, "strict: bool = True", "bool"),
        row("is_monotonic_ascending_y", METHOD, "strict: bool = True", "bool"),
        row("intersections_with_polyline", METHOD, "other_polyline: 'Polyline'", "List[Point]"),
        row("intersections_with_x_location", METHOD, "x: float", "List[Point]"),
        row("point_is_on_polyline", METHOD, "point: Point", "bool"),
        row("get_polyline_between", METHOD, "start_point: Point, end_point: Point, inclusive: bool = False",
            "'Polyline'"),
        row("find_overlaps", METHOD, "other: 'Polyline'", "List['Polyline']"),
        row("combine_with", METHOD, "other: 'Polyline'", "'Polyline'"),
        row("_concatenate", STATIC, "polyline_1: 'Polyline', polyline_2: 'Polyline'", "'Polyline'"),
        row("split", METHOD, "point: Point", "Tuple['Polyline', 'Polyline']"),
        row("get_lowest_or_highest_profile_x", CLASS,
            "profile_1: 'Polyline', profile_2: 'Polyline', lowest: bool", "'Polyline'"),
        row("_find_lowest_or_highest_profile", STATIC, "p1: 'Polyline', p2: 'Polyline', lowest: bool",
            "'Polyline'"),
        TO_TRIMESH,
    )),
    Cls("Cone", ("TransformableObject",), doc=True, members=(
        row("__init__", METHOD,
            "diameter: float, height: float, *, origin: Point = None, orientation: Vector = None, "
            "material: Material = None, identifier: str = None"),
        row("from_line", CLASS, "diameter: float, line: Line, *, material: Material = None, identifier: str = None",
            "'Cone'"),
        row("_create_cone", METHOD, "", "List[LineRevolve]"),
        TO_TRIMESH,
    )),
    Cls("Sphere", ("TransformableObject",), doc=True, members=(
        row("__init__", METHOD,
            "centre_point: Point, radius: float, width_segments: float = 30, height_segments: float = 30, "
            "material: Material = None, *, identifier: str = None"),
        row("diameter", METHOD, "", "float"),
        row("circumference", METHOD, "", "float"),
        row("surface_area", METHOD, "", "float"),
        row("volume", METHOD, "", "float"),
        TO_TRIMESH,
    )),
    Cls("Torus", ("Group",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "radius_cross_section: float, radius_rotation_axis: float, rotation_angle: float = 2 * math.pi, *, "
            "material: Material = None, identifier: str = None"),
        row("_construct_torus", METHOD, "", "List[ArcRevolve]"),
        prop("children", "None"),
        prop("inner_volume", "float"),
        prop("material", "Material"),
        row("material", SETTER, "value: Material", "None"),
        TO_TRIMESH,
    )),
    Cls("TriangleAssembly", ("TransformableObject",), doc=False, init_doc=True, members=(
        row("__init__", METHOD,
            "triangles: List[Triangle], *, material: Material = None, skip_duplicate_vertices_check: bool = False, "
            "identifier: str = None"),
        row("_get_vertices_and_faces", METHOD, "", "Tuple[List[List[float]], List[List[int]]]"),
        TO_TRIMESH,
    )),
    row("_current_next", FUNCTION, "lst: List[T]", "Iterator[Tuple[T, T]]"),
    Cls("GeoPoint", (), doc=True, members=(
        row("__init__", METHOD, "lat: float, lon: float"),
        row("__eq__", METHOD, "other: Any", "bool"),
        row("__repr__", METHOD, "", "str"),
        row("__getitem__", METHOD, "key: str", "float"),
        row("from_rd", CLASS, "coords: Tuple[float, float]", "'GeoPoint'"),
        prop("rd", "Tuple[float, float]"),
        prop("latitude", "float"),
        prop("longitude", "float"),
    )),
    Cls("GeoPolyline", (), doc=True, members=(
        row("__init__", METHOD, "*points: GeoPoint"),
        row("__eq__", METHOD, "other: Any", "bool"),
        row("__repr__", METHOD, "", "str"),
        row("__iter__", METHOD, "", "Iterator['GeoPoint']"),
        prop("points", "List['GeoPoint']"),
    )),
    Cls("GeoPolygon", (), doc=True, members=(
        row("__init__", METHOD, "*points: GeoPoint"),
        row("__eq__", METHOD, "other: Any", "bool"),
        row("__repr__", METHOD, "", "str"),
        row("__iter__", METHOD, "", "Iterator['GeoPoint']"),
        prop("points", "List['GeoPoint']"),
    )),
    Cls("_Mesh", ("TransformableObject",), doc=False, init_doc=True, exported=False, members=(
        row("__init__", METHOD,
            "vertices: List[List[float]], faces: List[List[int]], material: Material = None, *, "
            "identifier: str = None"),
        row("from_obj", CLASS, "file: TextIO, material: Material = None, *, identifier: str = None", "'_Mesh'"),
        TO_TRIMESH,
    )),
    row("_parse_vertices_and_faces_from_obj", FUNCTION, "file: TextIO", "Tuple[list, list]"),
    Cls("_MeshAssembly", ("Group",), doc=False, init_doc=True, exported=False, members=(
        row("__init__", METHOD, "meshes: List[_Mesh], *, identifier: str = None"),
        row("from_obj", CLASS,
            "file: TextIO, material_library: TextIO = None, default_material: Material = None, *, "
            "identifier: str = None", "'_MeshAssembly'"),
    )),
    row("_parse_vertices_and_grouped_faces_from_obj", FUNCTION, "file: TextIO",
        "Tuple[List[List[float]], List[Tuple[List[List[int]], Optional[str]]]]"),
    row("_parse_obj_material_library", FUNCTION, "file: TextIO", "dict"),
]

CLASSES = [entry for entry in DEFINITIONS if isinstance(entry, Cls)]
FUNCTIONS = [entry for entry in DEFINITIONS if isinstance(entry, Row)]
MEMBERS = [(cls, member) for cls in CLASSES for member in cls.members if member.kind != ATTRIBUTE]
SETTERS = {(cls.name, member.name) for cls, member in MEMBERS if member.kind == SETTER}


def defined_class(entry):
    cls = getattr(geometry, entry.name, None)
    if cls is None:
        pytest.skip(f"{entry.name} not yet defined")
    return cls


def namespace_entry(cls_entry, member):
    cls = defined_class(cls_entry)
    if member.name not in vars(cls):
        pytest.fail(f"{cls_entry.name}.{member.name} is missing")
    return vars(cls)[member.name]


def actual_function(cls_entry, member):
    """The function object a row describes: the getter or setter of a
    property, the function under a static or class method, and for the
    constructor of Material the function under its deprecation decorators."""
    if cls_entry is None:
        value = getattr(geometry, member.name, None)
        if value is None:
            pytest.skip(f"{member.name} not yet defined")
        return value
    value = namespace_entry(cls_entry, member)
    if isinstance(value, property):
        return value.fset if member.kind == SETTER else value.fget
    if isinstance(value, (staticmethod, classmethod)):
        return value.__func__
    return inspect.unwrap(value)


def expected_function(cls_entry, member):
    """The row's parameter list compiled into a function whose annotations
    are kept as text, and whose defaults are evaluated as the module does."""
    first = {STATIC: "", FUNCTION: "", CLASS: "cls"}.get(member.kind, "self") if cls_entry else ""
    params = ", ".join(part for part in (first, member.params) if part)
    result = f" -> {member.result}" if member.result is not None else ""
    source = f"def {member.name}({params}){result}: pass"
    code = compile(source, "<table>", "exec", flags=__future__.annotations.compiler_flag, dont_inherit=True)
    namespace = {"Color": Color, "Point": geometry.Point, "math": math}
    exec(code, namespace)
    return namespace[member.name]


def same_value(a, b):
    """Equal and of the same type (1 is not 1.0, True is not 1)."""
    if isinstance(a, tuple) and not isinstance(a, Color) and type(a) is type(b):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and type(a) is type(b):
        return a.keys() == b.keys() and all(same_value(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b


def rows(entries):
    return [pytest.param(cls, member, id=f"{cls.name}.{member.name}:{member.kind}") for cls, member in entries]


FUNCTION_ROWS = [pytest.param(None, f, id=f.name) for f in FUNCTIONS]
ALL_ROWS = rows(MEMBERS) + FUNCTION_ROWS


def test_definitions_are_bound_in_source_order():
    assert (len(CLASSES), len(FUNCTIONS)) == (33, 38)
    names = list(vars(geometry))
    defined = names[names.index("T") + 1:]
    assert defined == [entry.name for entry in DEFINITIONS if hasattr(geometry, entry.name)]


def test_all_is_the_list_of_public_classes_in_ascii_order():
    expected = sorted(entry.name for entry in CLASSES if entry.exported)
    assert type(geometry.__all__) is list
    assert geometry.__all__ == [name for name in expected if hasattr(geometry, name)]


@pytest.mark.parametrize("entry", [pytest.param(c, id=c.name) for c in CLASSES])
def test_class_shape(entry):
    cls = defined_class(entry)
    bases = tuple(abc.ABC if name == "ABC" else getattr(geometry, name) for name in entry.bases)
    assert cls.__bases__ == (bases or (object,))
    assert type(cls) is (abc.ABCMeta if issubclass(cls, geometry.TransformableObject) else type)
    assert (cls.__name__, cls.__qualname__, cls.__module__) == (entry.name, entry.name, "quarnel.geometry")
    assert getattr(cls, "__abstractmethods__", frozenset()) == entry.abstract
    if entry.doc is not None:
        assert (cls.__doc__ is not None) == entry.doc
    if entry.init_doc is not None:
        assert (vars(cls)["__init__"].__doc__ is not None) == entry.init_doc


# What every class namespace may carry besides the entries its body makes.
CLASS_MACHINERY = {
    "__module__", "__qualname__", "__doc__", "__dict__", "__weakref__", "__hash__", "__abstractmethods__",
    "_abc_impl", "__firstlineno__", "__static_attributes__",
}


@pytest.mark.parametrize("entry", [pytest.param(c, id=c.name) for c in CLASSES])
def test_class_namespace_holds_the_members_in_source_order(entry):
    cls = defined_class(entry)
    expected = list(dict.fromkeys(member.name for member in entry.members))
    assert [name for name in vars(cls) if name not in CLASS_MACHINERY] == expected
    # The body's namespace starts with __module__ and, for a class with a
    # docstring, __doc__ (type() keeps __qualname__ out of the dict).
    prepared = ["__module__", "__doc__"] if cls.__doc__ is not None else ["__module__"]
    assert list(vars(cls))[: len(prepared)] == prepared
    # No body defines __hash__: type() sets it to None where the body defines __eq__.
    assert vars(cls).get("__hash__", 0) is (None if "__eq__" in vars(cls) else 0)


ATTRIBUTES = [(cls, member) for cls in CLASSES for member in cls.members if member.kind == ATTRIBUTE]


@pytest.mark.parametrize("cls_entry, member", rows(ATTRIBUTES))
def test_class_attributes(cls_entry, member):
    assert same_value(namespace_entry(cls_entry, member), member.value)


@pytest.mark.parametrize("cls_entry, member", ALL_ROWS)
def test_kind(cls_entry, member):
    value = actual_function(None, member) if cls_entry is None else namespace_entry(cls_entry, member)
    kinds = {
        STATIC: staticmethod, CLASS: classmethod,
        PROPERTY: property, SETTER: property, ABSTRACT_PROPERTY: property,
    }
    assert type(value) is kinds.get(member.kind, type(value)), member.kind
    if isinstance(value, property):
        has_setter = cls_entry is not None and (cls_entry.name, member.name) in SETTERS
        assert (value.fset is not None) == has_setter
        assert value.fdel is None
        assert getattr(value, "__isabstractmethod__", False) == (member.kind == ABSTRACT_PROPERTY)
        assert getattr(value.fget, "__isabstractmethod__", False) == (member.kind == ABSTRACT_PROPERTY)
        return
    function = actual_function(cls_entry, member)
    assert not isinstance(function, (property, staticmethod, classmethod, type))
    assert callable(function)
    assert inspect.isgeneratorfunction(function) == (member.kind == GENERATOR)
    assert getattr(function, "__isabstractmethod__", False) == (member.kind == ABSTRACT_METHOD)


@pytest.mark.parametrize("cls_entry, member", ALL_ROWS)
def test_names(cls_entry, member):
    function = actual_function(cls_entry, member)
    qualname = member.name if cls_entry is None else f"{cls_entry.name}.{member.name}"
    assert (function.__name__, function.__qualname__, function.__module__) == (
        member.name, qualname, "quarnel.geometry")


def described(signature):
    return [(p.name, p.kind.name, p.default) for p in signature.parameters.values()]


@pytest.mark.parametrize("cls_entry, member", ALL_ROWS)
def test_parameters(cls_entry, member):
    actual = described(inspect.signature(actual_function(cls_entry, member)))
    expected = described(inspect.signature(expected_function(cls_entry, member)))
    assert [p[:2] for p in actual] == [p[:2] for p in expected]
    mismatched = [(a, e) for a, e in zip(actual, expected) if not same_value(a[2], e[2])]
    assert mismatched == []


CODE_FLAGS = inspect.CO_VARARGS | inspect.CO_VARKEYWORDS | inspect.CO_GENERATOR


def code_shape(code, extra_flags=0):
    count = code.co_argcount + code.co_kwonlyargcount
    count += bool(code.co_flags & inspect.CO_VARARGS) + bool(code.co_flags & inspect.CO_VARKEYWORDS)
    return (code.co_name, code.co_argcount, code.co_posonlyargcount, code.co_kwonlyargcount,
            (code.co_flags | extra_flags) & CODE_FLAGS, code.co_varnames[:count])


@pytest.mark.parametrize("cls_entry, member", ALL_ROWS)
def test_code_object(cls_entry, member):
    function = actual_function(cls_entry, member)
    expected = expected_function(cls_entry, member)
    generator = inspect.CO_GENERATOR if member.kind == GENERATOR else 0
    assert code_shape(function.__code__) == code_shape(expected.__code__, generator)
    assert function.__code__.co_qualname == function.__qualname__


@pytest.mark.parametrize("cls_entry, member", ALL_ROWS)
def test_defaults(cls_entry, member):
    function = actual_function(cls_entry, member)
    expected = expected_function(cls_entry, member)
    for name in ("__defaults__", "__kwdefaults__"):
        a, e = getattr(function, name), getattr(expected, name)
        assert (a is None) == (e is None) and (a is None or same_value(a, e)), (name, a, e)


@pytest.mark.parametrize("cls_entry, member", ALL_ROWS)
def test_annotations(cls_entry, member):
    assert actual_function(cls_entry, member).__annotations__ == expected_function(cls_entry, member).__annotations__


# Members without a docstring of their own.
UNDOCUMENTED = [
    ("_GLTF", "to_gltf"),
    *(("Vector", name) for name in ("__getitem__", "__iter__", "__eq__", "__repr__", "__neg__", "__add__",
                                    "__sub__", "__mul__", "__rmul__")),
    *(("Point", name) for name in ("__getitem__", "__iter__", "__eq__", "__repr__")),
]


@pytest.mark.parametrize("class_name, name", UNDOCUMENTED, ids=[".".join(u) for u in UNDOCUMENTED])
def test_members_without_docstring(class_name, name):
    cls = defined_class(next(c for c in CLASSES if c.name == class_name))
    assert getattr(cls, name).__doc__ is None


# Object defaults: each made once when its function is defined, and handed to
# every call that omits the argument.
SHARED_DEFAULTS = [
    ("Material", "__kwdefaults__", "color", Color(221, 221, 221)),
    ("Line", "__kwdefaults__", "color", Color.black()),
    ("Arc", "__kwdefaults__", "color", Color.black()),
    ("Polyline", "__kwdefaults__", "color", Color.black()),
    ("CartesianAxes", "__defaults__", 0, None),  # Point(0, 0, 0), compared below
    ("Torus", "__defaults__", 0, 2 * math.pi),
]


def shared_default(class_name, where, key):
    cls = getattr(geometry, class_name, None)
    if cls is None:
        pytest.skip(f"{class_name} not yet defined")
    return getattr(inspect.unwrap(vars(cls)["__init__"]), where)[key]


@pytest.mark.parametrize("class_name, where, key, value", SHARED_DEFAULTS, ids=[d[0] for d in SHARED_DEFAULTS])
def test_object_defaults_are_made_once(class_name, where, key, value):
    default = shared_default(class_name, where, key)
    assert default is shared_default(class_name, where, key)
    if class_name == "CartesianAxes":
        assert type(default) is geometry.Point
        assert [type(c) for c in default] == [int, int, int] and tuple(default) == (0, 0, 0)
    else:
        assert same_value(default, value)


def made_without_the_default(class_name):
    g = geometry
    if class_name == "Material":
        return g.Material(), g.Material()
    if class_name == "Line":
        return g.Line((0, 0, 0), (1, 0, 0)), g.Line((0, 0, 0), (0, 1, 0))
    if class_name == "Arc":
        return g.Arc((0, 0, 0), (1, 0, 0), (0, 1, 0)), g.Arc((0, 0, 0), (2, 0, 0), (0, 2, 0))
    if class_name == "Polyline":
        return g.Polyline([g.Point(0, 0), g.Point(1, 0)]), g.Polyline([g.Point(0, 1), g.Point(1, 1)])


@pytest.mark.parametrize("class_name", ["Material", "Line", "Arc", "Polyline"])
def test_objects_made_without_a_colour_hold_the_shared_default(class_name):
    default = shared_default(class_name, "__kwdefaults__", "color")
    first, second = made_without_the_default(class_name)
    assert first.color is second.color is default


def test_tori_made_without_a_rotation_angle_share_the_default():
    default = shared_default("Torus", "__defaults__", 0)
    first, second = geometry.Torus(1, 5), geometry.Torus(0.5, 3)
    assert first._rotation_angle is second._rotation_angle is default
