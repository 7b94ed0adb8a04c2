// The planar line algebra on plain doubles: tolerant comparisons, bound
// tests, line parameters, the point-on-segment test and the extended and
// bounded intersections. No Python here.
//
// Every function gives bit for bit what the module's Python-level functions
// give on the same inputs when these are the doubles of exact floats, small
// ints or numpy float64 scalars: each operation below is the one the Python
// code performs, in the same order, on the same operands (the build forbids
// contraction into fused multiply-adds). Two things are the caller's:
//
// - The end points. `start` and `end` of a Segment are the transformed end
//   points, as the Line's matrix product makes them. `translate_point` gives
//   them for a matrix whose upper 3x3 block holds only 0s and 1s (the
//   identity and pure translations): every product is then exact, so the
//   result does not depend on the order or fusion of numpy's sums. For any
//   other matrix, numpy has to make them.
// - Floating-point exceptions. numpy warns (or raises, under np.errstate)
//   where one of its float64 operations divides by zero, overflows,
//   underflows or is invalid. A caller brackets the numeric code call with
//   FloatingPointFlags and, when any flag was raised, discards the result and
//   runs the Python-level code, which warns as numpy does. Comparisons here
//   are quiet (they raise no flag for nan), as Python's comparisons are.
#pragma once

#include <cmath>

#include "geometry/kernel/numeric/isclose.hpp"

