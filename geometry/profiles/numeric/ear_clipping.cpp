#include "geometry/profiles/numeric/ear_clipping.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace quarnel::geometry::numeric {

namespace {

// math.isclose's relative tolerance when a call passes abs_tol alone.
constexpr double default_relative = numeric::default_relative_tolerance;
// The bias of the barycentric denominator of the inside test.
constexpr double inside_bias = 1e-7;

// The quadratic loops count one step on the caller's Interrupt every this
// many inner iterations (at the iterations whose index is a multiple of it),
// which keeps the counting out of the innermost work.
constexpr std::size_t iterations_per_step = 64;
bool counts_a_step(std::size_t index) { return index % iterations_per_step == 0; }

// x ** 2 as float's and numpy's power compute it (not x * x, which can
// differ in the last bit); volatile keeps the compiler from making it x * x.
double square(double x) {
    volatile double exponent = 2.0;
    return std::pow(x, exponent);
}

// A coordinate of a line end as the identity matrix returns it.
Corner transformed(const Corner& c) { return {c.x + 0.0, c.y + 0.0, c.z + 0.0}; }

// One term of circumference_is_clockwise's sum, for the pair (a, b).
double orientation_term(const Corner& a, const Corner& b) { return (b.x - a.x) * (b.y + a.y); }

struct Vector3 {
    double x, y, z;
};

Vector3 difference(const Corner& to, const Corner& from) {
    return {to.x - from.x, to.y - from.y, to.z - from.z};
}

// Vector.magnitude: math.sqrt(x ** 2 + y ** 2 + z ** 2).
double magnitude(const Vector3& v) { return std::sqrt(square(v.x) + square(v.y) + square(v.z)); }

Vector3 divided(const Vector3& v, double m) { return {v.x / m, v.y / m, v.z / m}; }

// Vector == Vector, per component, stopping at the first pair not close.
bool vectors_equal(const Vector3& a, const Vector3& b, Tolerances t) {
    return isclose(a.x, b.x, t.relative, t.absolute) && isclose(a.y, b.y, t.relative, t.absolute) &&
           isclose(a.z, b.z, t.relative, t.absolute);
}

// ---- the planar line functions on a line's transformed ends ----

struct Segment {
    Corner start, end;  // transformed
};

Segment segment(const Corner& a, const Corner& b) { return {transformed(a), transformed(b)}; }

bool is_vertical(const Segment& l, Tolerances t) {
    return isclose(l.start.x, l.end.x, t.relative, t.absolute) &&
           !isclose(l.start.y, l.end.y, t.relative, t.absolute);
}

bool is_horizontal(const Segment& l, Tolerances t) {
    return isclose(l.start.y, l.end.y, t.relative, t.absolute) &&
           !isclose(l.start.x, l.end.x, t.relative, t.absolute);
}

// (a, b) of y = a x + b, or (nan, nan) when the x's are within the absolute tolerance.
void line_function(const Segment& l, Tolerances t, double& a, double& b) {
    if (isclose(l.end.x - l.start.x, 0.0, t.relative, t.absolute)) {
        a = b = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    a = (l.end.y - l.start.y) / (l.end.x - l.start.x);
    b = l.start.y - a * l.start.x;
}

// A planar point, z = 0.
struct Crossing {
    double x, y;
};

Crossing at_x(const Segment& l, double x, Tolerances t) {
    double a, b;
    line_function(l, t, a, b);
    return {x, a * x + b};
}

// The crossing of the two infinite lines, if they are not parallel.
std::optional<Crossing> extended_crossing(const Segment& l1, const Segment& l2, Tolerances t) {
    bool vertical1 = is_vertical(l1, t);
    if (vertical1 && is_vertical(l2, t)) return std::nullopt;
    if (vertical1) return at_x(l2, l1.start.x, t);
    if (is_vertical(l2, t)) return at_x(l1, l2.start.x, t);
    double a1, b1, a2, b2;
    line_function(l1, t, a1, b1);
    line_function(l2, t, a2, b2);
    if (isclose(a1, a2, default_relative, t.absolute)) return std::nullopt;
    double x = (b1 - b2) / (a2 - a1);
    return Crossing{x, a1 * x + b1};
}

// _between_bounds(x, x1, x2) with inclusive=True.
bool between_bounds(double x, double x1, double x2, Tolerances t) {
    if (isclose(x, x1, default_relative, t.absolute) || isclose(x, x2, default_relative, t.absolute))
        return true;
    return (x1 < x && x < x2) || (x2 < x && x < x1);
}

bool crossing_equals(const Crossing& c, const Corner& p, Tolerances t) {
    return corners_equal({c.x, c.y, 0.0}, p, t);
}

// calculate_intersection_bounded_line_extended_line with inclusive=True.
std::optional<Crossing> bounded_extended_crossing(const Segment& bounded, const Segment& extended,
                                                  Tolerances t) {
    std::optional<Crossing> p = extended_crossing(bounded, extended, t);
    if (!p) return std::nullopt;
    const Corner& s = bounded.start;
    const Corner& e = bounded.end;
    if (is_horizontal(bounded, t) && between_bounds(p->x, s.x, e.x, t)) return p;
    if (is_vertical(bounded, t) && between_bounds(p->y, s.y, e.y, t)) return p;
    if (between_bounds(p->x, s.x, e.x, t) && between_bounds(p->y, s.y, e.y, t)) return p;
    if (crossing_equals(*p, s, t) || crossing_equals(*p, e, t)) return p;
    return std::nullopt;
}

// Python's max and min of a two-item list [a, b].
double max_of(double a, double b) { return b > a ? b : a; }
double min_of(double a, double b) { return b < a ? b : a; }

enum class Meeting { apart, meet, unequal_crossings };

// calculate_intersection_bounded_lines with inclusive=True: whether the two
// segments meet, or the two one-sided crossings disagree (a bare ValueError).
Meeting segments_meet(const Segment& l1, const Segment& l2, Tolerances t) {
    if (max_of(l1.start.x, l1.end.x) < min_of(l2.start.x, l2.end.x) ||  // boxes apart in x
        min_of(l1.start.x, l1.end.x) > max_of(l2.start.x, l2.end.x) ||
        max_of(l1.start.y, l1.end.y) < min_of(l2.start.y, l2.end.y) ||  // boxes apart in y
        min_of(l1.start.y, l1.end.y) > max_of(l2.start.y, l2.end.y)) {
        return Meeting::apart;
    }
    std::optional<Crossing> first = bounded_extended_crossing(l1, l2, t);
    std::optional<Crossing> second = bounded_extended_crossing(l2, l1, t);
    if (!first || !second) return Meeting::apart;
    if (corners_equal({first->x, first->y, 0.0}, {second->x, second->y, 0.0}, t)) return Meeting::meet;
    return Meeting::unequal_crossings;
}

// ---- the on-edge test, with a cheap exact rejection in front ----

// One edge of a candidate ear, prepared for many on-edge tests.
struct Edge {
    Corner start, end;  // transformed
    Vector3 direction;  // unit
    double length;
    double min_x, max_x, min_y, max_y;  // the box, grown by a margin outside which no point is on the edge
    double sideways;                    // see off_line
};

// The test is true only for a point within the tolerance of an end, or one
// whose unit vector from the start is within the tolerance of the unit
// direction (each component off by at most max(atol, rtol)) and whose
// distance is below the length: such a point lies within length * that
// allowance of the segment in each coordinate. The margin doubles every
// allowance and adds room for rounding, so a point outside it is certainly
// not on the edge.
std::optional<Edge> prepare_edge(const Corner& a, const Corner& b, Tolerances t) {
    Edge edge{transformed(a), transformed(b), {}, 0.0, 0, 0, 0, 0, 0};
    Vector3 d = difference(edge.end, edge.start);
    edge.length = magnitude(d);
    if (edge.length == 0.0) return std::nullopt;
    edge.direction = divided(d, edge.length);
    double allowance = std::max(t.absolute, t.relative * 1.0000001);
    double scale =
        std::fabs(edge.start.x) + std::fabs(edge.start.y) + std::fabs(edge.end.x) + std::fabs(edge.end.y);
    double margin =
        2.0 * (edge.length * allowance + t.absolute + t.relative * scale) + 1e-12 * (scale + edge.length);
    edge.min_x = std::min(edge.start.x, edge.end.x) - margin;
    edge.max_x = std::max(edge.start.x, edge.end.x) + margin;
    edge.min_y = std::min(edge.start.y, edge.end.y) - margin;
    edge.max_y = std::max(edge.start.y, edge.end.y) + margin;
    edge.sideways = edge.length * (2.001 * allowance + 1e-15) + 1e-160;
    return edge;
}

// The test proper on a prepared edge (the point's own coordinates may be
// large: the margin then grows with them, see `far_from`).
Outcome on_edge(const Corner& p, const Edge& edge, Tolerances t, bool& on) {
    if (corners_equal(p, edge.start, t) || corners_equal(p, edge.end, t)) {
        on = true;
        return Outcome::done;
    }
    Vector3 v = difference(p, edge.start);
    double m = magnitude(v);
    if (m == 0.0) return Outcome::object_path;  // "Null vector can't be normalized"
    on = vectors_equal(divided(v, m), edge.direction, t) && m < edge.length;
    return Outcome::done;
}

// The point's share of the margin, from s = |p.x| + |p.y|. Every step is a
// rounded operation that does not decrease when s grows (t.relative >= 0), so
// the slack of the largest s bounds the slack of every point.
double slack_of(double s, Tolerances t) { return 2.0 * t.relative * s + 1e-12 * s; }

double size_of(const Corner& p) { return std::fabs(p.x) + std::fabs(p.y); }

// Whether a point that equals neither end is certainly not on the edge, from
// its distance to the edge's line. Such a point is on the edge only if its
// unit vector from the start, v / m, is within the tolerance of the unit
// direction d in x and in y (isclose of components at most 1 + 5u in size:
// within the allowance, times 1 + u) and m < length. Then
// |v x d| = m |(v / m) x d| <= m (2.0000001 allowance + 2.2u) (the rounding
// of v / m included) < length (2.0000001 allowance + 2.2u), and the rounded
// cross product is within 2.01u (|v.x| + |v.y|) of the exact one. The bound
// tested is above both, and above 1e-160, so that a point too close to the
// start for its m (a square that underflows to 0) still reaches the test,
// which fails on it.
bool off_line(const Corner& p, const Edge& edge) {
    double vx = p.x - edge.start.x, vy = p.y - edge.start.y;  // as on_edge's difference
    double cross = vx * edge.direction.y - vy * edge.direction.x;
    return std::fabs(cross) > edge.sideways + 1e-15 * (std::fabs(vx) + std::fabs(vy));
}

bool far_from(const Corner& p, const Edge& edge, Tolerances t) {
    double slack = slack_of(size_of(p), t);
    return p.x < edge.min_x - slack || p.x > edge.max_x + slack || p.y < edge.min_y - slack ||
           p.y > edge.max_y + slack;
}

}  // namespace

bool corners_equal(const Corner& a, const Corner& b, Tolerances t) {
    return isclose(a.x, b.x, t.relative, t.absolute) && isclose(a.y, b.y, t.relative, t.absolute) &&
           isclose(a.z, b.z, t.relative, t.absolute);
}

double orientation_sum(const std::vector<Corner>& corners, const std::vector<std::size_t>& ring) {
    double sum = 0.0;
    std::size_t n = ring.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Corner& a = corners[ring[k]];
        const Corner& b = corners[ring[(k + 1) % n]];  // the closing pair ends at the first corner
        sum += orientation_term(a, b);
    }
    return sum;
}

