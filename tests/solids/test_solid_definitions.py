"""The Python-visible shape of the solid-body classes and functions."""

import abc
import inspect

import pytest

import quarnel.geometry as geometry

P3 = "'Union[Point, Tuple[float, float, float]]'"

CLASSES = {
    "Revolve": (("TransformableObject", "ABC"), True, [
        ("__init__", "function"), ("surface_area", "property"), ("inner_volume", "property"),
        ("thickness", "property"), ("mass", "property"), ("_trimesh_linestring", "property"),
        ("_to_trimesh", "function")]),
    "LineRevolve": (("Revolve",), True, [
        ("__init__", "function"), ("line", "property"), ("uuid", "property"), ("height", "property"),
        ("surface_area", "property"), ("inner_volume", "property"), ("geometries", "property"),
        ("_trimesh_linestring", "property")]),
    "Arc": (("TransformableObject",), False, [
        ("__init__", "function"), ("radius", "property"), ("centre_point", "property"),
        ("start_point", "property"), ("end_point", "property"), ("n_segments", "property"),
        ("theta1_theta2", "property"), ("theta1", "property"), ("theta2", "property"),
        ("short_arc", "property"), ("geometries", "property"), ("angle", "property"), ("length", "property"),
        ("discretize", "function"), ("revolve", "function"), ("_to_trimesh", "function")]),
    "ArcRevolve": (("Revolve",), True, [
        ("__init__", "function"), ("arc", "property"), ("uuid", "property"), ("surface_area", "property"),
        ("inner_volume", "property"), ("height", "property"), ("geometries", "property"),
        ("_trimesh_linestring", "property")]),
    "CartesianAxes": (("Group",), False, [("__init__", "function")]),
    "Extrusion": (("Group",), False, [
        ("__init__", "function"), ("children", "property"), ("profile", "property"), ("material", "property"),
        ("line", "property"), ("length", "property"), ("uuid", "property"), ("geometries", "property"),
        ("transformation", "property"), ("_generate_transformation_matrix", "function"),
        ("_create_visualisation_elements", "function"), ("_to_trimesh", "function")]),
    "ArcExtrusion": (("Group",), False, [
        ("__init__", "function"), ("children", "property"), ("_construct_segments", "function"),
        ("_to_trimesh", "function")]),
    "CircularExtrusion": (("TransformableObject",), False, [
        ("__init__", "function"), ("line", "property"), ("length", "property"), ("diameter", "property"),
        ("radius", "property"), ("shell_thickness", "property"), ("cross_sectional_area", "property"),
        ("_generate_transformation_matrix", "function"), ("_to_trimesh", "function")]),
    "RectangularExtrusion": (("Extrusion",), False, [
        ("__init__", "function"), ("width", "property"), ("height", "property"),
        ("cross_sectional_area", "property"), ("inner_volume", "property")]),
    "SquareBeam": (("RectangularExtrusion",), True, [("__init__", "function")]),
    "Cone": (("TransformableObject",), True, [
        ("__init__", "function"), ("from_line", "classmethod"), ("_create_cone", "function"),
        ("_to_trimesh", "function")]),
    "Sphere": (("TransformableObject",), True, [
        ("__init__", "function"), ("diameter", "function"), ("circumference", "function"),
        ("surface_area", "function"), ("volume", "function"), ("_to_trimesh", "function")]),
    "Torus": (("Group",), False, [
        ("__init__", "function"), ("_construct_torus", "function"), ("children", "property"),
        ("inner_volume", "property"), ("material", "property"), ("_to_trimesh", "function")]),
}

