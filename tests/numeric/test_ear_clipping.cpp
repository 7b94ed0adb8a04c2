// The numeric ring code of polygons: predicates, validation verdicts and the order
// of the ears it cuts, and the ear clipping against its plain form (each search
// from the first corner, every corner tested) on many rings, triangle for
// triangle and outcome for outcome.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "check.hpp"
#include "geometry/profiles/numeric/ear_clipping.hpp"

using namespace quarnel::geometry::numeric;

// ---- the reference: the ear clipping as it was before the grid and the settled verdicts ----
namespace reference {

// Its own corner type, so that no call here finds the new code's functions.
struct Corner {
    double x, y, z;
};

bool corners_equal(const Corner& a, const Corner& b, Tolerances t);

// The bias of the barycentric denominator of the inside test.
constexpr double inside_bias = 1e-7;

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
                                    Tolerances t, Outcome& outcome) {
    outcome = Outcome::done;
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Corner& previous = corners[ring[(i + n - 1) % n]];
        const Corner& tip = corners[ring[i]];
        const Corner& next = corners[ring[(i + 1) % n]];
        if (!convex_angle_when_ccw(previous, tip, next)) continue;
        Candidate candidate(previous, tip, next, t);
        bool blocked = false;
        for (std::size_t index : ring) {
            const Corner& p = corners[index];
            if (candidate.is_corner(p)) continue;  // the object path tests only points unequal to all three
            outcome = candidate.blocks(p, blocked);
            if (outcome != Outcome::done) return std::nullopt;
            if (blocked) break;
        }
        if (!blocked) return i;
    }
    return std::nullopt;
}

Outcome clip_ears(const std::vector<Corner>& corners, Tolerances t,
                  std::vector<std::array<std::size_t, 3>>& triangles) {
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
        std::optional<std::size_t> tip = find_ear(corners, ring, t, outcome);
        if (outcome != Outcome::done) return outcome;
        if (!tip) return Outcome::no_ear_found;
        std::size_t i = *tip;
        triangles.push_back({ring[(i + n - 1) % n], ring[i], ring[(i + 1) % n]});
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));  // every ear removes one corner
    }
    return Outcome::done;
}

}  // namespace reference

