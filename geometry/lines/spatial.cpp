// The functions on points and lines in space: coplanarity by the rank of a
// matrix, and the distance vector between two points.
#include "lines.hpp"

namespace quarnel::geometry {

namespace {

using lines::attribute;

const Name linalg{"linalg"}, matrix_rank{"matrix_rank"};

// PySequence_Tuple takes any iterable, so a Point and a plain tuple yield the same kind of row;
// the new reference it returns is owned by the Object.
Object as_tuple(Handle point) { return rt::steal(PySequence_Tuple(point.ptr())); }

constexpr rt::Signature points_are_coplanar_signature{
    positional("points", "Sequence[Union[Point, Tuple[float, float, float]]]")};
// Moves the last point to the origin by subtracting it from the others; the points then share a
// plane exactly when the remaining rows span at most two dimensions. For (0, 3, 1), (0, 5, 1), (2,
// 3, 4), (2, 5, 4) the rows are (-2, -2, -3), (-2, 0, -3), (0, -2, 0); the first is the sum of the
// other two, so the rank is 2 and the answer True.
Object points_are_coplanar(const Arguments<points_are_coplanar_signature>& f) {
    Handle points = f["points"];
    Py_ssize_t count = PyObject_Length(points.ptr());
    // A negative length means a Python exception is already set; it has to be passed on before the
    // next test, which would report it as too few points.
    if (count < 0) rt::throw_current();
    if (count < 3) rt::raise(PyExc_ValueError, "Need at least 3 points");
    if (count == 3) return rt::boolean(true);  // three points always lie in a plane
    // np.array([tuple(p) for p in points[:-1]]) - tuple(points[-1])
    Object minus_one = rt::steal(PyLong_FromLong(-1));
    // The end index -1 counts from the back, as in points[:-1], so the argument must support
    // slicing as well as len().
    Object all_but_last = rt::steal(PySequence_GetSlice(points.ptr(), 0, -1));
    List rows;
    rt::for_each(all_but_last, [&](Handle point) { rows.append(as_tuple(point)); });
    Object np = f.global(names::np);
    Object array = rt::call(rt::getattr(np, names::array), rows);
    Object last = as_tuple(rt::get_item(points, minus_one));
    Object matrix = rt::binary(PyNumber_Subtract, array, last);
    // matrix_rank works from singular values with a tolerance relative to the largest, so slight
    // rounding in the coordinates does not by itself add a dimension.
    Object rank = rt::call(rt::getattr(rt::getattr(np, linalg), matrix_rank), matrix);
    Object two = rt::steal(PyLong_FromLong(2));
    // Ranks 0 and 1 pass too: coincident or collinear points lie in a plane.
    return lines::comparison(rank, two, Py_LE);
}

constexpr rt::Signature lines_in_same_plane_signature{positional("line1", "'Line'"),
                                                      positional("line2", "'Line'")};
// Collects the four end points, one more than the count answered without a rank test. Parallel and
// crossing lines give True, skew lines False.
Object lines_in_same_plane(const Arguments<lines_in_same_plane_signature>& f) {
    List points;
    for (Handle line : {f["line1"], f["line2"]}) {
        points.append(attribute(line, names::start_point));
        points.append(attribute(line, names::end_point));
    }
    // Looked up as a module global at call time, so a replacement set from Python takes effect
    // here.
    return rt::call(f.global(names::points_are_coplanar), points);
}

constexpr rt::Signature calculate_distance_vector_signature{positional("start_point", "'Point'"),
                                                            positional("end_point", "'Point'")};
// From (1, 2, 3) to (4, 6, 3) the result is the array (3, 4, 0); swapping the arguments flips its
// sign.
Object calculate_distance_vector(const Arguments<calculate_distance_vector_signature>& f) {
    Object array = rt::getattr(f.global(names::np), names::array);
    Object end = rt::call(array, as_tuple(f["end_point"]));
    Object start = rt::call(array, as_tuple(f["start_point"]));
    return rt::binary(PyNumber_Subtract, end, start);
}

}  // namespace

// A namespace-scope const has internal linkage by default; extern makes the definition visible to
// other sources.
extern const rt::FunctionDefinition points_are_coplanar_function =
    rt::function_definition<points_are_coplanar>(
        {.name = "points_are_coplanar", .return_annotation = "bool", .doc = R"(
    Determine whether all given points are coplanar (are on a two-dimensional plane).

    :param points: points to be evaluated (min. 3).

    Example::

        >>> points_are_coplanar([(0, 3, 1), (0, 5, 1), (2, 3, 4), (2, 5, 4)])
        True
    )"});

extern const rt::FunctionDefinition lines_in_same_plane_function =
    rt::function_definition<lines_in_same_plane>(
        {.name = "lines_in_same_plane", .return_annotation = "bool", .doc = R"(
    Method to determine whether two Line objects are located in a shared plane and hence are coplanar.

    :param line1: The first line.
    :param line2: The second line.
    )"});

extern const rt::FunctionDefinition calculate_distance_vector_function =
    rt::function_definition<calculate_distance_vector>(
        {.name = "calculate_distance_vector", .return_annotation = "np.ndarray", .doc = R"(
    Calculates the distance between start and end point in the direction start -> end.

    :param start_point: The start point.
    :param end_point: The end point.
    )"});

}  // namespace quarnel::geometry