SIGNATURES = {
    "Revolve.__init__": "(self, *args: 'Any', rotation_angle: 'float' = None, material: 'Material' = None, "
                        "identifier: 'str' = None, **kwargs: 'Any')",
    "Revolve.surface_area": "(self) -> 'float'",
    "Revolve.inner_volume": "(self) -> 'float'",
    "Revolve.thickness": "(self) -> 'float'",
    "Revolve.thickness.setter": "(self, thickness: 'float') -> 'None'",
    "Revolve.mass": "(self) -> 'float'",
    "Revolve._trimesh_linestring": "(self) -> 'Sequence[Tuple[float, float]]'",
    "Revolve._to_trimesh": "(self) -> 'trimesh.parent.Geometry3D'",
    "LineRevolve.__init__": "(self, line: 'Line', *args: 'Any', material: 'Material' = None, "
                            "identifier: 'str' = None, **kwargs: 'Any')",
    "LineRevolve.line": "(self) -> 'Line'",
    "LineRevolve.uuid": "(self) -> \"'uuid.UUID'\"",
    "LineRevolve.height": "(self) -> 'float'",
    "LineRevolve.surface_area": "(self) -> 'float'",
    "LineRevolve.inner_volume": "(self) -> 'float'",
    "LineRevolve.geometries": "(self) -> 'Tuple[Line, ...]'",
    "LineRevolve._trimesh_linestring": "(self) -> 'List[Tuple[float, float]]'",
    "Arc.__init__": f"(self, centre_point: {P3}, start_point: {P3}, end_point: {P3}, short_arc: 'bool' = True, *, "
                    "n_segments: 'int' = 30, color: 'Color' = Color(0, 0, 0), identifier: 'str' = None)",
    "Arc.radius": "(self) -> 'float'",
    "Arc.centre_point": "(self) -> 'Point'",
    "Arc.start_point": "(self) -> 'Point'",
    "Arc.end_point": "(self) -> 'Point'",
    "Arc.n_segments": "(self) -> 'int'",
    "Arc.theta1_theta2": "(self) -> 'Tuple[float, float]'",
    "Arc.theta1": "(self) -> 'float'",
    "Arc.theta2": "(self) -> 'float'",
    "Arc.short_arc": "(self) -> 'bool'",
    "Arc.geometries": "(self) -> 'Tuple[Point, Point, Point]'",
    "Arc.angle": "(self) -> 'float'",
    "Arc.length": "(self) -> 'float'",
    "Arc.discretize": "(self, num: 'int' = 2) -> 'List[Point]'",
    "Arc.revolve": "(self, *, rotation_angle: 'float' = None, material: 'Material' = None, identifier: 'str' = None, "
                   "**kwargs: 'Any') -> \"'ArcRevolve'\"",
    "Arc._to_trimesh": "(self) -> 'trimesh.parent.Geometry3D'",
    "ArcRevolve.__init__": "(self, arc: 'Arc', *args: 'Any', rotation_angle: 'float' = None, "
                           "material: 'Material' = None, identifier: 'str' = None, **kwargs: 'Any')",
    "ArcRevolve.arc": "(self) -> 'Arc'",
    "ArcRevolve.uuid": "(self) -> 'str'",
    "ArcRevolve.surface_area": "(self) -> 'float'",
    "ArcRevolve.inner_volume": "(self) -> 'float'",
    "ArcRevolve.height": "(self) -> 'float'",
    "ArcRevolve.geometries": "(self) -> 'Tuple[Arc, ...]'",
    "ArcRevolve._trimesh_linestring": "(self) -> 'List[Tuple[float, float]]'",
    "CartesianAxes.__init__": "(self, origin: 'Point' = Point(0, 0, 0), axis_length: 'float' = 1, "
                              "axis_diameter: 'float' = 0.05)",
    "Extrusion.__init__": "(self, profile: 'List[Point]', line: 'Line', profile_rotation: 'float' = 0, *, "
                          "material: 'Material' = None, identifier: 'str' = None)",
    "Extrusion.children": "(self) -> 'None'",
    "Extrusion.profile": "(self) -> 'List[Point]'",
    "Extrusion.material": "(self) -> 'Material'",
    "Extrusion.material.setter": "(self, material: 'Material') -> 'None'",
    "Extrusion.line": "(self) -> 'Line'",
    "Extrusion.length": "(self) -> 'float'",
    "Extrusion.uuid": "(self) -> 'str'",
    "Extrusion.geometries": "(self) -> 'Line'",
    "Extrusion.transformation": "(self) -> 'np.ndarray'",
    "Extrusion._generate_transformation_matrix": "(self) -> 'np.ndarray'",
    "Extrusion._create_visualisation_elements": "(self) -> \"Tuple['Polygon', 'TriangleAssembly', 'Polygon']\"",
    "Extrusion._to_trimesh": "(self) -> 'trimesh.parent.Geometry3D'",
    "ArcExtrusion.__init__": "(self, profile: 'List[Point]', arc: 'Arc', profile_rotation: 'float' = 0, "
                             "n_segments: 'int' = 50, *, material: 'Material' = None, identifier: 'str' = None)",
    "ArcExtrusion.children": "(self) -> 'None'",
    "ArcExtrusion._construct_segments": "(self, n_segments: 'int', material: 'Material' = None) -> 'list'",
    "ArcExtrusion._to_trimesh": "(self) -> 'trimesh.parent.Geometry3D'",
    "CircularExtrusion.__init__": "(self, diameter: 'float', line: 'Line', *, shell_thickness: 'float' = None, "
                                  "material: 'Material' = None, identifier: 'str' = None)",
    "CircularExtrusion.line": "(self) -> 'Line'",
    "CircularExtrusion.length": "(self) -> 'float'",
    "CircularExtrusion.diameter": "(self) -> 'float'",
    "CircularExtrusion.radius": "(self) -> 'float'",
    "CircularExtrusion.shell_thickness": "(self) -> 'Optional[float]'",
    "CircularExtrusion.cross_sectional_area": "(self) -> 'float'",
    "CircularExtrusion._generate_transformation_matrix": "(self) -> 'None'",
    "CircularExtrusion._to_trimesh": "(self) -> 'trimesh.parent.Geometry3D'",
    "RectangularExtrusion.__init__": "(self, width: 'float', height: 'float', line: 'Line', "
                                     "profile_rotation: 'float' = 0, *, material: 'Material' = None, "
                                     "identifier: 'str' = None)",
    "RectangularExtrusion.width": "(self) -> 'float'",
    "RectangularExtrusion.height": "(self) -> 'float'",
    "RectangularExtrusion.cross_sectional_area": "(self) -> 'float'",
    "RectangularExtrusion.inner_volume": "(self) -> 'float'",
    "SquareBeam.__init__": "(self, length_x: 'float', length_y: 'float', length_z: 'float', *, "
                           "material: 'Material' = None, identifier: 'str' = None)",
    "Cone.__init__": "(self, diameter: 'float', height: 'float', *, origin: 'Point' = None, "
                     "orientation: 'Vector' = None, material: 'Material' = None, identifier: 'str' = None)",
    "Cone.from_line": "(cls, diameter: 'float', line: 'Line', *, material: 'Material' = None, "
                      "identifier: 'str' = None) -> \"'Cone'\"",
    "Cone._create_cone": "(self) -> 'List[LineRevolve]'",
    "Cone._to_trimesh": "(self) -> 'trimesh.parent.Geometry3D'",
    "Sphere.__init__": "(self, centre_point: 'Point', radius: 'float', width_segments: 'float' = 30, "
                       "height_segments: 'float' = 30, material: 'Material' = None, *, identifier: 'str' = None)",
    "Sphere.diameter": "(self) -> 'float'",
    "Sphere.circumference": "(self) -> 'float'",
    "Sphere.surface_area": "(self) -> 'float'",
    "Sphere.volume": "(self) -> 'float'",
    "Sphere._to_trimesh": "(self) -> 'trimesh.parent.Geometry3D'",
    "Torus.__init__": "(self, radius_cross_section: 'float', radius_rotation_axis: 'float', "
                      "rotation_angle: 'float' = 6.283185307179586, *, material: 'Material' = None, "
                      "identifier: 'str' = None)",
    "Torus._construct_torus": "(self) -> 'List[ArcRevolve]'",
    "Torus.children": "(self) -> 'None'",
    "Torus.inner_volume": "(self) -> 'float'",
    "Torus.material": "(self) -> 'Material'",
    "Torus.material.setter": "(self, value: 'Material') -> 'None'",
    "Torus._to_trimesh": "(self) -> 'trimesh.parent.Geometry3D'",
    "convert_points_for_lathe": "(points: 'Sequence[Point]') -> 'List[dict]'",
    "volume_cone": "(r: 'float', h: 'float') -> 'float'",
    "surface_cone_without_base": "(r: 'float', h: 'float') -> 'float'",
    "surface_area_dome": "(theta1: 'float', theta2: 'float', r: 'float', R: 'float') -> 'float'",
}