namespace {

const Tolerances tolerances{1e-9, 1e-4};

// Never stops: the loops run to their end.
Interrupt never;

std::vector<Corner> ring(std::initializer_list<std::array<double, 2>> points) {
    std::vector<Corner> corners;
    for (const auto& p : points) corners.push_back({p[0], p[1], 0.0});
    return corners;
}

// A star of `n` corners, alternating between two radii.
std::vector<Corner> star(int n) {
    std::vector<Corner> corners;
    for (int k = 0; k < n; ++k) {
        double angle = 2 * M_PI * k / n;
        double radius = (k % 2) ? 1.0 : 3.0;
        corners.push_back({radius * std::cos(angle), radius * std::sin(angle), 0.0});
    }
    return corners;
}

using Triangles = std::vector<std::array<std::size_t, 3>>;

Triangles clipped(const std::vector<Corner>& corners, Outcome expected = Outcome::done) {
    Triangles triangles;
    CHECK(clip_ears(corners, tolerances, triangles, never) == expected);
    return triangles;
}

void test_predicates() {
    Corner a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    CHECK(in_triangle(a, b, c, {1.0 / 3, 1.0 / 3, 0}));
    CHECK(in_triangle(a, b, c, {0.5, 0, 0}));  // the open edge from p1 to p2 counts as inside
    CHECK(!in_triangle(a, b, c, {0, 0.5, 0}));
    CHECK(!in_triangle(a, b, c, {0.5, 0.5, 0}));
    CHECK(!in_triangle(a, b, c, a) && !in_triangle(a, b, c, b) && !in_triangle(a, b, c, c));
    CHECK(convex_angle_when_ccw(a, b, {2, 0, 0}));  // straight
    CHECK(convex_angle_when_ccw(a, b, {1, 1, 0}));
    CHECK(!convex_angle_when_ccw(a, b, {1, -1, 0}));

    bool on = false;
    CHECK(point_on_segment({1, 0, 0}, {0, 0, 0}, {2, 0, 0}, tolerances, on) == Outcome::done && on);
    CHECK(point_on_segment({0, 0, 0}, {0, 0, 0}, {2, 0, 0}, tolerances, on) == Outcome::done && on);
    CHECK(point_on_segment({3, 0, 0}, {0, 0, 0}, {2, 0, 0}, tolerances, on) == Outcome::done && !on);
    CHECK(point_on_segment({-1, 0, 0}, {0, 0, 0}, {2, 0, 0}, tolerances, on) == Outcome::done && !on);
    CHECK(point_on_segment({1, 1, 0}, {0, 0, 0}, {2, 0, 0}, tolerances, on) == Outcome::done && !on);
    // the angular allowance: far along the line a sideways offset still counts
    CHECK(point_on_segment({1000, 0.05, 0}, {0, 0, 0}, {2000, 0, 0}, tolerances, on) == Outcome::done && on);
    CHECK(point_on_segment({1, 0.05, 0}, {0, 0, 0}, {2000, 0, 0}, tolerances, on) == Outcome::done && !on);
    CHECK(point_on_segment({1, 0, 0}, {0, 0, 0}, {0, 0.00001, 0}, tolerances, on) == Outcome::object_path);
}

void test_orientation() {
    std::vector<Corner> cw = ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    std::vector<std::size_t> order{0, 1, 2, 3};
    CHECK(orientation_sum(cw, order) == 2.0);
    std::vector<std::size_t> reversed{3, 2, 1, 0};
    CHECK(orientation_sum(cw, reversed) == -2.0);
    // a ring closed by the caller: the pairs as given
    std::vector<Corner> closed = ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}});
    CHECK(chain_orientation_sum(closed) == 2.0);
    CHECK(chain_orientation_sum(ring({{3, 4}})) == 0.0);
}