double chain_orientation_sum(const std::vector<Corner>& corners) {
    double sum = 0.0;
    for (std::size_t k = 1; k < corners.size(); ++k) {
        const Corner& a = corners[k - 1];
        const Corner& b = corners[k];
        sum += (b.x - a.x) * (b.y + a.y);
    }
    return sum;
}

// twice the signed area of p1, p2, p3; zero (a straight corner) counts as convex
bool convex_angle_when_ccw(const Corner& p1, const Corner& p2, const Corner& p3) {
    double crossp = (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x);
    return crossp >= 0;
}

// barycentric coefficients over the biased denominator, each strictly in (0, 1)
bool in_triangle(const Corner& p1, const Corner& p2, const Corner& p3, const Corner& p) {
    double d = (p2.y - p3.y) * (p1.x - p3.x) + (p3.x - p2.x) * (p1.y - p3.y);
    double alpha = ((p2.y - p3.y) * (p.x - p3.x) + (p3.x - p2.x) * (p.y - p3.y)) / (d + inside_bias);
    if (alpha >= 1 || alpha <= 0) return false;
    double beta = ((p3.y - p1.y) * (p.x - p3.x) + (p1.x - p3.x) * (p.y - p3.y)) / (d + inside_bias);
    if (beta >= 1 || beta <= 0) return false;
    double gamma = (1 - alpha) - beta;
    return !(gamma >= 1 || gamma <= 0);
}