PRIVATE_DOC = {"Extrusion": ["children", "uuid", "geometries", "transformation"], "ArcExtrusion": ["children"],
               "Torus": ["children"], "Arc": ["geometries"], "LineRevolve": ["geometries"],
               "ArcRevolve": ["geometries"]}


def kind(value):
    if isinstance(value, property):
        return "property"
    if isinstance(value, classmethod):
        return "classmethod"
    if isinstance(value, staticmethod):
        return "staticmethod"
    return "function"


@pytest.mark.parametrize("name", CLASSES)
def test_class_shape(name):
    present(name)
    bases, documented, members = CLASSES[name]
    cls = getattr(geometry, name)
    assert tuple(base.__name__ for base in cls.__bases__) == bases
    assert type(cls) is abc.ABCMeta and cls.__module__ == "quarnel.geometry" and cls.__qualname__ == name
    assert (cls.__doc__ is not None) == documented
    assert name in geometry.__all__
    entries = [(key, kind(value)) for key, value in vars(cls).items()
               if key not in ("__module__", "__qualname__", "__doc__", "__dict__", "__weakref__", "__abstractmethods__",
                              "_abc_impl", "__firstlineno__", "__static_attributes__", "__classcell__")]
    assert entries == members


def present(name):
    if not hasattr(geometry, name):
        pytest.skip(f"{name} is not in the module yet")


