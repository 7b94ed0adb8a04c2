"""The Python-visible shape of Line and the line functions: order, parameters, defaults and annotations."""

import inspect

import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Line

LINE_FUNCTIONS = [
    "calculate_intersection_bounded_line_with_y",
    "calculate_intersection_extended_line_with_y",
    "line_is_horizontal",
    "line_is_vertical",
    "_between_bounds",
    "x_between_bounds",
    "y_between_bounds",
    "point_is_on_bounded_line",
    "calculate_intersection_extended_line_with_x",
    "get_line_function_parameters",
    "calculate_intersection_extended_lines",
    "calculate_intersection_bounded_line_extended_line",
    "calculate_intersection_bounded_lines",
]

LINE_MEMBERS = [
    "__init__", "__getitem__", "__iter__", "__eq__", "start_point", "end_point", "length", "direction",
    "collinear", "project_point", "distance_to_point", "length_vector", "unit_vector", "geometries",
    "horizontal", "vertical", "discretize", "revolve", "get_line_function_parameters", "find_overlap",
    "_check_overlap_sign_x", "_check_overlap_sign_y", "_to_trimesh",
]

POINT_LIKE = "Union[Point, Tuple[float, float, float]]"

SIGNATURES = {
    "calculate_intersection_bounded_line_with_y": (
        "(line, y_intersection)", {"line": "Line", "y_intersection": "float", "return": "Optional[float]"}),
    "calculate_intersection_extended_line_with_y": (
        "(line, y_intersection)", {"line": "Line", "y_intersection": "float", "return": "float"}),
    "line_is_horizontal": ("(line)", {"line": "Line", "return": "bool"}),
    "_between_bounds": (
        "(x, x1, x2, inclusive=True)",
        {"x": "float", "x1": "float", "x2": "float", "inclusive": "bool", "return": "bool"}),
    "y_between_bounds": (
        "(y, y1, y2, inclusive=True)",
        {"y": "float", "y1": "float", "y2": "float", "inclusive": "bool", "return": "bool"}),
    "point_is_on_bounded_line": (
        "(point, line, inclusive=True)",
        {"point": POINT_LIKE,
         "line": "Union[Line, Tuple[Tuple[float, float, float], Tuple[float, float, float]]]",
         "inclusive": "bool", "return": "bool"}),
    "calculate_intersection_extended_line_with_x": ("(line, x)", {"line": "Line", "x": "float", "return": "Point"}),
    "calculate_intersection_extended_lines": (
        "(extended_line1, extended_line2)",
        {"extended_line1": "Line", "extended_line2": "Line", "return": "Optional[Point]"}),
    "calculate_intersection_bounded_lines": (
        "(bounded_line1, bounded_line2, inclusive=True)",
        {"bounded_line1": "Line", "bounded_line2": "Line", "inclusive": "bool", "return": "Optional[Point]"}),
    "points_are_coplanar": (
        "(points)", {"points": "Sequence[Union[Point, Tuple[float, float, float]]]", "return": "bool"}),
    "lines_in_same_plane": ("(line1, line2)", {"line1": "'Line'", "line2": "'Line'", "return": "bool"}),
    "calculate_distance_vector": (
        "(start_point, end_point)", {"start_point": "'Point'", "end_point": "'Point'", "return": "np.ndarray"}),
    "find_overlap": (
        "(region_a, region_b, inclusive=False)",
        {"region_a": "Tuple[float, float]", "region_b": "Tuple[float, float]", "inclusive": "bool",
         "return": "Union[None, Tuple[float, float]]"}),
}


def bare_signature(function):
    """The signature text without annotations: parameter kinds, names and defaults."""
    signature = inspect.signature(function)
    parameters = [parameter.replace(annotation=parameter.empty) for parameter in signature.parameters.values()]
    return str(signature.replace(parameters=parameters, return_annotation=signature.empty))


def test_line_and_its_functions_follow_point_in_source_order():
    names = list(vars(geometry))
    start = names.index("Line")
    assert names[start - 1] == "Point"
    assert names[start + 1 : start + 1 + len(LINE_FUNCTIONS)] == LINE_FUNCTIONS
    spatial = names.index("points_are_coplanar")
    assert names[spatial : spatial + 3] == ["points_are_coplanar", "lines_in_same_plane", "calculate_distance_vector"]
    assert names.index("translation_matrix") > spatial > start
    assert names.index("find_overlap") > names.index("mirror_object")