Outcome point_on_segment(const Corner& p, const Corner& a, const Corner& b, Tolerances t, bool& on) {
    if (corners_equal(a, b, t)) return Outcome::object_path;  // "Start and end point may not coincide"
    std::optional<Edge> edge = prepare_edge(a, b, t);
    if (!edge) return Outcome::object_path;
    return on_edge(p, *edge, t, on);
}

namespace {

// What one corner of the ring does to a candidate ear in the object path's
// test of that ear.
enum class Effect {
    none,    // equal to a corner of the ear (so not tested), or tested and not blocking
    blocks,  // inside the ear or on one of its edges
    fails,   // the object path raises on it: replay it
};

// A closed box.
struct Box {
    double min_x, max_x, min_y, max_y;
    bool holds(const Corner& p) const { return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y; }
};

// What bounds every corner of the polygon, for the reach of an ear.
struct Extent {
    double x = 0.0, y = 0.0;  // the largest |x| and |y|
    double slack = 0.0;       // slack_of the largest size_of: no corner's slack is larger
};

// u, the unit roundoff: a rounded operation is within u of its exact value, relatively.
constexpr double unit_roundoff = std::numeric_limits<double>::epsilon() / 2;
// Above the absolute error of a product that underflows (2^-1075 at most).
constexpr double underflow_allowance = 1e-300;

// One candidate ear (previous, tip, next), with its edges prepared on first use.
class Candidate {
  public:
    Candidate(const Corner& previous, const Corner& tip, const Corner& next, Tolerances t)
        : corners_{&previous, &tip, &next}, tolerances_(t) {
        const Corner &p1 = previous, &p2 = tip, &p3 = next;
        double d = (p2.y - p3.y) * (p1.x - p3.x) + (p3.x - p2.x) * (p1.y - p3.y);
        denominator_ = d + inside_bias;
        divides_by_zero_ = denominator_ == 0.0;  // the object path's division raises ZeroDivisionError
    }

    // The object path's verdict on one corner as its loop over the ring
    // reaches it; the verdict depends on nothing but the ear and the corner.
    Effect effect(const Corner& p) {
        if (is_corner(p)) return Effect::none;  // the object path tests only points unequal to all three
        bool blocked = false;
        if (blocks(p, blocked) != Outcome::done) return Effect::fails;
        return blocked ? Effect::blocks : Effect::none;
    }

    // Whether p certainly has no effect, from cheap tests alone (on an ear
    // whose reach is bounded): outside the ear by its numerators, and far
    // from each edge or off its line. A point equal to a corner of the ear
    // has no effect anyway; for any other one these are the tests of
    // `blocks`, so the tests of equality can wait for the points that pass.
    bool surely_none(const Corner& p) const {
        if (may_be_inside(p)) return false;
        for (const Edge& edge : edges_) {
            if (!far_from(p, edge, tolerances_) && !off_line(p, edge)) return false;
        }
        return true;
    }

    // A box outside which no corner within `extent` has an effect; nullopt
    // where every corner may have one (the inside test divides by zero, two
    // corners of the ear coincide) or where the inside test is too
    // ill-conditioned to be bounded (a straight or nearly straight corner).
    std::optional<Box> reach(const Extent& extent);