def member(qualname):
    parts = qualname.split(".")
    if len(parts) == 1:
        return getattr(geometry, parts[0])
    value = vars(getattr(geometry, parts[0]))[parts[1]]
    if isinstance(value, property):
        return value.fset if parts[2:] == ["setter"] else value.fget
    if isinstance(value, classmethod):
        return value.__func__
    return value


@pytest.mark.parametrize("qualname", SIGNATURES)
def test_signature(qualname):
    present(qualname.split(".")[0])
    function = member(qualname)
    expected = SIGNATURES[qualname].replace("Point(0, 0, 0)", repr(geometry.Point(0, 0, 0)))
    assert str(inspect.signature(function)) == expected
    assert function.__module__ == "quarnel.geometry"
    assert function.__qualname__ == ".".join(qualname.split(".")[:2])
    assert all(isinstance(text, str) for text in function.__annotations__.values())


def test_shared_default_objects():
    present("CartesianAxes")
    present("Torus")
    assert geometry.Arc.__init__.__kwdefaults__["color"] is geometry.Arc.__init__.__kwdefaults__["color"]
    origin = geometry.CartesianAxes.__init__.__defaults__[0]
    assert type(origin) is geometry.Point and origin is geometry.CartesianAxes.__init__.__defaults__[0]
    assert geometry.Torus.__init__.__defaults__[0] == 2 * geometry.math.pi


