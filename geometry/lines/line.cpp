// Line: the straight segment between two points, a scene object. It keeps the
// two points as given (local coordinates) and applies its matrix at every
// read of an end point, so nothing derived from the matrix is ever cached.
#include <cmath>

#include "fast_paths.hpp"
#include "lines.hpp"

namespace quarnel::geometry {

namespace lines {

// Calls callable(*iterable) with the errors Python itself gives for a star argument. An exact
// tuple is passed on without a copy; a tuple subclass takes the general way, since it may define
// its own iteration.
Object star_call(Handle callable, Handle iterable) {
    if (PyTuple_CheckExact(iterable.ptr()))
        return rt::steal(PyObject_Call(callable.ptr(), iterable.ptr(), nullptr));
    // This runs the iterable's own Python code, so it can fail with whatever exception that code
    // raises, not just with a TypeError about the type.
    PyObject* arguments = PySequence_Tuple(iterable.ptr());  // strong or null
    if (arguments == nullptr) {
        PyTypeObject* type = Py_TYPE(iterable.ptr());
        // The message is rewritten only when the object cannot be iterated at all, having neither
        // tp_iter nor the sequence protocol. A TypeError raised inside a working __iter__ or
        // __next__ fails this test and reaches the caller unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && type->tp_iter == nullptr &&
            !PySequence_Check(iterable.ptr())) {
            // The pending error has to go before the attribute reads below, because Python code
            // must not be run with an exception already set.
            PyErr_Clear();
            Object qualname = rt::getattr(callable, names::qualname);
            Object module = rt::getattr(callable, names::module);
            Object type_name = rt::steal(PyType_GetName(type));
            // With a callable `Vector` from module `m` and the integer 5 this reads "m.Vector()
            // argument after * must be an iterable, not int". %U needs str objects, hence the
            // names are fetched as objects.
            rt::raise(PyExc_TypeError, "%U.%U() argument after * must be an iterable, not %U", module.ptr(),
                      qualname.ptr(), type_name.ptr());
        }
        rt::throw_current();
    }
    // The owner keeps the new tuple alive during the call through the raw pointer and releases it
    // on return, also when the call fails.
    Object owned = rt::adopt(arguments);
    return rt::steal(PyObject_Call(callable.ptr(), arguments, nullptr));
}

}  // namespace lines