  private:
    // Whether p, equal to no corner of the ear, blocks the ear: strictly
    // inside, or on one of its three edges.
    Outcome blocks(const Corner& p, bool& blocked) {
        if (divides_by_zero_) return Outcome::object_path;
        if (may_be_inside(p) && in_triangle(*corners_[0], *corners_[1], *corners_[2], p)) {
            blocked = true;
            return Outcome::done;
        }
        if (!prepared_ && !prepare()) return Outcome::object_path;
        for (const Edge& edge : edges_) {  // (p1, p2), (p2, p3), (p3, p1), stopping at the first hit
            if (far_from(p, edge, tolerances_) || off_line(p, edge)) continue;
            bool on = false;
            if (on_edge(p, edge, tolerances_, on) != Outcome::done) return Outcome::object_path;
            if (on) {
                blocked = true;
                return Outcome::done;
            }
        }
        blocked = false;
        return Outcome::done;
    }

    // False only where in_triangle is false: with a positive denominator D,
    // alpha = A / D rounded is in (0, 1) only if 0 < A < D, and so for beta;
    // A and B here are in_triangle's numerators, computed step for step alike.
    bool may_be_inside(const Corner& p) const {
        if (!(denominator_ > 0.0)) return true;
        const Corner &p1 = *corners_[0], &p2 = *corners_[1], &p3 = *corners_[2];
        double a = (p2.y - p3.y) * (p.x - p3.x) + (p3.x - p2.x) * (p.y - p3.y);
        if (!(a > 0.0 && a < denominator_)) return false;
        double b = (p3.y - p1.y) * (p.x - p3.x) + (p1.x - p3.x) * (p.y - p3.y);
        return b > 0.0 && b < denominator_;
    }

    bool is_corner(const Corner& p) const {
        return corners_equal(p, *corners_[0], tolerances_) || corners_equal(p, *corners_[1], tolerances_) ||
               corners_equal(p, *corners_[2], tolerances_);
    }

    // Corners that coincide make the object path's Line raise: replay it.
    bool prepare() {
        for (int k = 0; k < 3; ++k) {
            const Corner& a = *corners_[k];
            const Corner& b = *corners_[(k + 1) % 3];
            if (corners_equal(a, b, tolerances_)) return false;
            std::optional<Edge> edge = prepare_edge(a, b, tolerances_);
            if (!edge) return false;
            edges_[k] = *edge;
        }
        prepared_ = true;
        return true;
    }

