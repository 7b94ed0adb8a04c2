// The planar line algebra on doubles; see line.hpp for the rules.
#include "geometry/lines/numeric/line.hpp"

#include <cfenv>
#include <limits>
#include <utility>

namespace quarnel::geometry::numeric {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Python's max() and min() of the list [a, b]: the first item is kept unless
// the second compares greater (smaller), so nan keeps its place.
double max_of(double a, double b) { return std::isgreater(b, a) ? b : a; }
double min_of(double a, double b) { return std::isless(b, a) ? b : a; }

// The squared magnitude of a Vector of float64 components, x**2 + y**2 + z**2
// from the left; numpy's float64 power with exponent 2 is the C library's pow.
double squared_magnitude(double x, double y, double z) {
    // volatile: the compiler would otherwise turn pow(v, 2.0) into v * v
    volatile double two = 2.0;
    return std::pow(x, two) + std::pow(y, two) + std::pow(z, two);
}

struct Vector3 {
    double x, y, z;
};

// Vector.normalize(): each component divided by math.sqrt of the squared magnitude.
Vector3 normalized(const Vector3& v, double magnitude) {
    return {v.x / magnitude, v.y / magnitude, v.z / magnitude};
}

// Vector equality: x, then y, then z close with both package tolerances.
bool vectors_equal(const Vector3& a, const Vector3& b, const Tolerances& t) {
    return isclose(a.x, b.x, t) && isclose(a.y, b.y, t) && isclose(a.z, b.z, t);
}

// Point.vector_to: the vector from `from` to `to`, component by component.
Vector3 vector_between(const Point3& from, const Point3& to) {
    return {to.x - from.x, to.y - from.y, to.z - from.z};
}

// The planar point of an intersection, its z the integer 0 of Point(x, y).
Point3 planar(const Intersection& p) { return {p.x, p.y, 0.0}; }

// Line function at x: a·x + b.
Intersection at_x(double x, const LineFunction& f) { return {true, x, f.slope * x + f.intercept}; }

}  // namespace

bool is_translation(const double* m) {
    return m[0] == 1.0 && m[1] == 0.0 && m[2] == 0.0     // first row
           && m[4] == 0.0 && m[5] == 1.0 && m[6] == 0.0  // second row
           && m[8] == 0.0 && m[9] == 0.0 && m[10] == 1.0;
}