namespace {

using lines::attribute;
using lines::compare;
using lines::comparison;

const Name load_path{"load_path"}, colors{"colors"};
const Name check_overlap_sign_x{"_check_overlap_sign_x"}, check_overlap_sign_y{"_check_overlap_sign_y"};

// Both ends may be given as points or as plain coordinate tuples; color and identifier are
// accepted by keyword only, so a third positional argument is an error.
constexpr rt::Signature line_init_signature{
    self_parameter(), positional("start_point", "Union[Point, Tuple[float, float, float]]"),
    positional("end_point", "Union[Point, Tuple[float, float, float]]"),
    keyword_only("color", "Color", defaults::expression(black_color)),
    keyword_only("identifier", "str", defaults::none())};
// Runs the base initialiser first, then turns both ends into points, checks them and stores them.
// The arguments are handled in the order start, end, so with two bad points the error is the one
// for the start point.
Object line_init(const Arguments<line_init_signature>& f) {
    Handle self = f.self();
    rt::call_with_keywords(rt::getattr(f.super(self), names::init), {},
                           {{&names::identifier_keyword, f["identifier"]}});
    // copied_point is tried first and may decline by giving no value; to_point then handles
    // whatever it declined.
    auto point_of = [&f](Handle value) {
        std::optional<Object> copy = lines::copied_point(f, value);
        return copy ? std::move(*copy) : lines::to_point(f, value);
    };
    Object start = point_of(f["start_point"]);
    Object end = point_of(f["end_point"]);
    // This check comes before the ends are stored, so a refused pair leaves neither of them on the
    // object. direction() needs two distinct ends to have something to normalise, and
    // overlap_result relies on exactly this ValueError to tell a point from a line.
    if (compare(start, end, Py_EQ)) rt::raise(PyExc_ValueError, "Start and end point may not coincide");
    rt::setattr(self, names::orig_start_point, start);
    rt::setattr(self, names::orig_end_point, end);
    rt::setattr(self, names::color, f["color"]);
    return rt::none();
}

// Point(*(self._transformation @ (*point, 1))[:3]): the product's elements are
// numpy float64 scalars; the fourth is dropped, not divided by. A translation
// is applied on doubles, which gives numpy's product exactly.
Object transformed(const Frame& f, Handle self, const Name& stored) {
    // Takes the name of the stored end, so start_point and end_point share one implementation. The
    // matrix is read from the object on each call, which is why a changed matrix shows at the next
    // read.
    Object point = rt::getattr(self, stored);
    Object matrix = rt::getattr(self, names::transformation);
    // An empty result means the shortcut does not apply, and the full matrix product below is used
    // instead.
    if (auto moved = lines::translated_point(f, point, matrix)) return *moved;
    // A new list is made so that the appended 1 does not touch the stored point.
    Object coordinates = rt::steal(PySequence_List(point.ptr()));
    // The fourth coordinate 1 lets the matrix's last column act as an offset. With the identity
    // rotation and the offset (2, 0, 0), point (1, 1, 0) gives x = 1*1 + 0*1 + 0*0 + 2*1 = 3, so
    // the result is (3, 1, 0).
    Object one = rt::steal(PyLong_FromLong(1));
    rt::check(PyList_Append(coordinates.ptr(), one.ptr()));
    Object homogeneous = rt::steal(PyList_AsTuple(coordinates.ptr()));
    Object product = rt::binary(PyNumber_MatrixMultiply, matrix, homogeneous);
    Object x = rt::get_item(product, 0), y = rt::get_item(product, 1), z = rt::get_item(product, 2);
    return rt::call(f.global(names::Point), x, y, z);
}

constexpr rt::Signature line_getitem_signature{self_parameter(), positional("index", "int")};
// Only 0 and 1 are valid: line[0] is the start and line[1] the end, both transformed. Negative
// indices do not count from the back, so line[-1] raises IndexError, and a slice raises TypeError.
// A bool is an int in Python, so line[True] gives the end point.
Object line_getitem(const Arguments<line_getitem_signature>& f) {
    Handle index = f["index"];
    if (!PyLong_Check(index.ptr())) {
        Object type_name = rt::steal(PyType_GetName(Py_TYPE(index.ptr())));
        rt::raise(PyExc_TypeError, "list indices must be integers, not %U", type_name.ptr());
    }
    Object zero = rt::steal(PyLong_FromLong(0)), one = rt::steal(PyLong_FromLong(1));
    if (compare(index, zero, Py_EQ)) return attribute(f.self(), names::start_point);
    if (compare(index, one, Py_EQ)) return attribute(f.self(), names::end_point);
    rt::raise(PyExc_IndexError, "list index out of range");
}

// (self.start_point, self.end_point), read at the first request for an item.
Object end_points(Handle self) {
    // Both ends are read through the properties, so a subclass that overrides start_point or
    // end_point changes iteration and geometries as well.
    Object start = attribute(self, names::start_point);
    Object end = attribute(self, names::end_point);
    return rt::tuple_of(start, end);
}

constexpr rt::Signature line_iter_signature{self_parameter()};
// The generator receives the function end_points rather than its result. A matrix changed between
// iter(line) and the first next() is therefore still seen, while a change between the two items is
// not, as both come from one tuple.
Object line_iter(const Arguments<line_iter_signature>& f) {
    return f.make_generator(std::make_unique<rt::SnapshotGenerator>(f.self(), end_points));
}

constexpr rt::Signature line_eq_signature{self_parameter(), positional("other", "object")};
// Equality depends on direction: a line from A to B differs from one from B to A. Color and
// identifier play no part, and the transformed ends are compared, so two lines with different
// stored points can be equal through their matrices.
Object line_eq(const Arguments<line_eq_signature>& f) {
    Handle self = f.self(), other = f["other"];
    // NotImplemented, unlike False, lets Python try the other operand's comparison before it
    // settles on unequal.
    if (!rt::is_instance(other, f.global(names::Line))) return rt::borrow(Py_NotImplemented);
    Object starts =
        comparison(attribute(self, names::start_point), attribute(other, names::start_point), Py_EQ);
    // The result object of the first comparison is returned as it is, as Python's `and` does, and
    // the end points are then not read at all.
    if (!rt::is_true(starts)) return starts;
    return comparison(attribute(self, names::end_point), attribute(other, names::end_point), Py_EQ);
}

constexpr rt::Signature line_start_point_signature{self_parameter()};
// Each read runs the transformation again, so code that needs several coordinates of one end does
// best to keep the point in a local. Two reads with a matrix change between them give different
// points.
Object line_start_point(const Arguments<line_start_point_signature>& f) {
    return transformed(f, f.self(), names::orig_start_point);
}

constexpr rt::Signature line_end_point_signature{self_parameter()};
Object line_end_point(const Arguments<line_end_point_signature>& f) {
    return transformed(f, f.self(), names::orig_end_point);
}

// self.direction(normalize=...)
Object direction_of(Handle self, bool normalize) {
    // The method is looked up on the object, so an override of direction() also governs length,
    // length_vector and unit_vector.
    Object method = attribute(self, names::direction);
    return rt::call_with_keywords(method, {}, {{&names::normalize, normalize ? Py_True : Py_False}});
}

constexpr rt::Signature line_length_signature{self_parameter()};
// Asks for the vector without normalising, since a unit vector would give 1 for every line. From
// (0, 0, 0) to (3, 4, 0) the vector is (3, 4, 0) and the length 5.
Object line_length(const Arguments<line_length_signature>& f) {
    return attribute(direction_of(f.self(), false), names::magnitude);
}

constexpr rt::Signature line_direction_signature{self_parameter(),
                                                 positional("normalize", "bool", defaults::boolean(true))};
// The vector runs from start to end, so swapping the ends reverses it. For (0, 0, 0) to (3, 4, 0)
// the default result is (0.6, 0.8, 0), and with normalize false it is (3, 4, 0).
Object line_direction(const Arguments<line_direction_signature>& f) {
    Object start = attribute(f.self(), names::start_point);
    Object end = attribute(f.self(), names::end_point);
    Object vector = rt::call_method(start, names::vector_to, end);
    // The argument is taken by its truth value, so any truthy object asks for the unit vector.
    if (rt::is_true(f["normalize"])) return rt::call_method(vector, names::normalize);
    return vector;
}

constexpr rt::Signature line_collinear_signature{
    self_parameter(), positional("point", "Union[Point, Tuple[float, float, float]]")};
// Builds the unit vector from one end of the line to the point and accepts it when it equals the
// line's direction or its opposite. For the line (0, 0, 0) to (2, 0, 0) and point (-1, 0, 0) the
// unit vector is (-1, 0, 0); it differs from (1, 0, 0), but its negation matches, so the result is
// true.
Object line_collinear(const Arguments<line_collinear_signature>& f) {
    Handle self = f.self();
    // Converted up front because the point is both compared with an end and used as the target of
    // vector_to, and a tuple is allowed as input.
    Object point = lines::to_point(f, f["point"]);
    Object reference = attribute(self, names::start_point);
    // the end point where the point is the start point, so the vector is never null
    if (compare(reference, point, Py_EQ)) reference = attribute(self, names::end_point);
    // Since both vectors have unit length, the test is one of angle and not of distance: the same
    // sideways offset turns the unit vector less the farther the point lies from the reference
    // end.
    Object unit = rt::call_method(rt::call_method(reference, names::vector_to, point), names::normalize);
    Object direction = rt::call_method(self, names::direction);
    if (compare(direction, unit, Py_EQ)) return rt::boolean(true);
    // The opposite direction is needed for points that lie behind the reference end, and for the
    // start point itself, which is seen from the end point.
    Object opposite = rt::steal(PyNumber_Negative(unit.ptr()));
    return comparison(direction, opposite, Py_EQ);
}

constexpr rt::Signature line_project_point_signature{
    self_parameter(), positional("point", "Union[Point, Tuple[float, float, float]]")};
// Computes start + (d . (point - start)) * d with the unit direction d. For the line (1, 0, 0) to
// (3, 0, 0) and point (2, 5, 0), d is (1, 0, 0), the vector to the point (1, 5, 0), the dot
// product 1 and the result (2, 0, 0). The length is not clamped, so the result may lie outside the
// segment.
Object line_project_point(const Arguments<line_project_point_signature>& f) {
    Handle self = f.self();
    // The default call gives the unit vector. With the full-length vector the dot product and the
    // multiplication below would each bring in the line's length, and the result would be off by
    // its square.
    Object d = rt::call_method(self, names::direction);
    Object to_point = rt::call_method(attribute(self, names::start_point), names::vector_to, f["point"]);
    Object projection_length = rt::call_method(d, names::dot, to_point);
    Object along = rt::binary(PyNumber_Multiply, projection_length, d);
    // The start point is unpacked into a Vector so that the sum below adds two vectors; to_point
    // then turns that sum back into a point.
    Object start = lines::star_call(f.global(names::Vector), attribute(self, names::start_point));
    return lines::to_point(f, rt::binary(PyNumber_Add, along, start));
}

const Name project_point_name{"project_point"};

constexpr rt::Signature line_distance_to_point_signature{
    self_parameter(), positional("point", "Union[Point, Tuple[float, float, float]]")};
// The distance is the length of the vector from the projection to the point. Past the ends it is
// still measured to the extended line: for the line (1, 0, 0) to (3, 0, 0), point (10, 5, 0)
// projects to (10, 0, 0) and gives 5, not the distance to the nearer end.
Object line_distance_to_point(const Arguments<line_distance_to_point_signature>& f) {
    Object projection = rt::call_method(f.self(), project_point_name, f["point"]);
    return attribute(rt::call_method(projection, names::vector_to, f["point"]), names::magnitude);
}

// np.array(self.direction(normalize=...).coordinates)
Object direction_array(const Frame& f, Handle self, bool normalize) {
    // np.array copies its input, so a caller may change the returned array without changing the
    // line or the vector it came from.
    Object coordinates = attribute(direction_of(self, normalize), names::coordinates);
    return rt::call(rt::getattr(f.global(names::np), names::array), coordinates);
}

constexpr rt::Signature line_length_vector_signature{self_parameter()};
// Holds the differences in metres or whatever unit the points use, with nothing scaled: [3, 4, 0]
// for a line from the origin to (3, 4, 0), where unit_vector gives [0.6, 0.8, 0].
Object line_length_vector(const Arguments<line_length_vector_signature>& f) {
    return direction_array(f, f.self(), false);
}

constexpr rt::Signature line_unit_vector_signature{self_parameter()};
Object line_unit_vector(const Arguments<line_unit_vector_signature>& f) {
    return direction_array(f, f.self(), true);
}

constexpr rt::Signature line_geometries_signature{self_parameter()};
// Uses the same pair as __iter__, but reads the ends at once instead of at the first item.
Object line_geometries(const Arguments<line_geometries_signature>& f) { return end_points(f.self()); }

// Close in `along` and not close in `across`, both with the package tolerances.
Object runs_along(const Frame& f, Handle self, const Name& along, const Name& across) {
    // For the horizontal test `along` is y and `across` is x; for the vertical test they change
    // places.
    Object start = attribute(self, names::start_point);
    Object end = attribute(self, names::end_point);
    if (!tolerant_isclose(f, attribute(start, along), attribute(end, along))) return rt::boolean(false);
    // The second condition excludes segments that have no extent in the x-y plane. A line from (1,
    // 1, 0) to (1, 1, 5) is close in both x and y, so it is neither horizontal nor vertical.
    return rt::boolean(!tolerant_isclose(f, attribute(start, across), attribute(end, across)));
}

// The two orientation tests compare with math.isclose only, so on doubles
// nothing can warn.
constexpr rt::Signature line_horizontal_signature{self_parameter()};
// Works on doubles when the segment can be read that way and otherwise on the Python objects. A
// line from (0, 2) to (5, 2) is horizontal: its y values are close and its x values are not.
Object line_horizontal(const Arguments<line_horizontal_signature>& f) {
    lines::FastPath fast_path(f);
    numeric::Segment segment;
    if (fast_path.segment(f.self(), segment))
        return rt::boolean(numeric::is_horizontal(segment, fast_path.tolerances()));
    return runs_along(f, f.self(), names::y, names::x);
}

constexpr rt::Signature line_vertical_signature{self_parameter()};
// The counterpart of line_horizontal with x and y exchanged. The object path of find_overlap asks
// this property before it uses a line function, because a vertical line has none.
Object line_vertical(const Arguments<line_vertical_signature>& f) {
    lines::FastPath fast_path(f);
    numeric::Segment segment;
    if (fast_path.segment(f.self(), segment))
        return rt::boolean(numeric::is_vertical(segment, fast_path.tolerances()));
    return runs_along(f, f.self(), names::x, names::y);
}

constexpr rt::Signature line_discretize_signature{self_parameter(),
                                                  positional("num", "int", defaults::integer(2))};
// The comparison is Python's, so 2.0 is accepted like 2, while any other count raises
// NotImplementedError. The list is new on each call and holds the transformed ends in the order
// start, end.
Object line_discretize(const Arguments<line_discretize_signature>& f) {
    Object two = rt::steal(PyLong_FromLong(2));
    if (compare(f["num"], two, Py_NE)) {
        rt::raise(PyExc_NotImplementedError, "Discretization of line not support for num != 2 ");
    }
    Object start = attribute(f.self(), names::start_point);
    Object end = attribute(f.self(), names::end_point);
    List points;
    points.append(start);
    points.append(end);
    return points;
}

constexpr rt::Signature line_revolve_signature{
    self_parameter(), keyword_only("material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none()), var_keyword("kwargs", "Any")};
// Calls LineRevolve(self, material=..., identifier=..., **kwargs). Material and identifier are
// passed even when they are None, so LineRevolve's own defaults for those two never apply here.
Object line_revolve(const Arguments<line_revolve_signature>& f) {
    Object keywords = rt::steal(PyDict_New());
    rt::check(PyDict_SetItem(keywords.ptr(), names::material.get(), f["material"].ptr()));
    rt::check(PyDict_SetItem(keywords.ptr(), names::identifier_keyword.get(), f["identifier"].ptr()));
    rt::check(PyDict_Update(keywords.ptr(), f["kwargs"].ptr()));
    // The line object itself is the single positional argument; no copy is made before the call.
    Object arguments = rt::tuple_of(f.self());
    Object solid = f.global(names::LineRevolve);
    return rt::steal(PyObject_Call(solid.ptr(), arguments.ptr(), keywords.ptr()));
}

constexpr rt::Signature line_get_line_function_parameters_signature{self_parameter()};
// Finds a and b of y = ax + b from the transformed ends. For (1, 3) to (3, 7) the rise is 4 and
// the run 2, so a = 2 and b = 3 - 2*1 = 1. A vertical line gives (nan, nan), and since nan equals
// nothing, callers have to sort out vertical lines before they compare parameters.
Object line_get_line_function_parameters(const Arguments<line_get_line_function_parameters_signature>& f) {
    lines::FastPath fast_path(f);
    numeric::Segment segment;
    if (fast_path.segment(f.self(), segment)) {
        // Floating-point flags stay set until they are cleared, so one left by earlier arithmetic
        // would otherwise be taken for a problem in this calculation.
        numeric::FloatingPointFlags::clear();
        numeric::LineFunction function = numeric::line_function(segment, fast_path.tolerances());
        // A vertical line is answered before the flags are looked at, so a flag raised on the way
        // does not send it to the object path.
        if (function.vertical) {
            Object nan = rt::getattr(f.global(names::np), names::nan);
            return lines::pair(nan, nan);
        }
        // With a flag raised the result on doubles is dropped and the same sums are done on the
        // objects, where numpy can give its warnings.
        if (!numeric::FloatingPointFlags::raised()) {
            return lines::pair(lines::float64(function.slope), lines::float64(function.intercept));
        }
    }
    Object start = attribute(f.self(), names::start_point);
    Object end = attribute(f.self(), names::end_point);
    Object run = rt::binary(PyNumber_Subtract, attribute(end, names::x), attribute(start, names::x));
    Object zero = rt::steal(PyLong_FromLong(0));
    // The difference is held against zero, where a relative tolerance has no effect because it
    // would scale with the difference itself. In practice the absolute tolerance decides whether
    // the run counts as vertical.
    if (tolerant_isclose(f, run, zero)) {
        Object nan = rt::getattr(f.global(names::np), names::nan);
        return lines::pair(nan, nan);
    }
    Object rise = rt::binary(PyNumber_Subtract, attribute(end, names::y), attribute(start, names::y));
    run = rt::binary(PyNumber_Subtract, attribute(end, names::x), attribute(start, names::x));
    Object a = rt::binary(PyNumber_TrueDivide, rise, run);
    // The intercept is worked out from the start point alone. Two segments of the same infinite
    // line can thus get slightly different values of b through rounding, which is why find_overlap
    // compares them with a tolerance.
    Object b = rt::binary(PyNumber_Subtract, attribute(start, names::y),
                          rt::binary(PyNumber_Multiply, a, attribute(start, names::x)));
    return lines::pair(a, b);
}

// Line(Point(x0, y0), Point(x1, y1)), or Point(x0, y0) where building it
// raises ValueError (the ends coincide within the point tolerance).
Object overlap_result(const Frame& f, Handle x0, Handle y0, Handle x1, Handle y1) {
    // Line refuses coinciding ends with a ValueError, and that refusal is used here to recognise
    // an overlap of zero length. With both ends at (2, 3) the Line call fails and the result is
    // Point(2, 3).
    try {
        Object first = rt::call(f.global(names::Point), x0, y0);
        Object second = rt::call(f.global(names::Point), x1, y1);
        return rt::call(f.global(names::Line), first, second);
    } catch (rt::Error& error) {
        // Only ValueError means a collapsed overlap; any other exception goes on to the caller.
        if (!error.matches(PyExc_ValueError)) throw;
    }
    return rt::call(f.global(names::Point), x0, y0);
}

// find_overlap((self.start_point.c, self.end_point.c), (other.start_point.c, other.end_point.c), inclusive)
Object overlap_along(const Frame& f, Handle self, Handle other, const Name& c, Handle inclusive) {
    // The values are passed in the order start, end, without sorting, so a pair may be descending.
    // Only the one coordinate is compared here; the caller combines the results for x and y.
    Object mine = lines::pair(attribute(attribute(self, names::start_point), c),
                              attribute(attribute(self, names::end_point), c));
    Object theirs = lines::pair(attribute(attribute(other, names::start_point), c),
                                attribute(attribute(other, names::end_point), c));
    return rt::call(f.global(names::find_overlap), mine, theirs, inclusive);
}

// Vertical lines have no line function, so they are matched by x and their overlap is found in y
// alone. With x = 1 for both, y from 0 to 4 here and from 6 to 2 on the other, the result runs
// from (1, 2) to (1, 4), in this line's direction.
Object overlap_of_vertical_lines(const Frame& f, Handle self, Handle other, Handle inclusive) {
    Object mine = attribute(attribute(self, names::start_point), names::x);
    Object theirs = attribute(attribute(other, names::start_point), names::x);
    // The x of each start point stands for its whole line, which is enough because both are known
    // to be vertical when this is called.
    if (!lines::isclose_absolute(f, mine, theirs)) return rt::none();
    Object x = attribute(attribute(self, names::start_point), names::x);
    Object overlap_y = overlap_along(f, self, other, names::y, inclusive);
    if (overlap_y.is_none()) return rt::none();
    overlap_y = rt::call_method(self, check_overlap_sign_y, overlap_y);
    // This line's x is used for both ends, so a small difference with the other line's x does not
    // tilt the result.
    return overlap_result(f, x, rt::get_item(overlap_y, 0), x, rt::get_item(overlap_y, 1));
}

// Here inclusive is false by default, so lines that merely touch have no overlap unless asked for;
// the intersection functions of the module default to true.
constexpr rt::Signature line_find_overlap_signature{
    self_parameter(), positional("other", "'Line'"),
    positional("inclusive", "bool", defaults::boolean(false))};

// On doubles, for two exact lines whose methods are the class's own.
std::optional<Object> find_overlap_fast_path(const Arguments<line_find_overlap_signature>& f) {
    Handle inclusive = f["inclusive"];
    // Only the two bool objects themselves qualify. Another value, such as 1, goes to the object
    // path, which hands it to find_overlap unchanged.
    if (inclusive.ptr() != Py_True && inclusive.ptr() != Py_False) return std::nullopt;
    lines::FastPath fast_path(f);
    numeric::Segment line, other;
    if (!fast_path.segment_with_own_parameters(f.self(), line) ||
        !fast_path.segment_with_own_parameters(f["other"], other)) {
        return std::nullopt;
    }
    // Cleared right before the calculation, so that the check after it reflects this calculation
    // alone.
    numeric::FloatingPointFlags::clear();
    numeric::Overlap overlap =
        numeric::line_overlap(line, other, inclusive.ptr() == Py_True, fast_path.tolerances());
    if (numeric::FloatingPointFlags::raised()) return std::nullopt;
    switch (overlap.outcome) {
        case numeric::OverlapOutcome::none:
            return rt::none();
        case numeric::OverlapOutcome::point:
            return fast_path.planar_point(overlap.x0, overlap.y0);
        default:
            return fast_path.planar_line(overlap.x0, overlap.y0, overlap.x1, overlap.y1);
    }
}

// Parallel or merely crossing lines give None; only lines with the same slope and intercept go on
// to have their ranges compared. For (0, 0) to (4, 4) and (2, 2) to (6, 6) both have a = 1 and b =
// 0, the ranges share 2 to 4 in x and in y, and the result is the line (2, 2) to (4, 4).
Object line_find_overlap(const Arguments<line_find_overlap_signature>& f) {
    if (auto result = find_overlap_fast_path(f)) return *result;
    Handle self = f.self(), other = f["other"], inclusive = f["inclusive"];
    auto vertical = [](Handle line) { return rt::is_true(attribute(line, names::vertical)); };
    // The vertical cases must come first, since their parameters are nan and the comparisons of
    // slope and intercept below would never hold for them.
    if (vertical(self) && vertical(other)) return overlap_of_vertical_lines(f, self, other, inclusive);
    if (vertical(self) || vertical(other)) return rt::none();
    auto [my_a, my_b] = rt::unpack<2>(rt::call_method(self, names::get_line_function_parameters));
    auto [other_a, other_b] = rt::unpack<2>(rt::call_method(other, names::get_line_function_parameters));
    if (!tolerant_isclose(f, my_a, other_a)) return rt::none();
    // Equal slopes alone mean parallel lines: y = x and y = x + 1 pass the slope test and are
    // separated here.
    if (!tolerant_isclose(f, my_b, other_b)) return rt::none();
    Object overlap_x = overlap_along(f, self, other, names::x, inclusive);
    Object overlap_y;
    Object zero = rt::steal(PyLong_FromLong(0));
    // A horizontal line has no extent in y, so its y range cannot have an overlap with a length of
    // its own. The intercept is its y everywhere and serves for both ends.
    if (tolerant_isclose(f, my_a, zero)) {
        overlap_y = lines::pair(my_b, my_b);  // horizontal by its slope: this line's intercept
    } else {
        overlap_y = overlap_along(f, self, other, names::y, inclusive);
    }
    if (overlap_x.is_none() || overlap_y.is_none()) return rt::none();
    // Each pair is put in this line's direction separately, so that item 0 of x and item 0 of y
    // belong to the same end. For a line falling from (0, 4) to (4, 0) and the ranges 1 to 3, x
    // stays (1, 3) and y becomes (3, 1), which gives (1, 3) to (3, 1); unswapped, the ends (1, 1)
    // and (3, 3) would not lie on the line.
    overlap_x = rt::call_method(self, check_overlap_sign_x, overlap_x);
    overlap_y = rt::call_method(self, check_overlap_sign_y, overlap_y);
    return overlap_result(f, rt::get_item(overlap_x, 0), rt::get_item(overlap_y, 0),
                          rt::get_item(overlap_x, 1), rt::get_item(overlap_y, 1));
}

// `overlap` itself when it runs the way this line runs along `c`, else reversed.
Object overlap_in_direction(Handle self, Handle overlap, const Name& c) {
    // Compares the sign of second - first with the sign of end - start. For a line running in x
    // from 5 to 1 and the overlap (2, 4), the pair ascends while the line does not, so (4, 2) is
    // returned.
    Object zero = rt::steal(PyLong_FromLong(0));
    Object first = rt::get_item(overlap, 0), second = rt::get_item(overlap, 1);
    bool ascending = compare(rt::binary(PyNumber_Subtract, second, first), zero, Py_GT);
    Object start = attribute(attribute(self, names::start_point), c);
    Object end = attribute(attribute(self, names::end_point), c);
    bool increasing = compare(rt::binary(PyNumber_Subtract, end, start), zero, Py_GT);
    // A difference of zero counts as not ascending. A pair of two equal values may thus be
    // swapped, which changes nothing.
    if (ascending != increasing) return lines::pair(second, first);
    return rt::borrow(overlap);
}

constexpr rt::Signature line_check_overlap_sign_x_signature{self_parameter(),
                                                            positional("overlap", "Tuple[float, float]")};
// find_overlap calls this method and its y counterpart through the object, so an override takes
// part in the ordering of the result.
Object line_check_overlap_sign_x(const Arguments<line_check_overlap_sign_x_signature>& f) {
    return overlap_in_direction(f.self(), f["overlap"], names::x);
}

constexpr rt::Signature line_check_overlap_sign_y_signature{self_parameter(),
                                                            positional("overlap", "Tuple[float, float]")};
Object line_check_overlap_sign_y(const Arguments<line_check_overlap_sign_y_signature>& f) {
    return overlap_in_direction(f.self(), f["overlap"], names::y);
}

// trimesh.load_path([start, end], colors=[(*color, 255)]) of the stored,
// untransformed ends; the export places the path with the matrix.
constexpr rt::Signature line_to_trimesh_signature{self_parameter()};
Object line_to_trimesh(const Arguments<line_to_trimesh_signature>& f) {
    Handle self = f.self();
    // Reading start_point here instead would apply the matrix twice, once in the point and once
    // when the path is placed.
    Object start = rt::steal(PySequence_Tuple(rt::getattr(self, names::orig_start_point).ptr()));
    Object end = rt::steal(PySequence_Tuple(rt::getattr(self, names::orig_end_point).ptr()));
    List vertices;
    vertices.append(start);
    vertices.append(end);
    // The colour is copied to a list before the 255 is added, so the stored colour keeps its
    // length over repeated exports. A colour (10, 20, 30) becomes (10, 20, 30, 255).
    Object color = rt::steal(PySequence_List(rt::getattr(self, names::color).ptr()));
    Object opaque = rt::steal(PyLong_FromLong(255));
    rt::check(PyList_Append(color.ptr(), opaque.ptr()));
    List segment_colors;
    // There is one colour tuple because the two vertices form a single path.
    segment_colors.append(rt::steal(PyList_AsTuple(color.ptr())));
    Object loader = rt::getattr(f.global(names::trimesh), load_path);
    return rt::call_with_keywords(loader, {vertices}, {{&colors, segment_colors}});
}

constexpr const char* line_init_doc = R"(
        Straight line from a start point to an end point, which may not coincide.

        :param start_point: Start point of the line.
        :param end_point: End point of the line.
        :param color: Visualisation colour of the line (default: black).
        :param identifier: Object identifier (optional).
        :raises ValueError: if the start and end point coincide.
        )";

}  // namespace

// The explicit extern is needed because a const object at namespace scope is otherwise local to
// its source file in C++. The names in the table are also what the code above looks up at run
// time, such as "_check_overlap_sign_x", so renaming an entry means changing the matching Name as
// well.
extern const rt::ClassDefinition line_class = {
    .name = "Line",
    .bases = {"TransformableObject"},
    .members =
        {
            rt::method<line_init>({.name = "__init__", .doc = line_init_doc}),
            rt::method<line_getitem>({.name = "__getitem__", .return_annotation = "Point"}),
            rt::method<line_iter>({.name = "__iter__", .return_annotation = "Iterator[Point]", .generator = true}),
            rt::method<line_eq>({.name = "__eq__", .return_annotation = "bool"}),
            rt::property<line_start_point>(
                {.name = "start_point", .return_annotation = "Point", .doc = "Start point of the line."}),
            rt::property<line_end_point>(
                {.name = "end_point", .return_annotation = "Point", .doc = "End point of the line."}),
            rt::property<line_length>(
                {.name = "length", .return_annotation = "float", .doc = "Length of the line."}),
            rt::method<line_direction>({.name = "direction",
                                        .return_annotation = "Vector",
                                        .doc = R"(Direction vector between start and end point.

        :param normalize: True to return the unit vector (default), False for the full length.
        )"}),
            rt::method<line_collinear>({.name = "collinear",
                                        .return_annotation = "bool",
                                        .doc = R"(Whether a point lies on the (unbounded) line.

        :param point: The point to test.
        )"}),
            rt::method<line_project_point>({.name = "project_point",
                                            .return_annotation = "Point",
                                            .doc = R"(Project the point on the (unbounded) line.

        :param point: The point to project.
        )"}),
            rt::method<line_distance_to_point>(
                {.name = "distance_to_point",
                 .return_annotation = "float",
                 .doc = R"(Calculate the (minimal) distance from the given point to the (unbounded) line.

        :param point: The point to measure from.
        )"}),
            rt::property<line_length_vector>({.name = "length_vector",
                                              .return_annotation = "np.ndarray",
                                              .doc = "Vector from start to end point as array."}),
            rt::property<line_unit_vector>({.name = "unit_vector",
                                            .return_annotation = "np.ndarray",
                                            .doc = "Unit vector from start to end point as array."}),
            rt::property<line_geometries>({.name = "geometries",
                                           .return_annotation = "Tuple[Point, Point]",
                                           .doc = "The start and end point of the line."}),
            rt::property<line_horizontal>({.name = "horizontal", .return_annotation = "bool"}),
            rt::property<line_vertical>({.name = "vertical", .return_annotation = "bool"}),
            rt::method<line_discretize>({.name = "discretize",
                                         .return_annotation = "List[Point]",
                                         .doc = R"(The line as a list of its start and end point.

        :param num: Number of points; only 2 is supported.
        )"}),
            rt::method<line_revolve>({.name = "revolve",
                                      .return_annotation = "'LineRevolve'",
                                      .doc = R"(Revolve line around y-axis, only possible for lines in x-y plane.

        :param material: Material of the revolved object (optional).
        :param identifier: Object identifier (optional).
        )"}),
            rt::method<line_get_line_function_parameters>({.name = "get_line_function_parameters",
                                                           .return_annotation = "Tuple[float, float]",
                                                           .doc = R"(Get parameters for y=ax+b definition of a line.

        :return: (a, b) or (nan, nan) if line is vertical
        )"}),
            rt::method<line_find_overlap>({.name = "find_overlap",
                                           .return_annotation = "Optional[Union[Point, 'Line']]",
                                           .doc = R"(Find the overlap of two collinear lines.

        :param other: The other line.
        :param inclusive: True to count a single shared point as an overlap (default: False).
        :return: None, a Point (overlap of zero length) or a Line.
        )"}),
            rt::method<line_check_overlap_sign_x>(
                {.name = "_check_overlap_sign_x", .return_annotation = "Tuple[float, float]"}),
            rt::method<line_check_overlap_sign_y>(
                {.name = "_check_overlap_sign_y", .return_annotation = "Tuple[float, float]"}),
            rt::method<line_to_trimesh>({.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

}  // namespace quarnel::geometry
