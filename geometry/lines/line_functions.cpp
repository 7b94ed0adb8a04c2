// The module functions on planar lines: extended-line intersections, bound
// tests, the point-on-segment test and bounded intersections. Each calls the
// others, Point and Line through the module globals at the moment of the call.
#include <cmath>

#include "fast_paths.hpp"
#include "lines.hpp"

namespace quarnel::geometry {

namespace {

using lines::attribute;
using lines::compare;
using lines::comparison;
using lines::FastPath;
using numeric::FloatingPointFlags;
using numeric::Segment;

// The `inclusive` argument as a bool, where it is one of the two bools (a
// fast path then takes its truth without asking the object).
std::optional<bool> exact_bool(Handle value) {
    // Compares identity, not truth: 1 or a numpy bool gives no value, and the caller then takes
    // the object path, where the argument is passed along as the object it is.
    if (value.ptr() == Py_True) return true;
    if (value.ptr() == Py_False) return false;
    return std::nullopt;
}

// These two read through the ordinary attribute lookup, so they work for any object with x and y
// and return the value as stored, not converted to a double.
Object x_of(Handle point) { return attribute(point, names::x); }
Object y_of(Handle point) { return attribute(point, names::y); }

// _between_bounds(value, bound1, bound2, inclusive), through the global.
Object between(const Frame& f, Handle value, Handle bound1, Handle bound2, Handle inclusive) {
    // The name is looked up in the module at each call, so replacing _between_bounds there changes
    // every function that comes through here. `inclusive` stays an object because _between_bounds
    // may return it as its result.
    return rt::call(f.global(names::between_bounds), value, bound1, bound2, inclusive);
}

constexpr rt::Signature calculate_intersection_bounded_line_with_y_signature{
    positional("line", "Line"), positional("y_intersection", "float")};
// The x at which an exact line reaches y, on doubles; none for lines without
// a line function (a nan slope makes Python floats of the arithmetic, not
// float64 scalars) and where numpy would warn.
std::optional<double> x_at(const FastPath& fast_path, Handle line, Handle y_intersection) {
    // Shared by the bounded and the extended intersection with y, so that both shortcuts accept
    // the same input and compute the same x.
    numeric::Segment segment;
    double y;
    if (!fast_path.segment_with_own_parameters(line, segment) || !fast_path.number(y_intersection, y)) {
        return std::nullopt;
    }
    // The flags are sticky, so they are cleared after the input has been read and before the
    // arithmetic whose outcome is checked below.
    numeric::FloatingPointFlags::clear();
    // The line function is computed here for its slope alone, which is nan for a vertical line; x
    // itself comes from the next call.
    numeric::LineFunction function = numeric::line_function(segment, fast_path.tolerances());
    double x = numeric::extended_line_x_at(segment, y, fast_path.tolerances());
    if (numeric::FloatingPointFlags::raised() || std::isnan(function.slope)) return std::nullopt;
    return x;
}

std::optional<Object> bounded_line_with_y_fast_path(
    const Arguments<calculate_intersection_bounded_line_with_y_signature>& f) {
    // Finds x on the extended line first and then tests it against the segment's ends. An empty
    // result means that the object path has to decide; a None object is a final answer, namely
    // that y is not reached within the segment.
    FastPath fast_path(f);
    numeric::Segment segment;
    std::optional<double> x = x_at(fast_path, f["line"], f["y_intersection"]);
    if (!x || !fast_path.segment(f["line"], segment)) return std::nullopt;
    // The fixed `true` matches the object path, which calls _between_bounds without a fourth
    // argument and so gets its default: a crossing at an end point counts.
    bool within = numeric::between_bounds(*x, segment.start.x, segment.end.x, true, fast_path.tolerances());
    return within ? lines::float64(*x) : rt::none();
}

// For the line (0, 0) to (4, 2) and y = 1, a is 0.5 and b is 0, so x = 2, which lies between 0 and
// 4 and is returned. For y = 3, x = 6 lies outside and the result is None.
Object calculate_intersection_bounded_line_with_y(
    const Arguments<calculate_intersection_bounded_line_with_y_signature>& f) {
    if (auto result = bounded_line_with_y_fast_path(f)) return *result;
    Handle line = f["line"];
    Object x =
        rt::call(f.global(names::calculate_intersection_extended_line_with_y), line, f["y_intersection"]);
    Object start_x = x_of(attribute(line, names::start_point));
    Object end_x = x_of(attribute(line, names::end_point));
    // Testing x is enough because x was derived from y on this very line. For a vertical line x is
    // nan, which is neither close to a bound nor between the two, so the result is None.
    if (rt::is_true(rt::call(f.global(names::between_bounds), x, start_x, end_x))) return x;
    return rt::none();
}

constexpr rt::Signature calculate_intersection_extended_line_with_y_signature{
    positional("line", "Line"), positional("y_intersection", "float")};
// Solves y = ax + b for x as (y - b) / a. For y = 2x + 1 and the value 5 this gives (5 - 1) / 2 =
// 2.
Object calculate_intersection_extended_line_with_y(
    const Arguments<calculate_intersection_extended_line_with_y_signature>& f) {
    // The temporary FastPath lives until the end of the full condition expression, so the
    // reference x_at holds to it is valid during the call; the double it returns does not depend
    // on it.
    if (auto x = x_at(FastPath(f), f["line"], f["y_intersection"])) return lines::float64(*x);
    auto [a, b] = rt::unpack<2>(rt::call(f.global(names::get_line_function_parameters), f["line"]));
    // For a horizontal line a is zero. With numpy scalars that division gives inf or nan with a
    // warning instead of raising ZeroDivisionError.
    return rt::binary(PyNumber_TrueDivide, rt::binary(PyNumber_Subtract, f["y_intersection"], b), a);
}

constexpr rt::Signature line_is_horizontal_signature{positional("line", "Line")};
// Returns the property's own result without converting it to a bool. The intersection functions
// ask this module function rather than the property, so a replacement in the module affects them
// too.
Object line_is_horizontal(const Arguments<line_is_horizontal_signature>& f) {
    return attribute(f["line"], names::horizontal);
}

constexpr rt::Signature line_is_vertical_signature{positional("line", "Line")};
Object line_is_vertical(const Arguments<line_is_vertical_signature>& f) {
    return attribute(f["line"], names::vertical);
}

// `low < x < high`, as the chained comparison gives it: the first result when
// it is false, else the second.
Object strictly_between(Handle low, Handle x, Handle high) {
    // The returned object is whatever the comparison produced, which for numpy scalars is a numpy
    // bool and not Python's True or False. The second comparison is not made when the first is
    // false.
    Object first = comparison(low, x, Py_LT);
    if (!rt::is_true(first)) return first;
    return comparison(x, high, Py_LT);
}

constexpr rt::Signature between_bounds_signature{positional("x", "float"), positional("x1", "float"),
                                                 positional("x2", "float"),
                                                 positional("inclusive", "bool", defaults::boolean(true))};
// The bounds may come in either order. For x = 3 with bounds 5 and 1 the first test fails at 5 < 3
// and the second succeeds with 1 < 3 < 5.
Object between_bounds(const Arguments<between_bounds_signature>& f) {
    Handle x = f["x"], x1 = f["x1"], x2 = f["x2"];
    // Closeness to a bound is decided first, and `inclusive` alone then gives the answer. With
    // inclusive false, a value slightly inside the range but within the tolerance of a bound is
    // therefore not between, and with inclusive true one slightly outside is.
    if (lines::isclose_absolute(f, x, x1) || lines::isclose_absolute(f, x, x2)) {
        // The argument itself is returned, so a caller who passes something other than a bool gets
        // that same object back.
        return rt::borrow(f["inclusive"]);
    }
    Object ascending = strictly_between(x1, x, x2);
    if (rt::is_true(ascending)) return ascending;
    // Reached when the ascending order did not hold. With two equal bounds neither order can hold,
    // so only the closeness test above can accept a value.
    return strictly_between(x2, x, x1);
}

constexpr rt::Signature x_between_bounds_signature{positional("x", "float"), positional("x1", "float"),
                                                   positional("x2", "float"),
                                                   positional("inclusive", "bool", defaults::boolean(true))};
// The same test as y_between_bounds; the two differ in their parameter names, which are part of
// the interface because callers may pass them as keywords.
Object x_between_bounds(const Arguments<x_between_bounds_signature>& f) {
    return between(f, f["x"], f["x1"], f["x2"], f["inclusive"]);
}

constexpr rt::Signature y_between_bounds_signature{positional("y", "float"), positional("y1", "float"),
                                                   positional("y2", "float"),
                                                   positional("inclusive", "bool", defaults::boolean(true))};
Object y_between_bounds(const Arguments<y_between_bounds_signature>& f) {
    return between(f, f["y"], f["y1"], f["y2"], f["inclusive"]);
}

constexpr rt::Signature point_is_on_bounded_line_signature{
    positional("point", "Union[Point, Tuple[float, float, float]]"),
    positional("line", "Union[Line, Tuple[Tuple[float, float, float], Tuple[float, float, float]]]"),
    positional("inclusive", "bool", defaults::boolean(true))};
// On doubles: the point and the line's ends as Point(*point) and Line(*line)
// make them.
std::optional<Object> point_is_on_bounded_line_fast_path(
    const Arguments<point_is_on_bounded_line_signature>& f) {
    FastPath fast_path(f);
    numeric::Point3 point;
    numeric::Segment segment;
    // Both arguments have a second form, a plain tuple for the point and a pair of points for the
    // line. If either cannot be read as doubles, nothing has been decided yet and the object path
    // starts afresh.
    if (!fast_path.point_like(f["point"], point) || !fast_path.new_line(f["line"], segment))
        return std::nullopt;
    numeric::FloatingPointFlags::clear();
    numeric::OnSegment on = numeric::point_on_segment(point, segment, fast_path.tolerances());
    if (numeric::FloatingPointFlags::raised()) return std::nullopt;
    // No exact_bool check is needed in this function: `inclusive` does not enter the calculation
    // and is simply handed back for a point on an end, just as the object path does.
    if (on == numeric::OnSegment::end_point) return rt::borrow(f["inclusive"]);
    return rt::boolean(on == numeric::OnSegment::inside);
}

// Works in three dimensions: the point must lie in the line's direction seen from the start, and
// nearer than the end. For (0, 0, 0) to (4, 0, 0), point (1, 0, 0) passes both tests, (-1, 0, 0)
// fails on direction, and (6, 0, 0) fails on distance because 6 < 4 is false.
Object point_is_on_bounded_line(const Arguments<point_is_on_bounded_line_signature>& f) {
    if (auto result = point_is_on_bounded_line_fast_path(f)) return *result;
    Object point = lines::to_point(f, f["point"]);
    Object line = lines::to_line(f, f["line"]);
    // The ends are handled first because the vector from the start point to itself has no length
    // and so no direction to compare.
    if (compare(point, attribute(line, names::start_point), Py_EQ) ||
        compare(point, attribute(line, names::end_point), Py_EQ)) {
        return rt::borrow(f["inclusive"]);
    }
    Object v = rt::call_method(attribute(line, names::start_point), names::vector_to, point);
    Object unit = rt::call_method(v, names::normalize);
    // Unlike Line.collinear, this does not accept the opposite direction, since such a point lies
    // before the start of the segment.
    if (!compare(unit, rt::call_method(line, names::direction), Py_EQ)) return rt::boolean(false);
    Object distance = attribute(v, names::magnitude);
    // The default direction has length 1, so normalize=False is needed to get the segment's real
    // length to compare with.
    Object full =
        rt::call_with_keywords(attribute(line, names::direction), {}, {{&names::normalize, Py_False}});
    // The comparison is strict because a point that equals the end has already been answered
    // above.
    return rt::boolean(compare(distance, attribute(full, names::magnitude), Py_LT));
}

constexpr rt::Signature calculate_intersection_extended_line_with_x_signature{positional("line", "Line"),
                                                                              positional("x", "float")};
// Computes y = ax + b at the given x: for y = 2x + 1 and x = 3 the result is Point(3, 7). A
// vertical line has nan for a and b and gives no usable y, so
// calculate_intersection_extended_lines calls this only for a line that is not vertical.
Object calculate_intersection_extended_line_with_x(
    const Arguments<calculate_intersection_extended_line_with_x_signature>& f) {
    Handle x = f["x"];
    auto [a, b] = rt::unpack<2>(rt::call(f.global(names::get_line_function_parameters), f["line"]));
    Object y = rt::binary(PyNumber_Add, rt::binary(PyNumber_Multiply, a, x), b);
    return rt::call(f.global(names::Point), x, y);
}

constexpr rt::Signature get_line_function_parameters_signature{positional("line", "Line")};
// The other functions here get a line's parameters through this wrapper, so both an override of
// the method and a replacement of the module function take effect for them.
Object get_line_function_parameters(const Arguments<get_line_function_parameters_signature>& f) {
    return rt::call_method(f["line"], names::get_line_function_parameters);
}

// Asks the module function line_is_vertical, not the property, and reduces its answer to a C++
// bool.
bool is_vertical(const Frame& f, Handle line) {
    return rt::is_true(rt::call(f.global(names::line_is_vertical), line));
}

constexpr rt::Signature calculate_intersection_extended_lines_signature{positional("extended_line1", "Line"),
                                                                        positional("extended_line2", "Line")};
std::optional<Object> extended_lines_fast_path(
    const Arguments<calculate_intersection_extended_lines_signature>& f) {
    FastPath fast_path(f);
    numeric::Segment first, second;
    // Both lines have to be readable as doubles; with just one of them the whole calculation is
    // left to the object path.
    if (!fast_path.segment_with_own_parameters(f["extended_line1"], first) ||
        !fast_path.segment_with_own_parameters(f["extended_line2"], second)) {
        return std::nullopt;
    }
    numeric::FloatingPointFlags::clear();
    numeric::Intersection crossing =
        numeric::extended_lines_intersection(first, second, fast_path.tolerances());
    if (numeric::FloatingPointFlags::raised()) return std::nullopt;
    // A crossing that was not found is a definite answer, None, and differs from the empty
    // optional above, which asks for the object path.
    return crossing.found ? fast_path.planar_point(crossing.x, crossing.y) : rt::none();
}

// Equates the two line functions. For y = x and y = -x + 4, x = (0 - 4) / (-1 - 1) = 2 and y = 1*2
// + 0 = 2. The z coordinates take no part in it.
Object calculate_intersection_extended_lines(
    const Arguments<calculate_intersection_extended_lines_signature>& f) {
    if (auto result = extended_lines_fast_path(f)) return *result;
    Handle line1 = f["extended_line1"], line2 = f["extended_line2"];
    // Two vertical lines give None even when they coincide, as do two equal lines of any other
    // slope further down.
    if (is_vertical(f, line1) && is_vertical(f, line2)) return rt::none();
    Object at_x = f.global(names::calculate_intersection_extended_line_with_x);
    // A vertical line has a single x, so the crossing is the other line's point at that x. The
    // check for two vertical lines above ensures that the other line has a line function.
    if (is_vertical(f, line1)) return rt::call(at_x, line2, x_of(attribute(line1, names::start_point)));
    if (is_vertical(f, line2)) return rt::call(at_x, line1, x_of(attribute(line2, names::start_point)));
    auto [a1, b1] = rt::unpack<2>(rt::call(f.global(names::get_line_function_parameters), line1));
    auto [a2, b2] = rt::unpack<2>(rt::call(f.global(names::get_line_function_parameters), line2));
    // This must come before the division, whose divisor a2 - a1 would be zero or close to it for
    // parallel lines.
    if (lines::isclose_absolute(f, a1, a2)) return rt::none();  // parallel, or the same line
    Object x = rt::binary(PyNumber_TrueDivide, rt::binary(PyNumber_Subtract, b1, b2),
                          rt::binary(PyNumber_Subtract, a2, a1));
    // y is taken from the first line's function. Calling with the lines exchanged uses the other
    // function and may round differently, which is what same_crossing allows for.
    Object y = rt::binary(PyNumber_Add, rt::binary(PyNumber_Multiply, a1, x), b1);
    return rt::call(f.global(names::Point), x, y);
}

constexpr rt::Signature calculate_intersection_bounded_line_extended_line_signature{
    positional("bounded_line", "Line"), positional("extended_line", "Line"),
    positional("inclusive", "bool", defaults::boolean(true))};
std::optional<Object> bounded_line_extended_line_fast_path(
    const Arguments<calculate_intersection_bounded_line_extended_line_signature>& f) {
    // Here `inclusive` takes part in the arithmetic decision, so it must be a real bool before the
    // doubles can be used.
    std::optional<bool> inclusive = exact_bool(f["inclusive"]);
    if (!inclusive) return std::nullopt;
    FastPath fast_path(f);
    numeric::Segment bounded, extended;
    if (!fast_path.segment_with_own_parameters(f["bounded_line"], bounded) ||
        !fast_path.segment_with_own_parameters(f["extended_line"], extended)) {
        return std::nullopt;
    }
    numeric::FloatingPointFlags::clear();
    numeric::Intersection crossing = numeric::bounded_line_extended_line_intersection(
        bounded, extended, *inclusive, fast_path.tolerances());
    if (numeric::FloatingPointFlags::raised()) return std::nullopt;
    return crossing.found ? fast_path.planar_point(crossing.x, crossing.y) : rt::none();
}

// Intersects both lines as infinite ones and then keeps the point only if it lies within the
// bounded line. Only the first argument limits the result: for (0, 0) to (1, 1) and an extended
// line that crosses it at (2, 2), the result is None, however long the second line is.
Object calculate_intersection_bounded_line_extended_line(
    const Arguments<calculate_intersection_bounded_line_extended_line_signature>& f) {
    if (auto result = bounded_line_extended_line_fast_path(f)) return *result;
    Handle bounded = f["bounded_line"], inclusive = f["inclusive"];
    Object p = rt::call(f.global(names::calculate_intersection_extended_lines), bounded, f["extended_line"]);
    // Parallel lines end here, including a segment that lies on the extended line, so a shared
    // stretch is not reported as an intersection.
    if (p.is_none()) return p;
    Object s = attribute(bounded, names::start_point), e = attribute(bounded, names::end_point);
    auto within = [&](Handle value, Handle bound1, Handle bound2) {
        return rt::is_true(between(f, value, bound1, bound2, inclusive));
    };
    // a horizontal segment is decided on x alone, a vertical one on y alone
    if (rt::is_true(rt::call(f.global(names::line_is_horizontal), bounded)) &&
        within(x_of(p), x_of(s), x_of(e))) {
        return p;
    }
    // For a vertical segment both x bounds are the same, so the crossing's x lies on a bound and
    // _between_bounds answers with `inclusive`. When that is false the general test below would
    // reject every crossing; the same holds for y and a horizontal segment.
    if (is_vertical(f, bounded) && within(y_of(p), y_of(s), y_of(e))) return p;
    // A sloping segment needs both coordinates within its range, each judged with the tolerance of
    // _between_bounds.
    if (within(x_of(p), x_of(s), x_of(e)) && within(y_of(p), y_of(s), y_of(e))) return p;
    // Comparing whole points catches a crossing that equals an end point although one of its
    // coordinates failed the range tests. It applies only when end points count.
    if (rt::is_true(inclusive) && (compare(p, s, Py_EQ) || compare(p, e, Py_EQ))) return p;
    return rt::none();
}

// max() and min() of the list [a, b]: the first unless the second compares
// greater (smaller).
Object larger(Handle a, Handle b) { return rt::borrow(compare(b, a, Py_GT) ? b : a); }
Object smaller(Handle a, Handle b) { return rt::borrow(compare(b, a, Py_LT) ? b : a); }

// The bounding-box rejection: true when the boxes of the two segments are
// apart (with `inclusive`, boxes that only touch are not apart).
bool boxes_apart(Handle line1, Handle line2, bool inclusive) {
    // Each end is read once and its coordinates are kept, since every read of start_point or
    // end_point applies the matrix again.
    Object s1 = attribute(line1, names::start_point), e1 = attribute(line1, names::end_point);
    Object s2 = attribute(line2, names::start_point), e2 = attribute(line2, names::end_point);
    Object x1s = x_of(s1), x1e = x_of(e1), x2s = x_of(s2), x2e = x_of(e2);
    Object y1s = y_of(s1), y1e = y_of(e1), y2s = y_of(s2), y2e = y_of(e2);
    // With x ranges 0 to 2 and 2 to 4 the boxes touch at 2. Inclusive uses 2 < 2, which is false,
    // so they are not apart; otherwise 2 <= 2 is true and they are. No tolerance is used here.
    int below = inclusive ? Py_LT : Py_LE, above = inclusive ? Py_GT : Py_GE;
    // One separating axis is enough, and the tests stop at the first that holds. False does not
    // mean that the segments cross, only that the exact calculation is needed.
    return compare(larger(x1s, x1e), smaller(x2s, x2e), below) ||  // line 1 left of line 2
           compare(smaller(x1s, x1e), larger(x2s, x2e), above) ||  // line 1 right of line 2
           compare(larger(y1s, y1e), smaller(y2s, y2e), below) ||  // line 1 below line 2
           compare(smaller(y1s, y1e), larger(y2s, y2e), above);    // line 1 above line 2
}

// Whether two unequal one-sided intersections are the same crossing: the
// same x (and z), and y's apart by no more than ISCLOSE_RTOL times the size
// of the terms of the two line functions at that x, |a1·x| + |b1| + |a2·x| +
// |b2|. Both are the crossing of the same two infinite lines at the same x,
// so only the rounding of each function separates the y's, and for steep
// segments far from the origin it exceeds the point tolerance.
bool same_crossing(const Frame& f, Handle first, Handle second, Handle line1, Handle line2) {
    // The parameters give the size of the terms that were added to get each y. With a1 = 2, b1 =
    // 1, a2 = -1, b2 = 10 and x = 3 both functions give y = 7, the terms add up to 6 + 1 + 3 + 10
    // = 20, and the y's may differ by 20 times the relative tolerance.
    auto [a1, b1] = rt::unpack<2>(rt::call(f.global(names::get_line_function_parameters), line1));
    auto [a2, b2] = rt::unpack<2>(rt::call(f.global(names::get_line_function_parameters), line2));
    Object x = x_of(first);
    // x has to agree before y is judged, because the bound below uses the first point's x for both
    // line functions.
    if (!tolerant_isclose(f, x, x_of(second))) return false;
    if (!tolerant_isclose(f, attribute(first, names::z), attribute(second, names::z))) return false;
    auto magnitude = [](Object value) { return rt::steal(PyNumber_Absolute(value.ptr())); };
    // Absolute values are added so that terms of opposite sign do not cancel. A steep line far
    // from the origin can have a small y made of two huge terms, and the rounding error follows
    // the terms.
    Object size = magnitude(rt::binary(PyNumber_Multiply, a1, x));
    size = rt::binary(PyNumber_Add, size, magnitude(b1));
    size = rt::binary(PyNumber_Add, size, magnitude(rt::binary(PyNumber_Multiply, a2, x)));
    size = rt::binary(PyNumber_Add, size, magnitude(b2));
    // The tolerance is read from the module at each call, so a changed isclose_rtol applies at
    // once.
    Object bound = rt::binary(PyNumber_Multiply, f.global(names::isclose_rtol), size);
    Object apart = magnitude(rt::binary(PyNumber_Subtract, y_of(first), y_of(second)));
    // Comparisons with nan are false, so a nan in the parameters or in the points means the
    // crossings are not taken as the same.
    return compare(apart, bound, Py_LE);
}

constexpr rt::Signature calculate_intersection_bounded_lines_signature{
    positional("bounded_line1", "Line"), positional("bounded_line2", "Line"),
    positional("inclusive", "bool", defaults::boolean(true))};
// On doubles; one-sided intersections that disagree are left to the
// object path, which raises.
std::optional<Object> bounded_lines_fast_path(
    const Arguments<calculate_intersection_bounded_lines_signature>& f) {
    // The same requirement as for the one-sided intersection: the calculation on doubles needs a
    // real bool.
    std::optional<bool> inclusive = exact_bool(f["inclusive"]);
    if (!inclusive) return std::nullopt;
    FastPath fast_path(f);
    numeric::Segment first, second;
    if (!fast_path.segment_with_own_parameters(f["bounded_line1"], first) ||
        !fast_path.segment_with_own_parameters(f["bounded_line2"], second)) {
        return std::nullopt;
    }
    numeric::FloatingPointFlags::clear();
    numeric::BoundedLinesResult result =
        numeric::bounded_lines_intersection(first, second, *inclusive, fast_path.tolerances());
    // The flags and the disagreement are checked before the other outcomes, so no result is built
    // from a calculation that has to be repeated on the objects.
    if (numeric::FloatingPointFlags::raised() || result.outcome == numeric::BoundedLinesOutcome::disagree)
        return std::nullopt;
    if (result.outcome == numeric::BoundedLinesOutcome::none) return rt::none();
    return fast_path.planar_point(result.x, result.y);
}

// Requires the crossing to lie within both segments by asking for the one-sided intersection
// twice. (0, 0) to (4, 4) and (0, 4) to (4, 0) give (2, 2) both times, which is returned. If the
// first ended at (1, 1), the boxes would still overlap, but (2, 2) would lie outside it and the
// result would be None.
Object calculate_intersection_bounded_lines(
    const Arguments<calculate_intersection_bounded_lines_signature>& f) {
    if (auto result = bounded_lines_fast_path(f)) return *result;
    Handle line1 = f["bounded_line1"], line2 = f["bounded_line2"], inclusive = f["inclusive"];
    // This uses a few comparisons to settle segments that are clearly apart before any line
    // function is computed. With inclusive false it also settles those whose boxes only touch.
    if (boxes_apart(line1, line2, rt::is_true(inclusive))) return rt::none();
    Object one_sided = f.global(names::calculate_intersection_bounded_line_extended_line);
    Object first = rt::call(one_sided, line1, line2, inclusive);
    // The roles are exchanged, so this call limits the crossing to the second segment. Its y may
    // come from the other line function, hence the comparison of the two points below.
    Object second = rt::call(one_sided, line2, line1, inclusive);
    if (first.is_none() || second.is_none()) return rt::none();
    // When the points agree, or differ by rounding only, the one computed for the first segment is
    // returned, so the order of the arguments can show in the last digits.
    if (compare(first, second, Py_EQ)) return first;
    if (same_crossing(f, first, second, line1, line2)) return first;
    // Reached when both segments report a crossing but the two points differ by more than rounding
    // explains. The ValueError carries no message.
    PyErr_SetNone(PyExc_ValueError);
    rt::throw_current();
}

}  // namespace

// As with the class, extern gives the const definition external linkage. The `.name` string is the
// name Python callers use, and the parameters come from the signature next to the function.
extern const rt::FunctionDefinition calculate_intersection_bounded_line_with_y_function =
    rt::function_definition<calculate_intersection_bounded_line_with_y>(
        {.name = "calculate_intersection_bounded_line_with_y",
         .return_annotation = "Optional[float]",
         .doc = R"(
    Calculate x intersection between two points and y value. Return None if no intersection is found.

    :param line: The bounded line.
    :param y_intersection: The y value of the horizontal line.
    )"});

extern const rt::FunctionDefinition calculate_intersection_extended_line_with_y_function =
    rt::function_definition<calculate_intersection_extended_line_with_y>(
        {.name = "calculate_intersection_extended_line_with_y", .return_annotation = "float", .doc = R"(
    Calculates the intersection x value of a line at a given y value.

    .. code-block:: python

            /
        ---x------ y
          /

    :param line: The (extended) line.
    :param y_intersection: The y value of the horizontal line.
    )"});

extern const rt::FunctionDefinition line_is_horizontal_function = rt::function_definition<line_is_horizontal>(
    {.name = "line_is_horizontal", .return_annotation = "bool", .doc = R"(
    Returns True if line is horizontal.

    :param line: The line.
    )"});

extern const rt::FunctionDefinition line_is_vertical_function = rt::function_definition<line_is_vertical>(
    {.name = "line_is_vertical", .return_annotation = "bool", .doc = R"(
    Returns True if line is vertical.

    :param line: The line.
    )"});

// The leading underscore belongs to the Python name only. x_between_bounds, y_between_bounds and
// the intersection functions all end up in this one test, so a change of its tolerance or of its
// default reaches all of them.
extern const rt::FunctionDefinition between_bounds_function =
    rt::function_definition<between_bounds>({.name = "_between_bounds", .return_annotation = "bool"});

extern const rt::FunctionDefinition x_between_bounds_function = rt::function_definition<x_between_bounds>(
    {.name = "x_between_bounds", .return_annotation = "bool", .doc = R"(
    Method checks whether the x value is between the bounds x1 and x2.

    :param x: The x value.
    :param x1: Lower bound.
    :param x2: Upper bound.
    :param inclusive: True to count a value on a bound as between (default).
    )"});

extern const rt::FunctionDefinition y_between_bounds_function = rt::function_definition<y_between_bounds>(
    {.name = "y_between_bounds", .return_annotation = "bool", .doc = R"(
    Method checks whether the y value is between the bounds y1 and y2.

    :param y: The y value.
    :param y1: Lower bound.
    :param y2: Upper bound.
    :param inclusive: True to count a value on a bound as between (default).
    )"});

extern const rt::FunctionDefinition point_is_on_bounded_line_function =
    rt::function_definition<point_is_on_bounded_line>(
        {.name = "point_is_on_bounded_line", .return_annotation = "bool", .doc = R"(
    Check whether a given Point object is within the ends of a Line.

    :param point: The point.
    :param line: The line, or a pair of points.
    :param inclusive: True to count the end points as on the line (default).
    )"});

extern const rt::FunctionDefinition calculate_intersection_extended_line_with_x_function =
    rt::function_definition<calculate_intersection_extended_line_with_x>(
        {.name = "calculate_intersection_extended_line_with_x", .return_annotation = "Point", .doc = R"(
    Returns the point at which a given line intersects a vertical axis at position x.

    .. code-block:: python

            |  /
            | /
            |/
            x
           /|
          / |

    :param line: The (extended) line.
    :param x: The x value of the vertical axis.
    )"});

extern const rt::FunctionDefinition get_line_function_parameters_function =
    rt::function_definition<get_line_function_parameters>(
        {.name = "get_line_function_parameters", .return_annotation = "Tuple[float, float]", .doc = R"(
    Returns the line function parameters (a, b) of a line (y = ax + b).

    :param line: The line.
    )"});

// None is also the result for two lines that coincide, since only the slopes are compared before
// giving up.
extern const rt::FunctionDefinition calculate_intersection_extended_lines_function =
    rt::function_definition<calculate_intersection_extended_lines>(
        {.name = "calculate_intersection_extended_lines", .return_annotation = "Optional[Point]", .doc = R"(
    Calculate intersection between two lines defined by start/end points. The lines are assumed to extend infinitely:
    bounds are not taken account. Returns None if lines are parallel (i.e. no intersection exists).

    .. code-block:: python

        \     /
         \   /
          \ /
           x
          / \
         /   \

    :param extended_line1: The first line.
    :param extended_line2: The second line.
    )"});

// The two arguments are not interchangeable: exchanging them changes which line's ends limit the
// result.
extern const rt::FunctionDefinition calculate_intersection_bounded_line_extended_line_function =
    rt::function_definition<calculate_intersection_bounded_line_extended_line>(
        {.name = "calculate_intersection_bounded_line_extended_line",
         .return_annotation = "Optional[Point]",
         .doc = R"(
    Calculate intersection between line with fixed endpoints and line which is indefinitely extended.

    :param bounded_line: The line with fixed end points.
    :param extended_line: The line that extends indefinitely.
    :param inclusive: True to count an intersection at an end point (default).
    )"});

// Besides a point or None this can raise ValueError, so a caller that treats None as the only
// special case has to allow for that too.
extern const rt::FunctionDefinition calculate_intersection_bounded_lines_function =
    rt::function_definition<calculate_intersection_bounded_lines>(
        {.name = "calculate_intersection_bounded_lines", .return_annotation = "Optional[Point]", .doc = R"(
    Calculate intersection between two lines with fixed endpoints (2D only, Z-coordinate is ignored!).

    :param bounded_line1: The first line.
    :param bounded_line2: The second line.
    :param inclusive: True to count an intersection at an end point (default).
    )"});

}  // namespace quarnel::geometry