def test_private_and_documented_members():
    for name in ("RectangularExtrusion", "ArcExtrusion", "Torus", "CartesianAxes", "CircularExtrusion"):
        present(name)
    for name, members in PRIVATE_DOC.items():
        for attribute in members:
            assert vars(getattr(geometry, name))[attribute].__doc__ == ":meta private:", (name, attribute)
    rect = vars(geometry.RectangularExtrusion)
    assert [rect[key].__doc__ for key in ("width", "height", "cross_sectional_area", "inner_volume")] == [
        "Width of the extrusion.", "Height of the extrusion.",
        "Returns the area of the cross-section (width x height).", "Returns the inner volume of the extruded object."]
    assert vars(geometry.ArcExtrusion)["_construct_segments"].__doc__ == "Returns a list of n extrusions along the arc."
    assert geometry.Revolve.__doc__ == " Abstract base class of a revolved object."
    assert geometry.RectangularExtrusion.__init__.__doc__ is None
    for name in ("Arc", "CartesianAxes", "Extrusion", "ArcExtrusion", "CircularExtrusion", "Torus"):
        assert getattr(geometry, name).__init__.__doc__


def test_functions_stay_out_of_all():
    for name in ("convert_points_for_lathe", "volume_cone", "surface_cone_without_base", "surface_area_dome"):
        assert name not in geometry.__all__ and callable(getattr(geometry, name))


SOURCE_ORDER = [
    "Vector", "_GLTF", "Material", "TransformableObject", "Group", "Point", "Line",
    "calculate_intersection_bounded_line_with_y", "calculate_intersection_extended_line_with_y", "line_is_horizontal",
    "line_is_vertical", "_between_bounds", "x_between_bounds", "y_between_bounds", "point_is_on_bounded_line",
    "calculate_intersection_extended_line_with_x", "get_line_function_parameters",
    "calculate_intersection_extended_lines", "calculate_intersection_bounded_line_extended_line",
    "calculate_intersection_bounded_lines",
    "Revolve", "LineRevolve", "Arc", "ArcRevolve", "Triangle", "CartesianAxes", "RDWGSConverter",
    "spherical_to_cartesian", "cartesian_to_spherical", "cylindrical_to_cartesian", "cartesian_to_cylindrical",
    "Extrusion", "ArcExtrusion", "CircularExtrusion", "RectangularExtrusion", "SquareBeam",
    "points_are_coplanar", "lines_in_same_plane", "calculate_distance_vector", "convert_points_for_lathe",
    "translation_matrix", "scaling_matrix", "rotation_matrix", "reflection_matrix", "unit_vector", "mirror_object",
    "volume_cone", "surface_cone_without_base", "surface_area_dome", "circumference_is_clockwise", "add_point",
    "get_vertices_faces", "find_overlap",
    "Pattern", "LinearPattern", "BidirectionalPattern", "Polygon", "Polyline", "Cone", "Sphere", "Torus",
    "TriangleAssembly", "_current_next", "GeoPoint", "GeoPolyline", "GeoPolygon", "_Mesh",
    "_parse_vertices_and_faces_from_obj", "_MeshAssembly", "_parse_vertices_and_grouped_faces_from_obj",
    "_parse_obj_material_library",
]


def test_module_defines_everything_in_source_order():
    defined = [name for name, value in vars(geometry).items()
               if callable(value) and getattr(value, "__module__", None) == "quarnel.geometry"]
    assert defined == SOURCE_ORDER
    classes = [getattr(geometry, name) for name in SOURCE_ORDER if isinstance(getattr(geometry, name), type)]
    assert len(classes) == 33 and len(SOURCE_ORDER) - len(classes) == 38
    assert geometry.__all__ == sorted(cls.__name__ for cls in classes if not cls.__name__.startswith("_"))
    for cls in classes:
        expected = abc.ABCMeta if issubclass(cls, geometry.TransformableObject) else type
        assert type(cls) is expected, cls
