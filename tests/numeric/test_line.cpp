// The numeric line code against the cases of the line functions.
#include <cmath>
#include <limits>

#include "geometry/lines/numeric/line.hpp"
#include "tests/numeric/check.hpp"

using namespace quarnel::geometry::numeric;

namespace {

// The first value is the relative bound, the second the absolute one. Near 0 the absolute 1e-4
// decides; near 1e6 the relative part is larger, 1e6 · 1e-9 = 1e-3.
const Tolerances package{1e-9, 1e-4};
const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// The heights come last and default to 0, so segment(0, 0, 0, 0, 0, 1) runs from (0, 0, 0) to (0,
// 0, 1) and changes in z alone.
Segment segment(double x1, double y1, double x2, double y2, double z1 = 0.0, double z2 = 0.0) {
    return {{x1, y1, z1}, {x2, y2, z2}};
}

// Compares with == and no tolerance, so the expected coordinates must be exact doubles. A NaN
// coordinate makes it false, which is why the case with NaN results tests isnan itself.
bool at(const Intersection& p, double x, double y) { return p.found && p.x == x && p.y == y; }

void test_isclose() {
    CHECK(isclose(1.0, 1.0, 0.0, 0.0));
    // inf - inf is NaN, so a bare test of the difference would reject this pair; equal values must
    // pass even with both bounds at 0.
    CHECK(isclose(inf, inf, 0.0, 0.0));
    // With a relative bound of 1.0 both the difference and the allowance come to inf, and inf <=
    // inf holds. Infinities therefore need a rule of their own.
    CHECK(!isclose(inf, -inf, 1.0, 1.0));
    CHECK(!isclose(nan_value, nan_value, 1.0, 1.0));
    CHECK(!isclose(0.0, 1e-300, 1e-9, 0.0));  // a comparison with 0 under defaults is exact
    CHECK(isclose(1.0, 1.0 + 1e-12, default_relative_tolerance, 0.0));
    CHECK(isclose(0.0, 1e-4, package));  // the absolute bound is inclusive
    CHECK(!isclose(0.0, 1.0001e-4, package));
    CHECK(isclose_absolute(1e6, 1e6 + 5e-4, package));  // 1e-9 relative of 1e6
    // Without the relative part the gap of 5e-4 exceeds the absolute 1e-4, although the same pair
    // is close in the check above.
    CHECK(!isclose(1e6, 1e6 + 5e-4, 0.0, 1e-4));
}

void test_between_bounds() {
    CHECK(between_bounds(1.0, 0.0, 2.0, package) == Bound::inside);
    // The bounds may come in either order.
    CHECK(between_bounds(1.0, 2.0, 0.0, package) == Bound::inside);
    CHECK(between_bounds(3.0, 0.0, 2.0, package) == Bound::outside);
    CHECK(between_bounds(0.0, 0.0, 2.0, package) == Bound::close);
    // This form takes a flag that says whether a value close to a bound counts as between; 0.00005
    // is within 1e-4 of 0.
    CHECK(!between_bounds(0.00005, 0.0, 2.0, false, package));  // inside, but close to a bound
    // With equal bounds nothing can lie strictly inside, so the flag alone decides.
    CHECK(between_bounds(1.0, 1.0, 1.0, true, package));
    CHECK(!between_bounds(1.0, 1.0, 1.0, false, package));
    CHECK(between_bounds(inf, 0.0, 2.0, package) == Bound::outside);
    // NaN compares false with everything, so a test for "below the low bound or above the high
    // one" would let it pass as inside.
    CHECK(between_bounds(nan_value, 0.0, 2.0, package) == Bound::outside);
}

void test_orientation_and_parameters() {
    CHECK(!is_horizontal(segment(0, 0, 2, 2), package) && !is_vertical(segment(0, 0, 2, 2), package));
    CHECK(is_vertical(segment(1, 0, 1, 5), package) && !is_horizontal(segment(1, 0, 1, 5), package));
    // Orientation is judged in x and y: the rise of 5 in z does not matter.
    CHECK(is_horizontal(segment(0, 0, 1, 0, 0, 5), package));
    // Without any extent in x and y the segment has no direction in the plane, so it is neither
    // horizontal nor vertical, although both of its differences are 0.
    CHECK(!is_horizontal(segment(0, 0, 0, 0, 0, 1), package) &&
          !is_vertical(segment(0, 0, 0, 0, 0, 1), package));
    LineFunction diagonal = line_function(segment(0, 0, 2, 2), package);
    CHECK(diagonal.slope == 1.0 && diagonal.intercept == 0.0);
    LineFunction vertical = line_function(segment(1, 0, 1, 5), package);
    // NaN in both fields marks a line that has no slope.
    CHECK(std::isnan(vertical.slope) && std::isnan(vertical.intercept));
    LineFunction reversed = line_function(segment(4, 3, 0, 3), package);
    // The slope is 0 / (0 - 4) = -0.0. Since -0.0 == 0.0 holds, the sign needs signbit, and it
    // decides between inf and -inf when a height is divided by the slope.
    CHECK(reversed.slope == 0.0 && std::signbit(reversed.slope) && reversed.intercept == 3.0);
    // vertical by the relative tolerance, yet with a finite steep slope
    Segment far = segment(1e8, 0, 1e8 + 0.05, 10);
    // At 1e8 the relative bound allows 1e8 · 1e-9 = 0.1, more than the 0.05 between the x's, while
    // the slope is about 10 / 0.05 = 200. So is_vertical does not imply a NaN slope.
    CHECK(is_vertical(far, package) && std::isfinite(line_function(far, package).slope));
}

void test_extended_line_x_at() {
    CHECK(extended_line_x_at(segment(0, 0, 2, 2), 1, package) == 1.0);
    // A vertical line gives NaN, not its constant x of 1.
    CHECK(std::isnan(extended_line_x_at(segment(1, 0, 1, 5), 2, package)));
    // The line stays at y = 3 and never reaches 5: (5 - 3) / 0.0 is inf, so a missing crossing
    // shows here as an infinity, not as NaN.
    CHECK(extended_line_x_at(segment(0, 3, 4, 3), 5, package) == inf);
    CHECK(extended_line_x_at(segment(4, 3, 0, 3), 5, package) == -inf);  // the slope is -0.0
}

void test_extended_intersections() {
    CHECK(at(extended_lines_intersection(segment(0, 0, 2, 2), segment(0, 2, 2, 0), package), 1.0, 1.0));
    // y = x and y = 3 - x meet at (1.5, 1.5), which lies on neither segment: the first ends at x =
    // 1 and the second starts at x = 3.
    CHECK(at(extended_lines_intersection(segment(0, 0, 1, 1), segment(3, 0, 4, -1), package), 1.5, 1.5));
    // The vertical line gives x = 2 and the other line gives y = 3; the next check swaps the
    // arguments, so either one may be the vertical.
    CHECK(at(extended_lines_intersection(segment(2, 0, 2, 5), segment(0, 3, 4, 3), package), 2.0, 3.0));
    CHECK(at(extended_lines_intersection(segment(0, 3, 4, 3), segment(2, 0, 2, 5), package), 2.0, 3.0));
    // Identical lines share endless points, so no single one is reported.
    CHECK(!extended_lines_intersection(segment(1, 0, 1, 5), segment(1, 0, 1, 5), package).found);
    CHECK(!extended_lines_intersection(segment(0, 0, 1, 1), segment(0, 1, 1, 2), package).found);
    Intersection z_only =
        extended_lines_intersection(segment(0, 0, 0, 0, 0, 1), segment(0, 0, 1, 2), package);
    // Found can be true while both coordinates are NaN, so a caller can't take found alone as
    // proof of a usable point.
    CHECK(z_only.found && std::isnan(z_only.x) && std::isnan(z_only.y));
}

void test_bounded_line_extended_line() {
    CHECK(at(bounded_line_extended_line_intersection(segment(0, 0, 2, 2), segment(0, 2, 2, 0), true, package),
             1, 1));
    // y = x and y = 3 - x cross at (1.5, 1.5), beyond the end (1, 1) of the first segment, the
    // bounded one.
    CHECK(!bounded_line_extended_line_intersection(segment(0, 0, 1, 1), segment(0, 3, 3, 0), true, package)
               .found);
    // The second segment lies on y = 2 - x, far from the crossing at (1, 1); as the extended line
    // it still reaches it.
    CHECK(at(
        bounded_line_extended_line_intersection(segment(0, 0, 2, 2), segment(10, -8, 11, -9), true, package),
        1, 1));
    CHECK(
        at(bounded_line_extended_line_intersection(segment(0, 1, 4, 1), segment(2, 0, 2, 5), false, package),
           2, 1));
    // The crossing (2, 0) is an end of the bounded segment: the inclusive flag accepts it here and
    // the exclusive form below refuses it.
    CHECK(
        at(bounded_line_extended_line_intersection(segment(0, 0, 2, 0), segment(2, -1, 2, 1), true, package),
           2, 0));
    CHECK(!bounded_line_extended_line_intersection(segment(0, 0, 2, 0), segment(2, -1, 2, 1), false, package)
               .found);
}

// Keeps the outcome alone, for cases where the coordinates don't matter.
BoundedLinesOutcome outcome(const Segment& a, const Segment& b, bool inclusive) {
    return bounded_lines_intersection(a, b, inclusive, package).outcome;
}

void test_bounded_lines() {
    BoundedLinesResult crossing =
        bounded_lines_intersection(segment(0, 0, 2, 2), segment(0, 2, 2, 0), false, package);
    CHECK(crossing.outcome == BoundedLinesOutcome::point && crossing.x == 1.0 && crossing.y == 1.0);
    CHECK(outcome(segment(0, 0, 1, 1), segment(1, 1, 2, 0), true) == BoundedLinesOutcome::point);
    CHECK(outcome(segment(0, 0, 1, 1), segment(1, 1, 2, 0), false) == BoundedLinesOutcome::none);
    // (1, 0) is inside the first segment but an end of the second. The exclusive form needs a
    // point inside both, so the next check expects none.
    CHECK(outcome(segment(0, 0, 2, 0), segment(1, 0, 1, 1), true) == BoundedLinesOutcome::point);
    CHECK(outcome(segment(0, 0, 2, 0), segment(1, 0, 1, 1), false) == BoundedLinesOutcome::none);
    CHECK(outcome(segment(0, 0, 2, 0), segment(1, -1, 1, 1), false) == BoundedLinesOutcome::point);
    // y = x and y = 2x - 4 meet at (4, 4), past the ends of both segments.
    CHECK(outcome(segment(0, 0, 1, 1), segment(2, 0, 3, 2), true) == BoundedLinesOutcome::none);
    // The segments share the stretch from (1, 1) to (2, 2), which is not a single point;
    // line_overlap is what reports shared stretches.
    CHECK(outcome(segment(0, 0, 2, 2), segment(1, 1, 3, 3), true) == BoundedLinesOutcome::none);  // collinear
    // steep, nearly parallel segments far from the origin: the y's of the two
    // one-sided intersections differ by rounding alone
    Segment a = segment(7493860.291067043, -5005.424755574591, 7493860.482857647, 4994.575244425409);
    Segment b = segment(7493860.331209789, -6005.424755574591, 7493860.298714539, 5994.575244425409);
    Intersection first = bounded_line_extended_line_intersection(a, b, true, package);
    Intersection second = bounded_line_extended_line_intersection(b, a, true, package);
    // Confirms that the numbers still produce the intended situation. The slope of b is about
    // 12000 / -0.0325 = -369000, so its intercept is near 2.8e12, where neighbouring doubles are
    // about 5e-4 apart, more than the absolute bound of 1e-4.
    CHECK(first.found && second.found && first.x == second.x && !isclose(first.y, second.y, package));
    BoundedLinesResult steep = bounded_lines_intersection(a, b, true, package);
    // Demanding that both y's agree would lose this crossing. The result carries the coordinates
    // found with a as the bounded line.
    CHECK(steep.outcome == BoundedLinesOutcome::point && steep.x == first.x && steep.y == first.y);
}

OnSegment on(double x, double y, double z, const Segment& s) {
    return point_on_segment({x, y, z}, s, package);
}

void test_point_on_segment() {
    Segment s = segment(0, 0, 2, 0);
    CHECK(on(1, 0, 0, s) == OnSegment::inside);
    CHECK(on(0, 0, 0, s) == OnSegment::end_point && on(2, 0, 0, s) == OnSegment::end_point);
    CHECK(on(3, 0, 0, s) == OnSegment::outside && on(-1, 0, 0, s) == OnSegment::outside);
    // Height counts here, unlike in the orientation tests: (1, 0, 1) is directly above the segment
    // and still outside.
    CHECK(on(1, 1, 0, s) == OnSegment::outside && on(1, 0, 1, s) == OnSegment::outside);
    CHECK(on(1, 1, 1, segment(0, 0, 2, 2, 0, 2)) == OnSegment::inside);
}

bool interval(const Interval& i, double start, double end) {
    return i.found && i.start == start && i.end == end;
}

void test_interval_overlap() {
    CHECK(interval(interval_overlap(2, 4, 3, 5, false), 3, 4));
    // Either interval may be given backwards; the result still runs from 3 to 4.
    CHECK(interval(interval_overlap(4, 2, 5, 3, false), 3, 4));
    CHECK(!interval_overlap(2, 3, 3, 4, false).found);
    // Intervals that merely touch share one value, which the last argument admits.
    CHECK(interval(interval_overlap(2, 3, 3, 4, true), 3, 3));
    // A single value strictly inside the other interval is found even when touching is not
    // admitted; at a bound, as in the next check, it is refused.
    CHECK(interval(interval_overlap(3, 3, 2, 4, false), 3, 3));
    CHECK(!interval_overlap(3, 3, 3, 5, false).found);
    CHECK(!interval_overlap(1, 2, 3, 4, true).found);
    // The gap of 1e-10 counts as touching. The start is the larger low end, 3, and the end the
    // smaller high end, 3 - 1e-10, so start can exceed end slightly.
    CHECK(interval(interval_overlap(2, 3 - 1e-10, 3, 4, true), 3, 3 - 1e-10));
    // The reverse case: a shared length of 1e-10 near 3 is treated as mere contact.
    CHECK(!interval_overlap(2, 3 + 1e-10, 3, 4, false).found);
    CHECK(!interval_overlap(-1, 0, 0, 1, false).found);
    // Next to 0 a relative bound allows nothing, so even 1e-20 is a real stretch.
    CHECK(interval(interval_overlap(-1, 1e-20, 0, 1, false), 0, 1e-20));
}

// The order of the two ends matters, so this also checks the direction of the overlap.
bool overlap_is(const Overlap& o, OverlapOutcome outcome, double x0, double y0, double x1, double y1) {
    return o.outcome == outcome && o.x0 == x0 && o.y0 == y0 && o.x1 == x1 && o.y1 == y1;
}

void test_line_overlap() {
    const auto line = OverlapOutcome::line;
    // The result runs in the direction of the first segment, from 2 to 4, although the second runs
    // from 6 down to 2. Reversing the first, as below, swaps the ends.
    CHECK(
        overlap_is(line_overlap(segment(0, 0, 4, 4), segment(6, 6, 2, 2), false, package), line, 2, 2, 4, 4));
    CHECK(
        overlap_is(line_overlap(segment(4, 4, 0, 0), segment(6, 6, 2, 2), false, package), line, 4, 4, 2, 2));
    CHECK(overlap_is(line_overlap(segment(0, 4, 4, 0), segment(1, 3, 5, -1), false, package), line, 1, 3, 4,
                     0));
    CHECK(line_overlap(segment(0, 0, 1, 1), segment(1, 1, 2, 2), false, package).outcome ==
          OverlapOutcome::none);
    // A single shared point is returned with both ends equal.
    CHECK(overlap_is(line_overlap(segment(0, 0, 1, 1), segment(1, 1, 2, 2), true, package),
                     OverlapOutcome::point, 1, 1, 1, 1));
    // The x's differ by 1e-12 and count as the same line; the result has exactly the x of the
    // first segment.
    CHECK(overlap_is(line_overlap(segment(1, 0, 1, 4), segment(1 + 1e-12, 3, 1 + 1e-12, 6), false, package),
                     line, 1, 3, 1, 4));
    // The segments cross at (1, 2), but a crossing is not an overlap.
    CHECK(line_overlap(segment(1, 0, 1, 4), segment(0, 2, 3, 2), false, package).outcome ==
          OverlapOutcome::none);
    CHECK(line_overlap(segment(0, 0, 2, 2), segment(0, 1, 2, 3), false, package).outcome ==
          OverlapOutcome::none);
    CHECK(
        overlap_is(line_overlap(segment(0, 2, 3, 2), segment(1, 2, 5, 2), false, package), line, 1, 2, 3, 2));
}

void test_translation() {
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrices are stored row by row, so the offsets 0.5, -2 and 3 are elements 3, 7 and 11.
    const double moved[16] = {1, 0, 0, 0.5, 0, 1, 0, -2, 0, 0, 1, 3, 0, 0, 0, 1};
    const double rotated[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CHECK(is_translation(identity) && is_translation(moved) && !is_translation(rotated));
    Point3 p = translate_point(moved, {1.25, 2.0, -3.0});
    CHECK(p.x == 1.75 && p.y == 0.0 && p.z == 0.0 && !std::signbit(p.z));
    Point3 zero = translate_point(identity, {-0.0, 1.0, 2.0});
    CHECK(zero.x == 0.0 && !std::signbit(zero.x));  // x·1 + y·0 + z·0 + 0 is +0
}

void test_flags() {
    // Floating-point flags stay set until cleared, so one left by the arithmetic of earlier tests
    // could satisfy the check below.
    FloatingPointFlags::clear();
    // Volatile forces the division to happen at run time; one evaluated while compiling would
    // raise no flag.
    volatile double zero = 0.0;
    volatile double quotient = 1.0 / zero;
    (void)quotient;
    CHECK(FloatingPointFlags::raised());
    FloatingPointFlags::clear();
    CHECK(!FloatingPointFlags::raised());
}

}  // namespace

int main() {
    test_isclose();
    test_between_bounds();
    test_orientation_and_parameters();
    test_extended_line_x_at();
    test_extended_intersections();
    test_bounded_line_extended_line();
    test_bounded_lines();
    test_point_on_segment();
    test_interval_overlap();
    test_line_overlap();
    test_translation();
    test_flags();
    return quarnel::native_test::report();
}
