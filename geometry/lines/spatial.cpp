// The functions on points and lines in space: coplanarity by the rank of a
// matrix, and the distance vector between two points.
#include "lines.hpp"

namespace quarnel::geometry {

namespace {

using lines::attribute;

const Name linalg{"linalg"}, matrix_rank{"matrix_rank"};

py::object as_tuple(py::handle point) { return rt::steal(PySequence_Tuple(point.ptr())); }

constexpr rt::Signature points_are_coplanar_signature{
    positional("points", "Sequence[Union[Point, Tuple[float, float, float]]]")};
py::object points_are_coplanar(const Arguments<points_are_coplanar_signature>& f) {
    py::handle points = f["points"];
    Py_ssize_t count = PyObject_Length(points.ptr());
    if (count < 0) rt::throw_current();
    if (count < 3) rt::raise(PyExc_ValueError, "Need at least 3 points");
    if (count == 3) return py::bool_(true);  // three points always lie in a plane
    // np.array([tuple(p) for p in points[:-1]]) - tuple(points[-1])
    py::object minus_one = rt::steal(PyLong_FromLong(-1));
    py::object all_but_last = rt::steal(PySequence_GetSlice(points.ptr(), 0, -1));
    py::list rows;
    py::object iterator = rt::steal(PyObject_GetIter(all_but_last.ptr()));
    while (PyObject* next = PyIter_Next(iterator.ptr())) {
        rows.append(as_tuple(py::reinterpret_steal<py::object>(next)));
    }
    if (PyErr_Occurred()) rt::throw_current();
    py::object np = f.global(names::np);
    py::object array = rt::call(rt::getattr(np, names::array), rows);
    py::object last = as_tuple(rt::get_item(points, minus_one));
    py::object matrix = rt::binary(PyNumber_Subtract, array, last);
    py::object rank = rt::call(rt::getattr(rt::getattr(np, linalg), matrix_rank), matrix);
    py::object two = rt::steal(PyLong_FromLong(2));
    return lines::comparison(rank, two, Py_LE);
}

constexpr rt::Signature lines_in_same_plane_signature{positional("line1", "'Line'"),
                                                      positional("line2", "'Line'")};
py::object lines_in_same_plane(const Arguments<lines_in_same_plane_signature>& f) {
    py::list points;
    for (py::handle line : {f["line1"], f["line2"]}) {
        points.append(attribute(line, names::start_point));
        points.append(attribute(line, names::end_point));
    }
    return rt::call(f.global(names::points_are_coplanar), points);
}

constexpr rt::Signature calculate_distance_vector_signature{positional("start_point", "'Point'"),
                                                            positional("end_point", "'Point'")};
py::object calculate_distance_vector(const Arguments<calculate_distance_vector_signature>& f) {
    py::object array = rt::getattr(f.global(names::np), names::array);
    py::object end = rt::call(array, as_tuple(f["end_point"]));
    py::object start = rt::call(array, as_tuple(f["start_point"]));
    return rt::binary(PyNumber_Subtract, end, start);
}

}  // namespace

extern const rt::FunctionSpec points_are_coplanar_function = rt::function_spec<points_are_coplanar>(
    {.name = "points_are_coplanar", .return_annotation = "bool", .doc = R"(
    Determine whether all given points are coplanar (are on a two-dimensional plane).

    :param points: points to be evaluated (min. 3).

    Example::

        >>> points_are_coplanar([(0, 3, 1), (0, 5, 1), (2, 3, 4), (2, 5, 4)])
        True
    )"});

extern const rt::FunctionSpec lines_in_same_plane_function = rt::function_spec<lines_in_same_plane>(
    {.name = "lines_in_same_plane", .return_annotation = "bool", .doc = R"(
    Method to determine whether two Line objects are located in a shared plane and hence are coplanar.

    :param line1: The first line.
    :param line2: The second line.
    )"});

extern const rt::FunctionSpec calculate_distance_vector_function =
    rt::function_spec<calculate_distance_vector>(
        {.name = "calculate_distance_vector", .return_annotation = "np.ndarray", .doc = R"(
    Calculates the distance between start and end point in the direction start -> end.

    :param start_point: The start point.
    :param end_point: The end point.
    )"});

}  // namespace quarnel::geometry