    std::array<const Corner*, 3> corners_;
    Tolerances tolerances_;
    std::array<Edge, 3> edges_{};
    double denominator_;  // in_triangle's d + 1e-7
    bool prepared_ = false;
    bool divides_by_zero_ = false;
};

// v + w - margin rounded down, and v + w + margin rounded up: the margin
// grown by 1e-12 of every magnitude involved, far above the three roundings
// (each within u of the magnitudes).
double lowered(double v, double w, double margin) {
    return (v + w) - (margin + 1e-12 * (std::fabs(v) + std::fabs(w) + margin));
}
double raised(double v, double w, double margin) {
    return (v + w) + (margin + 1e-12 * (std::fabs(v) + std::fabs(w) + margin));
}

// With p1, p2, p3 the previous corner, the tip and the next corner, the
// inside test of a point p computes
//   A = u1 (p.x - p3.x) + u2 (p.y - p3.y),  u1 = p2.y - p3.y, u2 = p3.x - p2.x,
//   B = w1 (p.x - p3.x) + w2 (p.y - p3.y),  w1 = p3.y - p1.y, w2 = p1.x - p3.x,
// each step rounded, and D = d + 1e-7 with d = u1 w2 - u2 w1 rounded. With
// D > 0 it holds only if 0 < A < D and 0 < B < D (a rounded quotient above 0
// and below 1 has such a numerator) and A + B < D (1 + 3u) (the rounded
// 1 - alpha - beta above 0). For a corner of the polygon |p.x - p3.x| <= 2X
// and |p.y - p3.y| <= 2Y, so the exact values a and b of the two sums (with
// u1, u2, w1, w2 as rounded) are within ea = 8u (|u1| X + |u2| Y) and
// eb = 8u (|w1| X + |w2| Y) of A and B (three roundings each, and an
// underflowing product off by 2^-1075 at most): (a, b) lies in the triangle
// a >= -ea, b >= -eb, a + b <= K. The point is the image of (a, b) under the
// inverse of the exact map p - p3 -> (a, b), whose determinant det is d
// within 4u (|u1 w2| + |u2 w1|), required below 1e-6 d:
//   p.x - p3.x = (w2 a - u2 b) / det,  p.y - p3.y = (u1 b - w1 a) / det,
// so it lies in the triangle of the images of the three vertices. Each image
// coordinate computed with d for det is off by at most 1.01e-6 times
// (|w2| + |u2|) k / d (or (|u1| + |w1|) k / d), k the largest |a| or |b| of a
// vertex; the box is grown by four times that.
//
// On an edge: far_from rejects a point outside the edge's box grown by the
// point's slack, which is at most the extent's, so outside the edge's box
// grown by the extent's slack (rounded the same way) no point is on it.
std::optional<Box> Candidate::reach(const Extent& extent) {
    if (divides_by_zero_ || (!prepared_ && !prepare())) return std::nullopt;
    const Corner &p1 = *corners_[0], &p2 = *corners_[1], &p3 = *corners_[2];
    constexpr double u = unit_roundoff;
    double u1 = p2.y - p3.y, u2 = p3.x - p2.x, w1 = p3.y - p1.y, w2 = p1.x - p3.x;
    double d = (p2.y - p3.y) * (p1.x - p3.x) + (p3.x - p2.x) * (p1.y - p3.y);  // as in_triangle computes it
    double determinant_error = 4 * u * (std::fabs(u1 * w2) + std::fabs(u2 * w1)) + underflow_allowance;
    if (!(d > 0.0) || !(determinant_error <= 1e-6 * d)) return std::nullopt;
    double denominator = denominator_;
    double ea = 8 * u * (std::fabs(u1) * extent.x + std::fabs(u2) * extent.y) + underflow_allowance;
    double eb = 8 * u * (std::fabs(w1) * extent.x + std::fabs(w2) * extent.y) + underflow_allowance;
    double k = (denominator + ea + eb) * (1.0 + 1e-12);  // above D (1 + 3u) + ea + eb, after rounding
    const std::array<double, 3> as{-ea, k + eb, -ea}, bs{-eb, -eb, k + ea};
    double largest = k + ea + eb;
    double inf = std::numeric_limits<double>::infinity();
    double min_x = inf, max_x = -inf, min_y = inf, max_y = -inf;
    for (int v = 0; v < 3; ++v) {
        double x = (w2 * as[v] - u2 * bs[v]) / d, y = (u1 * bs[v] - w1 * as[v]) / d;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    double margin_x = 4e-6 * (std::fabs(w2) + std::fabs(u2)) * largest / d;
    double margin_y = 4e-6 * (std::fabs(u1) + std::fabs(w1)) * largest / d;
    Box box{lowered(p3.x, min_x, margin_x), raised(p3.x, max_x, margin_x), lowered(p3.y, min_y, margin_y),
            raised(p3.y, max_y, margin_y)};
    for (const Edge& edge : edges_) {
        box.min_x = std::min(box.min_x, edge.min_x - extent.slack);
        box.max_x = std::max(box.max_x, edge.max_x + extent.slack);
        box.min_y = std::min(box.min_y, edge.min_y - extent.slack);
        box.max_y = std::max(box.max_y, edge.max_y + extent.slack);
    }
    if (!(box.min_x <= box.max_x && box.min_y <= box.max_y)) return std::nullopt;  // nan: no bound
    return box;
}

constexpr std::size_t no_rank = std::numeric_limits<std::size_t>::max();

// The corners of the ring by rank (position in the ring first clipped) in a
// uniform grid of cells over their bounding box, each cell holding the ranks
// of the living corners in it.
class Grid {
  public:
    Grid(const std::vector<Corner>& corners, const std::vector<std::size_t>& ring) {
        std::size_t n = ring.size();
        double inf = std::numeric_limits<double>::infinity();
        double min_x = inf, max_x = -inf, min_y = inf, max_y = -inf;
        for (std::size_t index : ring) {
            min_x = std::min(min_x, corners[index].x);
            max_x = std::max(max_x, corners[index].x);
            min_y = std::min(min_y, corners[index].y);
            max_y = std::max(max_y, corners[index].y);
        }
        origin_x_ = min_x;
        origin_y_ = min_y;
        // about one cell per corner, as square as the box allows
        double width = max_x - min_x, height = max_y - min_y;
        double cells = static_cast<double>(n);
        if (width > 0.0 && height > 0.0) {
            columns_ = cell_count(std::sqrt(cells * width / height), n);
            rows_ = cell_count(cells / static_cast<double>(columns_), n);
        } else if (width > 0.0) {
            columns_ = cell_count(cells, n);
        } else if (height > 0.0) {
            rows_ = cell_count(cells, n);
        }
        per_x_ = columns_ > 1 ? static_cast<double>(columns_) / width : 0.0;
        per_y_ = rows_ > 1 ? static_cast<double>(rows_) / height : 0.0;
        if (!std::isfinite(per_x_)) columns_ = 1, per_x_ = 0.0;
        if (!std::isfinite(per_y_)) rows_ = 1, per_y_ = 0.0;
        // the ranks by cell (a counting sort)
        std::size_t count = columns_ * rows_;
        start_.assign(count + 1, 0);
        size_.assign(count, 0);
        cell_.resize(n);
        slot_.resize(n);
        items_.resize(n);
        for (std::size_t rank = 0; rank < n; ++rank) {
            const Corner& p = corners[ring[rank]];
            cell_[rank] = row(p.y) * columns_ + column(p.x);
            ++start_[cell_[rank] + 1];
        }
        for (std::size_t c = 0; c < count; ++c) start_[c + 1] += start_[c];
        for (std::size_t rank = 0; rank < n; ++rank) {
            std::size_t c = cell_[rank];
            slot_[rank] = start_[c] + size_[c]++;
            items_[slot_[rank]] = rank;
        }
    }

    // The cells that hold every corner in `box`, and how many there are.
    struct Range {
        std::size_t first_column, last_column, first_row, last_row;
        std::size_t cells() const { return (last_column - first_column + 1) * (last_row - first_row + 1); }
    };
    Range range(const Box& box) const {
        return {column(box.min_x), column(box.max_x), row(box.min_y), row(box.max_y)};
    }

    // Calls visit(rank) for each living corner in the cells of `range`.
    template <class Visit>
    void visit(const Range& range, Visit&& visit) const {
        for (std::size_t r = range.first_row; r <= range.last_row; ++r) {
            for (std::size_t c = range.first_column; c <= range.last_column; ++c) {
                std::size_t cell = r * columns_ + c;
                for (std::size_t k = start_[cell], end = k + size_[cell]; k < end; ++k) visit(items_[k]);
            }
        }
    }

    void remove(std::size_t rank) {
        std::size_t c = cell_[rank];
        std::size_t last = start_[c] + --size_[c];
        std::size_t moved = items_[last];
        items_[slot_[rank]] = moved;
        slot_[moved] = slot_[rank];
    }

  private:
    static std::size_t cell_count(double wanted, std::size_t n) {
        if (!(wanted >= 1.0)) return 1;
        return std::min(n, static_cast<std::size_t>(wanted));
    }

    // A coordinate's cell: rounded steps that never decrease as the
    // coordinate grows, so a corner between two bounds is in a cell between
    // theirs.
    std::size_t column(double x) const { return cell_of(x - origin_x_, per_x_, columns_); }
    std::size_t row(double y) const { return cell_of(y - origin_y_, per_y_, rows_); }
    static std::size_t cell_of(double offset, double per, std::size_t count) {
        double c = offset * per;
        if (!(c > 0.0)) return 0;
        if (c >= static_cast<double>(count - 1)) return count - 1;
        return static_cast<std::size_t>(c);
    }

    double origin_x_ = 0.0, origin_y_ = 0.0, per_x_ = 0.0, per_y_ = 0.0;
    std::size_t columns_ = 1, rows_ = 1;
    std::vector<std::size_t> start_, size_;  // per cell: its first slot, its living corners
    std::vector<std::size_t> cell_, slot_;   // per rank: its cell, its slot
    std::vector<std::size_t> items_;         // ranks, cell by cell
};

// The sign of the orientation sum of the shrinking ring, without a pass over
// the ring where it is certain.
//
// The object path computes the sum afresh at every step: F, the terms t of
// the consecutive pairs (each rounded as computed, the same value for the
// same pair at every step) added from 0.0 in ring order. Summed so,
// |F - T| <= g M with T and M the exact sums of the t and of the |t| and
// g = (n - 1) u / (1 - (n - 1) u) (the error bound of recursive summation).
// Cutting an ear removes two terms and adds one; the tracker does the same to
// its own sums S and A, and bounds how far they have drifted: |S - T| <= E
// and |A - M| <= EA, each rounded step adding u times its result. When
// S + E + g (A + EA) < 0, F < 0 and the ring is counter-clockwise as the
// object path finds it. The test doubles the bounds (2 n u for g as well),
// which covers the rounding of the bounds themselves; where it does not
// decide, the sum is computed afresh as the object path computes it, decides,
// and the tracker restarts from it.
class Orientation {
  public:
    // F and the sum of the |t| as the fresh pass computed them, over n terms.
    void restart(double sum, double magnitude, std::size_t n) {
        double g = 2.0 * static_cast<double>(n) * unit_roundoff;
        sum_ = sum;
        magnitude_ = magnitude;
        magnitude_error_ = g * magnitude;             // the |t| summed from 0.0 as well
        error_ = g * (magnitude + magnitude_error_);  // F against T
        tracking_ = true;
    }

    void replace(double removed_1, double removed_2, double added) {
        if (!tracking_) return;
        constexpr double twice_u = 2 * unit_roundoff;
        double s1 = sum_ - removed_1, s2 = s1 - removed_2, s3 = s2 + added;
        error_ += twice_u * (std::fabs(s1) + std::fabs(s2) + std::fabs(s3));
        sum_ = s3;
        double a1 = magnitude_ - std::fabs(removed_1), a2 = a1 - std::fabs(removed_2),
               a3 = a2 + std::fabs(added);
        magnitude_error_ += twice_u * (std::fabs(a1) + std::fabs(a2) + std::fabs(a3));
        magnitude_ = a3;
    }

    // Whether the fresh sum over the n terms is certainly below 0.
    bool surely_negative(std::size_t n) const {
        if (!tracking_ || n > (std::size_t{1} << 40)) return false;
        double magnitude = magnitude_ + magnitude_error_;
        double bound = 2.0 * (error_ + 2.0 * static_cast<double>(n + 1) * unit_roundoff * magnitude);
        // finite, and no partial sum of the fresh pass near an overflow
        return std::isfinite(sum_) && magnitude < 1e300 && std::isfinite(bound) && sum_ < 0.0 &&
               -sum_ > bound;
    }

  private:
    double sum_ = 0.0, error_ = 0.0, magnitude_ = 0.0, magnitude_error_ = 0.0;
    bool tracking_ = false;
};

// The shrinking ring of the ear clipping, as the object path's loop keeps it.
//
// Its corners are known by rank, their position in the ring first clipped:
// cutting an ear keeps the order of the others, so the ring's positions from
// 0 are the living ranks in increasing order, and each search for an ear, which
// starts again at position 0, looks for the lowest rank whose ear the object
// path would take (or on which it would raise).
//
// The verdict on a tip depends only on its ear (the tip and its two
// neighbours) and on the living corners: the ear is reflex, or blocked by the
// first corner in ring order that has an effect on it, or clear. A search
// settles the tips before the ear it finds (reflex or blocked), and a cut
// changes the verdict only of the cut tip's two neighbours (their ears
// change) and of the tips its corner blocked first (the next corner with an
// effect, if any, comes later in ring order). So the ring keeps the settled
// verdicts and the search tests again only the tips whose verdict a cut may
// have changed (and the ones no search has reached yet).
class Ring {
  public:
    Ring(const std::vector<Corner>& corners, std::vector<std::size_t> order, Tolerances t)
        : corners_(corners), order_(std::move(order)), tolerances_(t), grid_(corners, order_) {
        std::size_t n = order_.size();
        size_ = n;
        previous_.resize(n);
        next_.resize(n);
        for (std::size_t rank = 0; rank < n; ++rank) {
            previous_[rank] = (rank + n - 1) % n;
            next_[rank] = (rank + 1) % n;
        }
        unsettled_.assign((n + 63) / 64, ~std::uint64_t{0});
        if (n % 64 != 0) unsettled_.back() = (std::uint64_t{1} << (n % 64)) - 1;
        blocker_.assign(n, no_rank);
        blocks_.resize(n);
        double largest_size = 0.0;
        for (std::size_t index : order_) {
            const Corner& p = corners_[index];
            extent_.x = std::max(extent_.x, std::fabs(p.x));
            extent_.y = std::max(extent_.y, std::fabs(p.y));
            largest_size = std::max(largest_size, size_of(p));
        }
        extent_.slack = slack_of(largest_size, t);
    }

    std::size_t size() const { return size_; }

    // The object path's orientation test: its fresh sum below 0 (nan passes too).
    bool counter_clockwise() {
        if (orientation_.surely_negative(size_)) return true;
        double sum = 0.0, magnitude = 0.0;
        std::size_t rank = first_;
        for (std::size_t k = 0; k < size_; ++k, rank = next_[rank]) {
            double term =
                orientation_term(at(rank), at(next_[rank]));  // the closing pair ends at the first corner
            sum += term;
            magnitude += std::fabs(term);
        }
        orientation_.restart(sum, magnitude, size_);
        return !(sum >= 0);
    }

    // The ring of three corners as the last triangle.
    std::array<std::size_t, 3> triangle() const {
        return {order_[first_], order_[next_[first_]], order_[next_[next_[first_]]]};
    }

    // The search of a ring of more than three corners: the tip of the ear
    // found (done), or no ear (no_ear_found), or a corner on which the object
    // path raises (object_path), or interrupted. Each verdict counts a step,
    // and its walk of the ring one more every iterations_per_step corners.
    Outcome find_ear(std::size_t& tip, Interrupt& interrupt) {
        for (std::size_t word = first_ / 64; word < unsettled_.size(); ++word) {
            while (unsettled_[word] != 0) {
                std::size_t rank = word * 64 + static_cast<std::size_t>(std::countr_zero(unsettled_[word]));
                std::size_t blocker = no_rank;
                if (interrupt.step()) return Outcome::interrupted;
                Verdict found = verdict(rank, blocker, interrupt);
                if (interrupt.stopped()) return Outcome::interrupted;
                switch (found) {
                    case Verdict::clear:
                        tip = rank;
                        return Outcome::done;
                    case Verdict::fails:
                        return Outcome::object_path;
                    case Verdict::blocked:
                        blocker_[rank] = blocker;
                        blocks_[blocker].push_back(rank);
                        break;
                    case Verdict::reflex:
                        break;
                }
                settle(rank);
            }
        }
        return Outcome::no_ear_found;
    }

    // Cuts the ear of `tip`: its triangle (previous corner, tip, next corner).
    std::array<std::size_t, 3> cut(std::size_t tip) {
        std::size_t before = previous_[tip], after = next_[tip];
        orientation_.replace(orientation_term(at(before), at(tip)), orientation_term(at(tip), at(after)),
                             orientation_term(at(before), at(after)));
        next_[before] = after;
        previous_[after] = before;
        if (first_ == tip) first_ = after;
        --size_;
        settle(tip);
        blocker_[tip] = no_rank;
        grid_.remove(tip);
        unsettle(before);
        unsettle(after);
        for (std::size_t rank : blocks_[tip]) {
            if (blocker_[rank] == tip) unsettle(rank);  // a stale entry names another blocker, or none
        }
        std::vector<std::size_t>().swap(blocks_[tip]);
        return {order_[before], order_[tip], order_[after]};
    }

  private:
    enum class Verdict { reflex, blocked, clear, fails };

    const Corner& at(std::size_t rank) const { return corners_[order_[rank]]; }

    void settle(std::size_t rank) { unsettled_[rank / 64] &= ~(std::uint64_t{1} << (rank % 64)); }
    void unsettle(std::size_t rank) {
        unsettled_[rank / 64] |= std::uint64_t{1} << (rank % 64);
        blocker_[rank] = no_rank;
    }

    // The object path's verdict on the ear of `rank`; `blocker` receives the
    // first corner in ring order with an effect on it.
    Verdict verdict(std::size_t rank, std::size_t& blocker, Interrupt& interrupt) {
        const Corner& tip = at(rank);
        const Corner& previous = at(previous_[rank]);
        const Corner& next = at(next_[rank]);
        if (!convex_angle_when_ccw(previous, tip, next)) return Verdict::reflex;
        Candidate candidate(previous, tip, next, tolerances_);
        std::optional<Box> reach = candidate.reach(extent_);
        Effect effect = Effect::none;
        std::size_t first = no_rank;
        std::optional<Grid::Range> cells;
        if (reach) cells = grid_.range(*reach);
        if (cells && cells->cells() <= size_) {
            // the corners near the ear, in any order: the first in ring order decides
            std::size_t visited = 0;
            grid_.visit(*cells, [&](std::size_t other) {
                if (counts_a_step(++visited)) interrupt.step();  // the caller sees stopped()
                if (other > first || !reach->holds(at(other)) || candidate.surely_none(at(other))) return;
                Effect e = candidate.effect(at(other));
                if (e != Effect::none) effect = e, first = other;
            });
        } else {
            // every living corner in ring order, up to the first with an effect
            std::size_t other = first_;
            for (std::size_t k = 0; k < size_; ++k, other = next_[other]) {
                if (counts_a_step(k + 1) && interrupt.step())
                    return Verdict::reflex;  // the caller sees stopped()
                if (reach && !reach->holds(at(other))) continue;
                effect = candidate.effect(at(other));
                if (effect != Effect::none) {
                    first = other;
                    break;
                }
            }
        }
        blocker = first;
        switch (effect) {
            case Effect::none:
                return Verdict::clear;
            case Effect::blocks:
                return Verdict::blocked;
            case Effect::fails:
                break;
        }
        return Verdict::fails;
    }

    const std::vector<Corner>& corners_;
    std::vector<std::size_t> order_;  // rank -> index into corners_
    Tolerances tolerances_;
    Grid grid_;
    Extent extent_;
    Orientation orientation_;
    std::size_t size_ = 0, first_ = 0;          // living corners, the lowest living rank
    std::vector<std::size_t> previous_, next_;  // the ring's links between living ranks
    std::vector<std::uint64_t> unsettled_;      // per rank: its verdict is to be found (again)
    std::vector<std::size_t> blocker_;          // per settled rank: the corner that blocks its ear, if any
    std::vector<std::vector<std::size_t>> blocks_;  // per rank: the ranks it was found to block
};

}  // namespace

Outcome clip_ears(const std::vector<Corner>& corners, Tolerances t,
                  std::vector<std::array<std::size_t, 3>>& triangles, Interrupt& interrupt) {
    triangles.clear();
    if (corners.empty()) return Outcome::object_path;  // reading the first corner raises
    std::vector<std::size_t> order(corners.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    if (orientation_sum(corners, order) >= 0)
        std::reverse(order.begin(), order.end());  // clockwise: clip the reversed list
    Ring ring(corners, std::move(order), t);
    while (ring.size() > 2) {
        // The loop's own orientation test and the ear search's are the same sum.
        if (!ring.counter_clockwise()) return Outcome::not_counter_clockwise;
        if (ring.size() == 3) {
            triangles.push_back(ring.triangle());
            break;
        }
        std::size_t tip = 0;
        Outcome outcome = ring.find_ear(tip, interrupt);
        if (outcome == Outcome::interrupted) triangles.clear();
        if (outcome != Outcome::done) return outcome;
        triangles.push_back(ring.cut(tip));  // every ear removes one corner
    }
    return Outcome::done;
}

std::size_t first_duplicate(const std::vector<Corner>& corners, Tolerances t, Interrupt& interrupt) {
    std::size_t n = corners.size();
    // Two values that differ by more than this in x are never close (exact
    // bound of math.isclose's test), which settles most pairs at once.
    auto surely_apart = [&](double a, double b) {
        return std::fabs(a - b) > t.absolute + t.relative * (std::fabs(a) + std::fabs(b)) * 1.0000001;
    };
    // A partner below i would have been reported first, so j starts above i.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (counts_a_step(j) && interrupt.step()) return n;
            if (surely_apart(corners[i].x, corners[j].x)) continue;
            if (corners_equal(corners[i], corners[j], t)) return i;
        }
    }
    return n;
}