namespace quarnel::geometry::numeric {

struct Point3 {
    double x, y, z;
};

// A segment between two transformed end points.
struct Segment {
    Point3 start, end;
};

// math.isclose on doubles and the package tolerances, shared by the numeric code.

// Point equality: x, then y, then z close with both package tolerances.
inline bool points_equal(const Point3& a, const Point3& b, const Tolerances& tolerances) {
    return isclose(a.x, b.x, tolerances) && isclose(a.y, b.y, tolerances) && isclose(a.z, b.z, tolerances);
}

// The transformed point (the first three rows of the product) of a row-major
// 4x4 matrix whose upper 3x3 block is the identity (its zeros of either sign)
// and of finite coordinates: every product is exact and at most two terms of
// each sum are non-zero, so the result is the one rounding of that sum
// whatever numpy's order or fusion (a sum of zeros is -0 only when every term
// is -0, in any order).
Point3 translate_point(const double* matrix, const Point3& p);

// Whether the upper 3x3 block of a row-major 4x4 matrix is the identity.
bool is_translation(const double* matrix);

// Line.horizontal: start.y close to end.y and start.x not close to end.x.
inline bool is_horizontal(const Segment& s, const Tolerances& t) {
    return isclose(s.start.y, s.end.y, t) && !isclose(s.start.x, s.end.x, t);
}

// Line.vertical: start.x close to end.x and start.y not close to end.y.
inline bool is_vertical(const Segment& s, const Tolerances& t) {
    return isclose(s.start.x, s.end.x, t) && !isclose(s.start.y, s.end.y, t);
}

// The line function y = slope·x + intercept; (nan, nan) when end.x - start.x
// is close to 0 (narrower than is_vertical: see Line.get_line_function_parameters).
struct LineFunction {
    double slope, intercept;
    bool vertical = false;  // the (nan, nan) of a line whose x's are close
};
LineFunction line_function(const Segment& s, const Tolerances& t);

// The outcome of _between_bounds: `close` to a bound (the function returns
// its `inclusive` argument), else strictly `inside` or `outside`.
enum class Bound { close, inside, outside };

// _between_bounds(x, x1, x2): close to x1, or else to x2, by isclose with
// abs_tol alone; else x1 < x < x2 or x2 < x < x1 (nan is outside).
inline Bound between_bounds(double x, double x1, double x2, const Tolerances& t) {
    if (isclose_absolute(x, x1, t) || isclose_absolute(x, x2, t)) return Bound::close;
    bool strictly = (std::isless(x1, x) && std::isless(x, x2)) || (std::isless(x2, x) && std::isless(x, x1));
    return strictly ? Bound::inside : Bound::outside;
}

// The truth of _between_bounds(x, x1, x2, inclusive).
inline bool between_bounds(double x, double x1, double x2, bool inclusive, const Tolerances& t) {
    Bound bound = between_bounds(x, x1, x2, t);
    return bound == Bound::close ? inclusive : bound == Bound::inside;
}

// calculate_intersection_extended_line_with_y: (y - b) / a, the x at which
// the line function reaches y; nan for a vertical line, an infinity or nan
// (with numpy's warning: a raised flag) for an exactly horizontal one.
double extended_line_x_at(const Segment& s, double y, const Tolerances& t);

// A planar point (z = 0) or none.
struct Intersection {
    bool found;
    double x, y;
};

// calculate_intersection_extended_lines: the crossing of the two infinite
// lines; none for two vertical lines and for slopes close by abs_tol alone.
// A vertical line crosses the other at its start point's x.
Intersection extended_lines_intersection(const Segment& line1, const Segment& line2, const Tolerances& t);

// calculate_intersection_bounded_line_extended_line.
Intersection bounded_line_extended_line_intersection(const Segment& bounded, const Segment& extended,
                                                     bool inclusive, const Tolerances& t);

// calculate_intersection_bounded_lines: `none`, a `point`, or `disagree`
// where the two one-sided intersections are neither equal points nor apart
// only by the rounding of their y's (the function then raises ValueError).
enum class BoundedLinesOutcome { none, point, disagree };
struct BoundedLinesResult {
    BoundedLinesOutcome outcome;
    double x, y;
};
BoundedLinesResult bounded_lines_intersection(const Segment& line1, const Segment& line2, bool inclusive,
                                              const Tolerances& t);

// Whether two one-sided intersections at (x1, y1) and (x2, y2) are the same
// crossing of the lines with the functions f1 and f2: equal points, or the
// same x and y's apart by no more than ISCLOSE_RTOL times the size of the
// terms that formed them (|a1·x| + |b1| + |a2·x| + |b2|). Exact arithmetic
// gives both the same y; rounding alone separates them, and for steep lines
// far from the origin it separates them by more than the point tolerance.
bool same_crossing(double x1, double y1, double x2, double y2, const LineFunction& f1, const LineFunction& f2,
                   const Tolerances& t);

// point_is_on_bounded_line on the segment between two points as Line(*line)
// gives them: `end_point` (the function returns `inclusive`), `inside` or
// `outside`. The caller has refused a degenerate segment (equal end points)
// with the Line constructor's error.
enum class OnSegment { end_point, inside, outside };
OnSegment point_on_segment(const Point3& point, const Segment& segment, const Tolerances& t);

// find_overlap(region_a, region_b, inclusive) of two regions given by their
// ends in either order: the overlap (lower end first, the value of region_a
// on a tie), or none. Only a start touching the other region's end is
// tolerant, by math.isclose's defaults (so touching at 0 is exact).
struct Interval {
    bool found;
    double start, end;
};
Interval interval_overlap(double start_a, double end_a, double start_b, double end_b, bool inclusive);

// Line.find_overlap of two lines: none, a `point` (the overlap has zero
// length within the point tolerance) at (x0, y0), or a `line` from (x0, y0)
// to (x1, y1), running the way `line` runs. Every value is a coordinate of
// the lines' end points or `line`'s intercept, never a new number.
enum class OverlapOutcome { none, point, line };
struct Overlap {
    OverlapOutcome outcome;
    double x0, y0, x1, y1;
};
Overlap line_overlap(const Segment& line, const Segment& other, bool inclusive, const Tolerances& t);

// Brackets a numeric call: clear() before, raised() after tells whether any
// operation raised a flag on which numpy would warn. Both are out of line, so
// the compiler cannot move the numeric code's arithmetic across them.
struct FloatingPointFlags {
    static void clear();
    static bool raised();
};

}  // namespace quarnel::geometry::numeric