void test_ears() {
    // the unit square: the fan from the last corner, then the remainder
    Triangles square = clipped(ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    CHECK((square == Triangles{{3, 0, 1}, {1, 2, 3}}));
    // clockwise: the reversed list is clipped
    Triangles clockwise = clipped(ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    CHECK((clockwise == Triangles{{0, 3, 2}, {2, 1, 0}}));
    // a straight corner is cut as a zero-area ear first
    Triangles straight = clipped(ring({{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}));
    CHECK((straight == Triangles{{4, 0, 1}, {4, 1, 2}, {2, 3, 4}}));
    // a convex pentagon: the fan from the last corner
    Triangles fan = clipped(ring({{0, 0}, {2, 0}, {3, 1}, {1, 3}, {-1, 1}}));
    CHECK((fan == Triangles{{4, 0, 1}, {4, 1, 2}, {2, 3, 4}}));
    // the L-shape needs a search past the reflex corner
    Triangles l_shape = clipped(ring({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));
    CHECK(l_shape.size() == 4);
    double total = 0.0;
    std::vector<Corner> l = ring({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    for (const auto& t : l_shape) {
        const Corner &a = l[t[0]], &b = l[t[1]], &c = l[t[2]];
        double doubled = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        CHECK(doubled >= 0);
        total += doubled / 2;
    }
    CHECK(total == 3.0);
    // a corner on the diagonal of a convex corner blocks that ear: the tip
    // (1, -1) is passed over for (2, 0)
    Triangles blocked = clipped(ring({{1, -1}, {2, 0}, {1, 0}, {0, 0}}));
    CHECK((blocked == Triangles{{0, 1, 2}, {0, 2, 3}}));
    // three corners: one triangle; fewer: nothing
    CHECK((clipped(ring({{0, 0}, {1, 0}, {0, 1}})) == Triangles{{0, 1, 2}}));
    CHECK(clipped(ring({{0, 0}, {1, 0}})).empty());
    // all corners on one line: zero area reads as clockwise in every step
    clipped(ring({{0, 0}, {1, 0}, {2, 0}}), Outcome::not_counter_clockwise);
    Triangles none;
    CHECK(clip_ears({}, tolerances, none, never) == Outcome::object_path);
}

void test_every_step_removes_a_corner() {
    // a star of 200 corners: n - 2 triangles, each corner index valid
    Triangles triangles = clipped(star(200));
    CHECK(triangles.size() == 198);
    for (const auto& t : triangles) CHECK(t[0] < 200 && t[1] < 200 && t[2] < 200);
}

void test_validation() {
    CHECK(verify(ring({{0, 0}, {1, 0}, {0, 1}}), tolerances, never).verdict == Verdict::valid);
    CHECK(verify(ring({{0, 0}, {0, 1}, {1, 0}}), tolerances, never).verdict == Verdict::valid);
    Validation duplicate = verify(ring({{0, 0}, {1, 0}, {1, 1}, {1, 0.00001}}), tolerances, never);
    CHECK(duplicate.verdict == Verdict::duplicate && duplicate.duplicate_index == 1);
    // a duplicate is reported before a crossing
    CHECK(verify(ring({{0, 0}, {1, 1}, {1, 0}, {0, 1}, {1, 1}}), tolerances, never).verdict ==
          Verdict::duplicate);
    CHECK(verify(ring({{0, 0}, {1, 1}, {1, 0}, {0, 1}}), tolerances, never).verdict ==
          Verdict::self_intersecting);
    CHECK(verify(ring({{0, 0}, {4, 0}, {4, 2}, {2, 0}}), tolerances, never).verdict ==
          Verdict::self_intersecting);
    CHECK(verify(ring({{0, 0}, {1, 0}}), tolerances, never).verdict == Verdict::collinear);
    CHECK(verify(ring({{0, 0}, {1, 0}, {2, 0}}), tolerances, never).verdict == Verdict::collinear);
    CHECK(verify(ring({{0, 0}}), tolerances, never).verdict == Verdict::object_path);
    CHECK(verify({}, tolerances, never).verdict == Verdict::object_path);
    // z counts in the duplicate check and in the collinear test
    std::vector<Corner> lifted{{0, 0, 0}, {1, 0, 0}, {2, 0, 1}};
    CHECK(verify(lifted, tolerances, never).verdict == Verdict::valid);
    std::vector<Corner> stacked{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    CHECK(first_duplicate(stacked, tolerances, never) == 3);
    bool simple = false;
    CHECK(ring_is_simple(ring({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), tolerances, simple, never) ==
              Outcome::done &&
          simple);
}

int polls = 0;
// Says stop at its third poll.
bool stop_at_third_poll() { return ++polls == 3; }

void test_interruption() {
    // the loops poll at the interval, stop at the first yes, and leave nothing behind
    std::vector<Corner> corners = star(200);
    polls = 0;
    Interrupt ears(stop_at_third_poll, 64);
    Triangles triangles;
    CHECK(clip_ears(corners, tolerances, triangles, ears) == Outcome::interrupted);
    CHECK(triangles.empty() && ears.stopped() && polls == 3);
    polls = 0;
    Interrupt validation(stop_at_third_poll, 64);
    CHECK(verify(corners, tolerances, validation).verdict == Verdict::interrupted && polls == 3);
    polls = 0;
    Interrupt crossings(stop_at_third_poll, 64);
    bool simple = false;
    CHECK(ring_is_simple(corners, tolerances, simple, crossings) == Outcome::interrupted && polls == 3);
    // an interrupt that never says stop changes nothing
    polls = 10;
    Interrupt polled(stop_at_third_poll, 64);
    Triangles all;
    CHECK(clip_ears(corners, tolerances, all, polled) == Outcome::done && polls > 10);
    CHECK(all == clipped(corners));
}

// ---- the ear clipping against the reference ----

using Ring = std::vector<Corner>;

class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(engine_);
    }
    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

  private:
    std::mt19937_64 engine_;
};

std::vector<double> sorted_angles(Random& random, std::size_t n) {
    std::vector<double> angles(n);
    for (double& a : angles) a = random.uniform(0.0, 2 * M_PI);
    std::sort(angles.begin(), angles.end());
    return angles;
}

Ring star(Random& random, std::size_t n) {
    Ring ring;
    for (double a : sorted_angles(random, n)) {
        double r = random.uniform(0.2, 1.0);
        ring.push_back({r * std::cos(a), r * std::sin(a), 0.0});
    }
    return ring;
}

Ring convex(Random& random, std::size_t n) {
    Ring ring;
    for (double a : sorted_angles(random, n)) ring.push_back({std::cos(a), std::sin(a), 0.0});
    return ring;
}

// A comb: a base, then teeth of random heights back along the top (simple, not star-shaped).
Ring comb(Random& random, std::size_t n) {
    Ring ring{{0, 0, 0}, {1, 0, 0}};
    std::size_t teeth = std::max<std::size_t>(1, (n - 2) / 2);
    for (std::size_t k = 0; k < teeth; ++k) {
        double x = 1.0 - static_cast<double>(k) / static_cast<double>(teeth);
        ring.push_back({x, random.uniform(1.0, 3.0), 0});
        ring.push_back({x - 0.5 / static_cast<double>(teeth), random.uniform(0.1, 0.9), 0});
    }
    return ring;
}

// A spiral band winding out and back in (simple, far from convex).
Ring spiral(Random& random, std::size_t n) {
    std::size_t half = std::max<std::size_t>(2, n / 2);
    double turns = 1.0 + random.uniform(0.0, 2.0);
    Ring ring;
    for (std::size_t k = 0; k < half; ++k) {
        double a = 2 * M_PI * turns * static_cast<double>(k) / static_cast<double>(half - 1);
        double r = 1.0 + a;
        ring.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    for (std::size_t k = half; k-- > 0;) {
        double a = 2 * M_PI * turns * static_cast<double>(k) / static_cast<double>(half - 1);
        double r = 1.0 + a - 3.0;
        ring.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    return ring;
}

// A rectangle with runs of corners along its sides (exactly straight corners),
// its last side slanted (straight within rounding); integers when asked.
Ring collinear_runs(Random& random, std::size_t n, bool integral) {
    std::size_t side = std::max<std::size_t>(1, n / 4);
    double w = integral ? 3.0 * static_cast<double>(side) : random.uniform(0.5, 3.0);
    double h = integral ? 2.0 * static_cast<double>(side) : random.uniform(0.5, 3.0);
    auto at = [&](std::size_t k) {
        double t = static_cast<double>(k) / static_cast<double>(side);
        return integral ? std::round(t * static_cast<double>(side)) : t;
    };
    Ring ring;
    for (std::size_t k = 0; k < side; ++k) ring.push_back({integral ? 3 * at(k) : w * at(k), 0, 0});
    for (std::size_t k = 0; k < side; ++k) ring.push_back({w, integral ? 2 * at(k) : h * at(k), 0});
    for (std::size_t k = 0; k < side; ++k) ring.push_back({integral ? w - 3 * at(k) : w * (1 - at(k)), h, 0});
    double lean = integral ? 0.0 : random.uniform(0.0, 0.5);
    for (std::size_t k = 0; k < side; ++k) {
        double t = at(k) / (integral ? static_cast<double>(side) : 1.0);
        ring.push_back({lean * (1 - t) * h, h * (1 - t), 0});  // from (lean h, h) to (0, 0)
    }
    return ring;
}

// A rectangle whose sides carry corners pushed in or out by about the
// absolute tolerance: on an ear's edge within the tolerance, yet outside the
// ear itself.
Ring bumpy(Random& random, std::size_t n) {
    std::size_t side = std::max<std::size_t>(1, n / 4);
    auto bump = [&] { return random.uniform(0.3, 2.0) * 1e-4 * (random.chance(0.5) ? 1 : -1); };
    auto at = [&](std::size_t k) { return static_cast<double>(k) / static_cast<double>(side); };
    Ring ring;
    for (std::size_t k = 0; k < side; ++k) ring.push_back({at(k), k ? bump() : 0.0, 0});
    for (std::size_t k = 0; k < side; ++k) ring.push_back({1 + (k ? bump() : 0.0), at(k), 0});
    for (std::size_t k = 0; k < side; ++k) ring.push_back({1 - at(k), 1 + (k ? bump() : 0.0), 0});
    for (std::size_t k = 0; k < side; ++k) ring.push_back({k ? bump() : 0.0, 1 - at(k), 0});
    return ring;
}

// Teeth from below and from above whose tips all come within about the
// absolute tolerance of the line y = 0: the chord between two tips from below
// passes a tip from above within the tolerance, outside the ear it closes.
Ring zipper(Random& random, std::size_t n) {
    std::size_t half = std::max<std::size_t>(2, n / 2);
    auto tip = [&] { return random.uniform(-2.0, 2.0) * 1e-4; };
    Ring ring;
    for (std::size_t i = 0; i < half; ++i) ring.push_back({static_cast<double>(i), i % 2 ? -1.0 : tip(), 0});
    for (std::size_t i = half; i-- > 0;) ring.push_back({static_cast<double>(i), i % 2 ? tip() : 1.0, 0});
    return ring;
}

// A star whose corners come in pairs `apart` from each other.
Ring near_duplicates(Random& random, std::size_t n, double apart) {
    Ring ring;
    for (const Corner& c : star(random, std::max<std::size_t>(2, n / 2))) {
        ring.push_back(c);
        ring.push_back({c.x + apart * (random.chance(0.5) ? 1 : -1), c.y + apart, 0});
    }
    return ring;
}

// A star with some corners given twice in a row.
Ring repeated(Random& random, std::size_t n) {
    Ring ring;
    for (const Corner& c : star(random, n)) {
        ring.push_back(c);
        if (random.chance(0.1)) ring.push_back(c);
    }
    return ring;
}

// Corners anywhere: crossing rings, some clockwise in parts.
Ring scattered(Random& random, std::size_t n) {
    Ring ring;
    for (std::size_t k = 0; k < n; ++k) ring.push_back({random.uniform(-1, 1), random.uniform(-1, 1), 0});
    return ring;
}

// A star with its edges split at random points (nearly straight corners).
Ring split_edges(Random& random, std::size_t n) {
    Ring base = star(random, std::max<std::size_t>(3, n / 3));
    Ring ring;
    for (std::size_t k = 0; k < base.size(); ++k) {
        const Corner &a = base[k], &b = base[(k + 1) % base.size()];
        ring.push_back(a);
        for (int s = 0; s < 2; ++s) {
            double t = random.uniform(0.1, 0.9);
            ring.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0});
        }
    }
    return ring;
}

Ring transformed_ring(const Ring& ring, double scale, double dx, double dy, bool rounded) {
    Ring out;
    for (const Corner& c : ring) {
        double x = c.x * scale + dx, y = c.y * scale + dy;
        out.push_back({rounded ? std::round(x) : x, rounded ? std::round(y) : y, 0});
    }
    return out;
}

struct Case {
    std::string kind;
    Ring ring;
};

std::vector<Case> cases_of_size(Random& random, std::size_t n) {
    std::vector<Case> cases;
    cases.push_back({"star", star(random, n)});
    cases.push_back({"convex", convex(random, n)});
    cases.push_back({"comb", comb(random, n)});
    cases.push_back({"spiral", spiral(random, n)});
    cases.push_back({"collinear", collinear_runs(random, n, false)});
    cases.push_back({"collinear-integers", collinear_runs(random, n, true)});
    cases.push_back({"duplicates-within", near_duplicates(random, n, 1e-10)});
    cases.push_back({"duplicates-beyond", near_duplicates(random, n, 1.5e-4)});
    cases.push_back({"duplicates-edge", near_duplicates(random, n, 1e-4)});
    cases.push_back({"repeated", repeated(random, n)});
    cases.push_back({"bumpy", bumpy(random, n)});
    cases.push_back({"zipper", zipper(random, n)});
    cases.push_back({"bumpy-integers", transformed_ring(bumpy(random, n), 1e4, 0, 0, true)});
    cases.push_back({"scattered", scattered(random, n)});
    cases.push_back({"split-edges", split_edges(random, n)});
    cases.push_back({"integers", transformed_ring(star(random, n), 1000, 0, 0, true)});
    cases.push_back({"tiny", transformed_ring(star(random, n), 1e-6, 0, 0, false)});
    cases.push_back({"tinier", transformed_ring(star(random, n), 1e-30, 0, 0, false)});
    cases.push_back({"huge", transformed_ring(star(random, n), 1e12, 0, 0, false)});
    cases.push_back({"huger", transformed_ring(star(random, n), 1e35, 0, 0, false)});
    cases.push_back({"far-off", transformed_ring(star(random, n), 1.0, 1e7, -3e6, false)});
    cases.push_back({"far-off-small", transformed_ring(comb(random, n), 1e-3, 1e5, 1e5, false)});
    for (Case& c : cases) {
        if (random.chance(0.5)) std::reverse(c.ring.begin(), c.ring.end());
    }
    return cases;
}

// Clips the ring with both and reports a difference; returns the outcome.
Outcome compared(const Case& c, Tolerances t) {
    std::vector<reference::Corner> plain;
    for (const Corner& p : c.ring) plain.push_back({p.x, p.y, p.z});
    Triangles expected, actual;
    Outcome expected_outcome = reference::clip_ears(plain, t, expected);
    Outcome actual_outcome = clip_ears(c.ring, t, actual, never);
    if (expected_outcome != actual_outcome || expected != actual) {
        std::fprintf(
            stderr,
            "%s, %zu corners, tolerances (%g, %g): outcome %d against %d, %zu triangles against %zu\n",
            c.kind.c_str(), c.ring.size(), t.relative, t.absolute, static_cast<int>(actual_outcome),
            static_cast<int>(expected_outcome), actual.size(), expected.size());
        CHECK(false);
    }
    return expected_outcome;
}

void test_against_reference() {
    const std::array<Tolerances, 5> tolerance_sets{
        {{1e-9, 1e-4}, {0.0, 0.0}, {1e-6, 1e-2}, {1e-12, 0.0}, {1e-3, 1.0}}};
    std::map<Outcome, int> seen;
    Random random(20250101);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 3; n <= 24; ++n) sizes.push_back(n);
    for (std::size_t n : {31, 50, 77, 128, 200, 333}) sizes.push_back(n);
    for (std::size_t n : sizes) {
        for (const Case& c : cases_of_size(random, n)) {
            for (const Tolerances& t : tolerance_sets) ++seen[compared(c, t)];
        }
    }
    // fixed rings: a corner on the closing edge of the first ear tried, within
    // the tolerance but outside the ear; a corner 1e-170 from an ear's corner,
    // which the on-edge test cannot normalise (with no tolerance)
    const std::vector<Case> fixed{
        {"outside-on-edge", ring({{1, -1}, {2, 0}, {2, 1}, {1, 5e-5}, {0, 1}, {0, 0}})},
        {"outside-on-edge-x", ring({{-1, 1}, {0, 2}, {1, 2}, {5e-5, 1}, {1, 0}, {0, 0}})},
        {"unnormalisable", ring({{0, 0}, {1, 0}, {1e-170, 0}, {0, 1}})},
    };
    for (const Case& c : fixed) {
        for (const Tolerances& t : tolerance_sets) ++seen[compared(c, t)];
    }
    // a few large rings, with the package tolerances
    for (std::size_t n : {1000, 2500}) {
        for (const Case& c : cases_of_size(random, n)) ++seen[compared(c, tolerance_sets[0])];
    }
    // the comparison reached every outcome
    for (Outcome o :
         {Outcome::done, Outcome::not_counter_clockwise, Outcome::no_ear_found, Outcome::object_path})
        CHECK(seen[o] > 0);
}

}  // namespace

int main() {
    test_predicates();
    test_orientation();
    test_ears();
    test_every_step_removes_a_corner();
    test_validation();
    test_interruption();
    test_against_reference();
    return quarnel::native_test::report();
}