Outcome ring_is_simple(const std::vector<Corner>& corners, Tolerances t, bool& simple, Interrupt& interrupt) {
    std::size_t n = corners.size();
    if (n < 2) return Outcome::object_path;  // no corner, or an edge from the one corner to itself
    std::vector<Segment> edges;
    edges.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Corner& a = corners[k];
        const Corner& b = corners[(k + 1) % n];
        if (corners_equal(a, b, t)) return Outcome::object_path;  // Line refuses coinciding ends
        edges.push_back(segment(a, b));
    }
    // Both orders of a pair give the same answer, so the first pair in the
    // object path's order that decides is the first (i, j) with i < j.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (counts_a_step(j) && interrupt.step()) return Outcome::interrupted;
            Meeting meeting = segments_meet(edges[i], edges[j], t);
            if (meeting == Meeting::apart) continue;
            if (meeting == Meeting::unequal_crossings) return Outcome::object_path;
            bool follows = corners_equal(edges[i].end, edges[j].start, t);
            bool precedes = corners_equal(edges[j].end, edges[i].start, t);
            if (!follows && !precedes) {
                simple = false;
                return Outcome::done;
            }
        }
    }
    simple = true;
    return Outcome::done;
}

namespace {

// Line(first, second).collinear(point).
Outcome collinear(const Segment& line, const Vector3& direction, const Corner& point, Tolerances t,
                  bool& result) {
    const Corner& reference = corners_equal(line.start, point, t) ? line.end : line.start;
    Vector3 v = difference(point, reference);
    double m = magnitude(v);
    if (m == 0.0) return Outcome::object_path;  // "Null vector can't be normalized"
    Vector3 unit = divided(v, m);
    result = vectors_equal(direction, unit, t) || vectors_equal(direction, {-unit.x, -unit.y, -unit.z}, t);
    return Outcome::done;
}

}  // namespace

Validation verify(const std::vector<Corner>& corners, Tolerances t, Interrupt& interrupt) {
    std::size_t n = corners.size();
    std::size_t duplicate = first_duplicate(corners, t, interrupt);
    if (interrupt.stopped()) return {Verdict::interrupted, 0};
    if (duplicate < n) return {Verdict::duplicate, duplicate};
    bool simple = false;
    Outcome simplicity = ring_is_simple(corners, t, simple, interrupt);
    if (simplicity == Outcome::interrupted) return {Verdict::interrupted, 0};
    if (simplicity != Outcome::done) return {Verdict::object_path, 0};
    if (!simple) return {Verdict::self_intersecting, 0};
    Segment line = segment(corners[0], corners[1]);
    Vector3 d = difference(line.end, line.start);
    double length = magnitude(d);
    if (length == 0.0) return {Verdict::object_path, 0};
    Vector3 direction = divided(d, length);
    for (std::size_t k = 2; k < n; ++k) {
        bool on_line = false;
        if (collinear(line, direction, corners[k], t, on_line) != Outcome::done)
            return {Verdict::object_path, 0};
        if (!on_line) return {Verdict::valid, 0};
    }
    return {Verdict::collinear, 0};
}

}  // namespace quarnel::geometry::numeric
