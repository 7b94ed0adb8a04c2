#include "geometry/profiles/numeric/ear_clipping.hpp"

#include <algorithm>
#include <cmath>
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
};

// The test is true only for a point within the tolerance of an end, or one
// whose unit vector from the start is within the tolerance of the unit
// direction (each component off by at most max(atol, rtol)) and whose
// distance is below the length: such a point lies within length * that
// allowance of the segment in each coordinate. The margin doubles every
// allowance and adds room for rounding, so a point outside it is certainly
// not on the edge.
std::optional<Edge> prepare_edge(const Corner& a, const Corner& b, Tolerances t) {
    Edge edge{transformed(a), transformed(b), {}, 0.0, 0, 0, 0, 0};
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

bool far_from(const Corner& p, const Edge& edge, Tolerances t) {
    double slack =
        2.0 * t.relative * (std::fabs(p.x) + std::fabs(p.y)) + 1e-12 * (std::fabs(p.x) + std::fabs(p.y));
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
        sum += (b.x - a.x) * (b.y + a.y);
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

// One candidate ear (previous, tip, next), with its edges prepared on first use.
class Candidate {
  public:
    Candidate(const Corner& previous, const Corner& tip, const Corner& next, Tolerances t)
        : corners_{&previous, &tip, &next}, tolerances_(t) {
        const Corner &p1 = previous, &p2 = tip, &p3 = next;
        double d = (p2.y - p3.y) * (p1.x - p3.x) + (p3.x - p2.x) * (p1.y - p3.y);
        divides_by_zero_ = d + inside_bias == 0.0;  // the object path's division raises ZeroDivisionError
    }

    // Whether p blocks the ear: strictly inside, or on one of its three edges.
    Outcome blocks(const Corner& p, bool& blocked) {
        if (divides_by_zero_) return Outcome::object_path;
        if (in_triangle(*corners_[0], *corners_[1], *corners_[2], p)) {
            blocked = true;
            return Outcome::done;
        }
        if (!prepared_ && !prepare()) return Outcome::object_path;
        for (const Edge& edge : edges_) {  // (p1, p2), (p2, p3), (p3, p1), stopping at the first hit
            if (far_from(p, edge, tolerances_)) continue;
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

    bool is_corner(const Corner& p) const {
        return corners_equal(p, *corners_[0], tolerances_) || corners_equal(p, *corners_[1], tolerances_) ||
               corners_equal(p, *corners_[2], tolerances_);
    }

  private:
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
    bool prepared_ = false;
    bool divides_by_zero_ = false;
};

// One ear of a counter-clockwise ring of more than three corners: its tip's
// position in the ring, or nullopt (no ear) with `outcome` done.
std::optional<std::size_t> find_ear(const std::vector<Corner>& corners, const std::vector<std::size_t>& ring,
                                    Tolerances t, Outcome& outcome, Interrupt& interrupt) {
    outcome = Outcome::done;
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Corner& previous = corners[ring[(i + n - 1) % n]];
        const Corner& tip = corners[ring[i]];
        const Corner& next = corners[ring[(i + 1) % n]];
        if (!convex_angle_when_ccw(previous, tip, next)) continue;
        Candidate candidate(previous, tip, next, t);
        bool blocked = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (counts_a_step(k) && interrupt.step()) {
                outcome = Outcome::interrupted;
                return std::nullopt;
            }
            const Corner& p = corners[ring[k]];
            if (candidate.is_corner(p)) continue;  // the object path tests only points unequal to all three
            outcome = candidate.blocks(p, blocked);
            if (outcome != Outcome::done) return std::nullopt;
            if (blocked) break;
        }
        if (!blocked) return i;
    }
    return std::nullopt;
}

}  // namespace

Outcome clip_ears(const std::vector<Corner>& corners, Tolerances t,
                  std::vector<std::array<std::size_t, 3>>& triangles, Interrupt& interrupt) {
    triangles.clear();
    if (corners.empty()) return Outcome::object_path;  // reading the first corner raises
    std::vector<std::size_t> ring(corners.size());
    for (std::size_t k = 0; k < ring.size(); ++k) ring[k] = k;
    if (orientation_sum(corners, ring) >= 0)
        std::reverse(ring.begin(), ring.end());  // clockwise: clip the reversed list
    while (ring.size() > 2) {
        // The loop's own orientation test and the ear search's are the same sum.
        if (orientation_sum(corners, ring) >= 0) return Outcome::not_counter_clockwise;
        std::size_t n = ring.size();
        if (n == 3) {
            triangles.push_back({ring[0], ring[1], ring[2]});
            break;
        }
        Outcome outcome;
        std::optional<std::size_t> tip = find_ear(corners, ring, t, outcome, interrupt);
        if (outcome == Outcome::interrupted) triangles.clear();
        if (outcome != Outcome::done) return outcome;
        if (!tip) return Outcome::no_ear_found;
        std::size_t i = *tip;
        triangles.push_back({ring[(i + n - 1) % n], ring[i], ring[(i + 1) % n]});
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));  // every ear removes one corner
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