Point3 translate_point(const double* m, const Point3& p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

LineFunction line_function(const Segment& s, const Tolerances& t) {
    if (isclose(s.end.x - s.start.x, 0.0, t)) return {not_a_number, not_a_number, true};
    double slope = (s.end.y - s.start.y) / (s.end.x - s.start.x);
    return {slope, s.start.y - slope * s.start.x};
}

double extended_line_x_at(const Segment& s, double y, const Tolerances& t) {
    LineFunction f = line_function(s, t);
    return (y - f.intercept) / f.slope;
}

Intersection extended_lines_intersection(const Segment& line1, const Segment& line2, const Tolerances& t) {
    bool vertical1 = is_vertical(line1, t), vertical2 = is_vertical(line2, t);
    if (vertical1 && vertical2) return {false, 0.0, 0.0};
    if (vertical1) return at_x(line1.start.x, line_function(line2, t));
    if (vertical2) return at_x(line2.start.x, line_function(line1, t));
    LineFunction f1 = line_function(line1, t), f2 = line_function(line2, t);
    if (isclose_absolute(f1.slope, f2.slope, t)) return {false, 0.0, 0.0};  // parallel or the same line
    double x = (f1.intercept - f2.intercept) / (f2.slope - f1.slope);
    return at_x(x, f1);  // y from the first line's function
}

Intersection bounded_line_extended_line_intersection(const Segment& bounded, const Segment& extended,
                                                     bool inclusive, const Tolerances& t) {
    Intersection p = extended_lines_intersection(bounded, extended, t);
    if (!p.found) return p;
    const Point3 &s = bounded.start, &e = bounded.end;
    // a horizontal segment is decided on x alone, a vertical one on y alone
    if (is_horizontal(bounded, t) && between_bounds(p.x, s.x, e.x, inclusive, t)) return p;
    if (is_vertical(bounded, t) && between_bounds(p.y, s.y, e.y, inclusive, t)) return p;
    if (between_bounds(p.x, s.x, e.x, inclusive, t) && between_bounds(p.y, s.y, e.y, inclusive, t)) return p;
    if (inclusive && (points_equal(planar(p), s, t) || points_equal(planar(p), e, t))) return p;
    return {false, 0.0, 0.0};
}

bool same_crossing(double x1, double y1, double x2, double y2, const LineFunction& f1, const LineFunction& f2,
                   const Tolerances& t) {
    if (!isclose(x1, x2, t)) return false;
    double size = std::fabs(f1.slope * x1) + std::fabs(f1.intercept) + std::fabs(f2.slope * x1) +
                  std::fabs(f2.intercept);
    return std::islessequal(std::fabs(y1 - y2), t.relative * size);
}

BoundedLinesResult bounded_lines_intersection(const Segment& line1, const Segment& line2, bool inclusive,
                                              const Tolerances& t) {
    constexpr BoundedLinesResult none{BoundedLinesOutcome::none, 0.0, 0.0};
    double max_x1 = max_of(line1.start.x, line1.end.x), min_x1 = min_of(line1.start.x, line1.end.x);
    double max_x2 = max_of(line2.start.x, line2.end.x), min_x2 = min_of(line2.start.x, line2.end.x);
    double max_y1 = max_of(line1.start.y, line1.end.y), min_y1 = min_of(line1.start.y, line1.end.y);
    double max_y2 = max_of(line2.start.y, line2.end.y), min_y2 = min_of(line2.start.y, line2.end.y);
    if (inclusive) {
        // boxes that only touch go on
        if (std::isless(max_x1, min_x2) || std::isgreater(min_x1, max_x2) || std::isless(max_y1, min_y2) ||
            std::isgreater(min_y1, max_y2))
            return none;
    } else if (std::islessequal(max_x1, min_x2) || std::isgreaterequal(min_x1, max_x2) ||
               std::islessequal(max_y1, min_y2) || std::isgreaterequal(min_y1, max_y2)) {
        return none;  // boxes that only touch are rejected too
    }
    Intersection first = bounded_line_extended_line_intersection(line1, line2, inclusive, t);
    Intersection second = bounded_line_extended_line_intersection(line2, line1, inclusive, t);
    if (!first.found || !second.found) return none;
    if (points_equal(planar(first), planar(second), t)) return {BoundedLinesOutcome::point, first.x, first.y};
    if (same_crossing(first.x, first.y, second.x, second.y, line_function(line1, t), line_function(line2, t),
                      t)) {
        return {BoundedLinesOutcome::point, first.x, first.y};
    }
    return {BoundedLinesOutcome::disagree, 0.0, 0.0};
}

OnSegment point_on_segment(const Point3& point, const Segment& segment, const Tolerances& t) {
    if (points_equal(point, segment.start, t) || points_equal(point, segment.end, t))
        return OnSegment::end_point;
    Vector3 to_point = vector_between(segment.start, point);
    double distance = std::sqrt(squared_magnitude(to_point.x, to_point.y, to_point.z));
    Vector3 along = vector_between(segment.start, segment.end);
    double length = std::sqrt(squared_magnitude(along.x, along.y, along.z));
    // the same direction as the segment, and nearer the start than its end
    bool inside = vectors_equal(normalized(to_point, distance), normalized(along, length), t) &&
                  std::isless(distance, length);
    return inside ? OnSegment::inside : OnSegment::outside;
}

Interval interval_overlap(double start_a, double end_a, double start_b, double end_b, bool inclusive) {
    if (std::isgreater(start_a, end_a)) std::swap(start_a, end_a);
    if (std::isgreater(start_b, end_b)) std::swap(start_b, end_b);
    bool touching = isclose(start_a, end_b, default_relative_tolerance, 0.0) ||
                    isclose(start_b, end_a, default_relative_tolerance, 0.0);
    if (inclusive) {
        if (!touching && (std::isgreater(start_a, end_b) || std::isgreater(start_b, end_a)))
            return {false, 0.0, 0.0};
    } else if (touching || std::isgreaterequal(start_a, end_b) || std::isgreaterequal(start_b, end_a)) {
        return {false, 0.0, 0.0};
    }
    return {true, std::isgreater(start_b, start_a) ? start_b : start_a,
            std::isless(end_b, end_a) ? end_b : end_a};
}

namespace {

// _check_overlap_sign_x/_y: the overlap reversed where it does not run the
// way the line runs from `from` to `to` (both tests exact, with 0).
Interval in_direction(const Interval& overlap, double from, double to) {
    bool ascending = std::isgreater(overlap.end - overlap.start, 0.0);
    bool increasing = std::isgreater(to - from, 0.0);
    if (ascending != increasing) return {true, overlap.end, overlap.start};
    return overlap;
}

// Line(Point(x0, y0), Point(x1, y1)), or Point(x0, y0) where the two ends
// are equal points (the constructor's ValueError).
Overlap overlap_result(double x0, double y0, double x1, double y1, const Tolerances& t) {
    if (points_equal({x0, y0, 0.0}, {x1, y1, 0.0}, t)) return {OverlapOutcome::point, x0, y0, x0, y0};
    return {OverlapOutcome::line, x0, y0, x1, y1};
}

}  // namespace

Overlap line_overlap(const Segment& line, const Segment& other, bool inclusive, const Tolerances& t) {
    constexpr Overlap none{OverlapOutcome::none, 0.0, 0.0, 0.0, 0.0};
    const Point3 &s = line.start, &e = line.end;
    bool vertical = is_vertical(line, t), other_vertical = is_vertical(other, t);
    if (vertical && other_vertical) {
        if (!isclose_absolute(s.x, other.start.x, t)) return none;
        Interval y = interval_overlap(s.y, e.y, other.start.y, other.end.y, inclusive);
        if (!y.found) return none;
        y = in_direction(y, s.y, e.y);
        return overlap_result(s.x, y.start, s.x, y.end, t);
    }
    if (vertical || other_vertical) return none;
    LineFunction mine = line_function(line, t), theirs = line_function(other, t);
    if (!isclose(mine.slope, theirs.slope, t) || !isclose(mine.intercept, theirs.intercept, t)) return none;
    Interval x = interval_overlap(s.x, e.x, other.start.x, other.end.x, inclusive);
    Interval y = isclose(mine.slope, 0.0, t)  // horizontal by its slope: this line's intercept
                     ? Interval{true, mine.intercept, mine.intercept}
                     : interval_overlap(s.y, e.y, other.start.y, other.end.y, inclusive);
    if (!x.found || !y.found) return none;
    x = in_direction(x, s.x, e.x);
    y = in_direction(y, s.y, e.y);
    return overlap_result(x.start, y.start, x.end, y.end, t);
}

namespace {
constexpr int numpy_flags = FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID;
}

void FloatingPointFlags::clear() { std::feclearexcept(numpy_flags); }

bool FloatingPointFlags::raised() { return std::fetestexcept(numpy_flags) != 0; }

}  // namespace quarnel::geometry::numeric
