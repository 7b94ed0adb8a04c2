// The numeric ring code of polygons: predicates, validation verdicts and the order
// of the ears it cuts.
#include <cmath>

#include "check.hpp"
#include "geometry/profiles/numeric/ear_clipping.hpp"

using namespace quarnel::geometry::numeric;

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

}  // namespace

int main() {
    test_predicates();
    test_orientation();
    test_ears();
    test_every_step_removes_a_corner();
    test_validation();
    test_interruption();
    return quarnel::native_test::report();
}