def test_line_class():
    assert Line.__bases__ == (geometry.TransformableObject,) and Line.__doc__ is None
    assert "Line" in geometry.__all__ and not any(name in geometry.__all__ for name in LINE_FUNCTIONS)
    members = [name for name in vars(Line) if name in LINE_MEMBERS]
    assert members == LINE_MEMBERS
    assert Line.__hash__ is None
    assert inspect.isgeneratorfunction(Line.__iter__)
    for name in ("start_point", "end_point", "length", "length_vector", "unit_vector", "geometries",
                 "horizontal", "vertical"):
        assert isinstance(vars(Line)[name], property) and vars(Line)[name].fset is None


@pytest.mark.parametrize(
    "member, signature, annotations",
    [
        ("__init__", "(self, start_point, end_point, *, color=Color(0, 0, 0), identifier=None)",
         {"start_point": POINT_LIKE, "end_point": POINT_LIKE, "color": "Color", "identifier": "str"}),
        ("__getitem__", "(self, index)", {"index": "int", "return": "Point"}),
        ("__eq__", "(self, other)", {"other": "object", "return": "bool"}),
        ("direction", "(self, normalize=True)", {"normalize": "bool", "return": "Vector"}),
        ("collinear", "(self, point)", {"point": POINT_LIKE, "return": "bool"}),
        ("discretize", "(self, num=2)", {"num": "int", "return": "List[Point]"}),
        ("revolve", "(self, *, material=None, identifier=None, **kwargs)",
         {"material": "Material", "identifier": "str", "kwargs": "Any", "return": "'LineRevolve'"}),
        ("find_overlap", "(self, other, inclusive=False)",
         {"other": "'Line'", "inclusive": "bool", "return": "Optional[Union[Point, 'Line']]"}),
        ("_check_overlap_sign_y", "(self, overlap)",
         {"overlap": "Tuple[float, float]", "return": "Tuple[float, float]"}),
        ("_to_trimesh", "(self)", {"return": "trimesh.parent.Geometry3D"}),
    ],
)
def test_line_member_signatures(member, signature, annotations):
    function = vars(Line)[member]
    assert bare_signature(function) == signature
    assert function.__annotations__ == annotations
    assert function.__qualname__ == f"Line.{member}" and function.__module__ == "quarnel.geometry"


def test_property_annotations():
    assert vars(Line)["geometries"].fget.__annotations__ == {"return": "Tuple[Point, Point]"}
    assert vars(Line)["length_vector"].fget.__annotations__ == {"return": "np.ndarray"}


def test_constructor_defaults():
    init = Line.__init__
    assert init.__defaults__ is None and set(init.__kwdefaults__) == {"color", "identifier"}
    assert init.__kwdefaults__["identifier"] is None


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_function_signatures(name):
    signature, annotations = SIGNATURES[name]
    function = getattr(geometry, name)
    assert bare_signature(function) == signature
    assert function.__annotations__ == annotations
    assert function.__qualname__ == name and function.__module__ == "quarnel.geometry"


@pytest.mark.parametrize(
    "name, beginning",
    [
        ("get_line_function_parameters", "Returns the line function parameters (a, b) of a line (y = ax + b)."),
        ("line_is_horizontal", "Returns True if line is horizontal."),
        ("calculate_intersection_extended_line_with_y",
         "Calculates the intersection x value of a line at a given y value."),
        ("calculate_intersection_extended_lines",
         "Calculate intersection between two lines defined by start/end points. The lines are assumed to extend "
         "infinitely:\n    bounds are not taken account. Returns None if lines are parallel (i.e. no intersection "
         "exists)."),
        ("x_between_bounds", "Method checks whether the x value is between the bounds x1 and x2."),
        ("point_is_on_bounded_line", "Check whether a given Point object is within the ends of a Line."),
        ("calculate_intersection_bounded_lines",
         "Calculate intersection between two lines with fixed endpoints (2D only, Z-coordinate is ignored!)."),
        ("points_are_coplanar", "Determine whether all given points are coplanar (are on a two-dimensional plane)."),
        ("calculate_distance_vector",
         "Calculates the distance between start and end point in the direction start -> end."),
    ],
)
def test_docstrings(name, beginning):
    assert getattr(geometry, name).__doc__.strip().startswith(beginning)


def test_between_bounds_has_no_docstring():
    assert geometry._between_bounds.__doc__ is None
    assert Line.get_line_function_parameters.__doc__.startswith("Get parameters for y=ax+b definition of a line.")


def test_argument_errors():
    with pytest.raises(TypeError, match=r"^_between_bounds\(\) takes at least 3 positional arguments \(2 given\)$"):
        geometry._between_bounds(1, 2)
    with pytest.raises(TypeError, match="unexpected keyword argument 'tolerance'"):
        geometry.find_overlap((1, 2), (2, 3), tolerance=1)
    with pytest.raises(TypeError, match="multiple values for keyword argument 'line'"):
        geometry.line_is_vertical(Line((0, 0), (1, 1)), line=None)
