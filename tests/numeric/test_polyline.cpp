// The numeric polyline code: tolerant comparisons, accepted segments, the box index
// against a plain scan, and the pruning tests on the cases they must keep.
#include <cmath>
#include <limits>
#include <random>

#include "geometry/profiles/numeric/polyline.hpp"
#include "tests/numeric/check.hpp"

using namespace quarnel::geometry::numeric;

namespace {

const Tolerances tolerances{1e-9, 1e-4};

// An Interrupt that never stops, and one whose poll says stop at once.
Interrupt never;
bool stop_now() { return true; }

void test_isclose() {
    double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    CHECK(isclose(1.0, 1.0 + 1e-10, 1e-9, 0.0));
    CHECK(!isclose(1.0, 1.0 + 1e-8, 1e-9, 0.0));
    CHECK(!isclose(0.0, 1e-300, 1e-9, 0.0));  // no absolute tolerance: 0 is exact
    CHECK(isclose(0.0, 1e-4, 1e-9, 1e-4));
    CHECK(!isclose(nan, nan, 1e-9, 1.0));
    CHECK(isclose(inf, inf, 1e-9, 0.0));
    // The difference is infinite and so is 1e-9 · inf, so comparing the two would call opposite
    // infinities close. The next check guards the same trap with one finite value.
    CHECK(!isclose(inf, -inf, 1e-9, 1e300));
    CHECK(!isclose(inf, 1e308, 1e-9, 1e300));
    CHECK(points_equal({0, 0, 0}, {5e-5, -5e-5, 0}, tolerances));
    // z counts too: 2e-4 in height alone exceeds the absolute 1e-4, while the 5e-5 gaps above stay
    // within it.
    CHECK(!points_equal({0, 0, 0}, {0, 0, 2e-4}, tolerances));
}

void test_segment_starts() {
    std::vector<Coordinates> points = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 5e-5, 0}, {2, 0, 0}};
    // A start i stands for the segment from point i to point i + 1. Starts 0 and 2 drop out
    // because their two points are equal within the tolerances, the second pair being just 5e-5
    // apart.
    std::vector<std::size_t> starts = segment_starts(points, tolerances, never);
    CHECK((starts == std::vector<std::size_t>{1, 3}));
    CHECK(segment_starts({}, tolerances, never).empty());
    CHECK(segment_starts({{1, 2, 3}}, tolerances, never).empty());
}

void test_box_index_matches_a_scan() {
    // The fixed seed repeats the same boxes and queries on each run of a build, so a failure can
    // be reproduced.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> place(-100.0, 100.0), size(0.0, 5.0), wide(0.0, 150.0);
    for (int round = 0; round < 20; ++round) {
        std::vector<Box> boxes;
        int count = 1 + static_cast<int>(random() % 400);
        for (int i = 0; i < count; ++i) {
            double x = place(random), y = place(random);
            // Among boxes up to 5 across, a few reach 150, so an index that filed a box under its
            // corner alone would miss them.
            double w = (i % 37 == 0) ? wide(random) : size(random),
                   h = (i % 41 == 0) ? wide(random) : size(random);
            if (round % 5 == 0) h = 0.0;  // a grid with one row
            boxes.push_back({x, x + w, y, y + h});
        }
        BoxIndex index(boxes, never);
        std::vector<std::size_t> found;
        for (int q = 0; q < 200; ++q) {
            // Queries start as far out as ±120 while boxes start within ±100, so some lie partly
            // or wholly outside the indexed area.
            double x = place(random) * 1.2, y = place(random) * 1.2;
            // Every tenth query is up to 5 · 40 = 200 wide, to cover many boxes at once.
            Box query{x, x + size(random) * (q % 10 == 0 ? 40 : 1), y, y + size(random)};
            // The same vector serves all queries, so each call must replace the former result, not
            // add to it.
            index.meeting(query, found, never);
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                if (boxes_meet(query, boxes[i])) expected.push_back(i);
            }
            // The scan collects indices in ascending order and vector equality is strict, so the
            // index must return them sorted and without repeats.
            CHECK(found == expected);
        }
    }
    BoxIndex empty({}, never);
    // Starts with a leftover entry, to show that a query clears the vector even when the index is
    // empty.
    std::vector<std::size_t> found{7};
    empty.meeting({0, 1, 0, 1}, found, never);
    CHECK(found.empty());
    // touching boxes meet
    BoxIndex touching({{0, 1, 0, 1}}, never);
    // The boxes share just the corner (1, 1).
    touching.meeting({1, 2, 1, 2}, found, never);
    CHECK(found.size() == 1);
}

void test_may_overlap() {
    // collinear segments, in either direction
    CHECK(may_overlap({0, 0, 0}, {4, 0, 0}, {3, 0, 0}, {1, 0, 0}, tolerances));
    CHECK(may_overlap({0, 0, 0}, {4, 4, 0}, {6, 6, 0}, {2, 2, 0}, tolerances));
    // two vertical segments at close x
    CHECK(may_overlap({1, 0, 0}, {1, 3, 0}, {1 + 5e-5, 1, 0}, {1 + 5e-5, 2, 0}, tolerances));
    CHECK(!may_overlap({1, 0, 0}, {1, 3, 0}, {2, 1, 0}, {2, 2, 0}, tolerances));
    // a vertical and a non-vertical segment, parallel segments, a segment that only changes z
    CHECK(!may_overlap({1, 0, 0}, {1, 3, 0}, {0, 1, 0}, {2, 1, 0}, tolerances));
    // y = x and y = x + 1 are parallel but 1 apart, so the pair can be dropped.
    CHECK(!may_overlap({0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 2, 0}, tolerances));
    CHECK(!may_overlap({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, tolerances));
}

void test_may_hold_point() {
    CHECK(may_hold_point({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, tolerances));
    // The point is 5e-5 past the end, within the absolute bound of 1e-4, and must be kept.
    CHECK(may_hold_point({0, 0, 0}, {2, 0, 0}, {2 + 5e-5, 0, 0}, tolerances));
    // a point far along a long segment may lie slightly beside it
    CHECK(may_hold_point({0, 0, 0}, {1e4, 0, 0}, {9e3, 0.5, 0}, tolerances));
    // A point 1 beside a segment of length 2 is dropped, while 0.5 beside one of length 1e4 is
    // kept above: the allowance is more than the absolute bound alone.
    CHECK(!may_hold_point({0, 0, 0}, {2, 0, 0}, {1, 1, 0}, tolerances));
    CHECK(!may_hold_point({0, 0, 0}, {2, 0, 0}, {3, 0, 0}, tolerances));
    CHECK(!may_hold_point({0, 0, 0}, {2, 0, 0}, {1, 0, 1}, tolerances));
}

void test_may_reach_x() {
    CHECK(may_reach_x({0, 0, 0}, {2, 1, 0}, 1.0, tolerances));
    CHECK(may_reach_x({0, 0, 0}, {2, 1, 0}, 2.0 + 5e-5, tolerances));
    // A vertical segment spans a single x, and reaching exactly that value counts.
    CHECK(may_reach_x({2, 0, 0}, {2, 5, 0}, 2.0, tolerances));
    CHECK(!may_reach_x({0, 0, 0}, {2, 1, 0}, 2.1, tolerances));
    CHECK(!may_reach_x({0, 0, 0}, {2, 1, 0}, -0.1, tolerances));
}

void test_next_reaching_x() {
    std::vector<Coordinates> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2.5, 1, 0}};
    // The segments span [0, 1], [1, 2], [2, 3] and, backwards, [3, 2.5]. The search from 0 first
    // meets 2.5 in segment 2; from 3 it stays at 3, whose end is 2.5.
    CHECK(next_reaching_x(points, 0, 2.5, tolerances, never) == 2);
    CHECK(next_reaching_x(points, 3, 2.5, tolerances, never) == 3);
    // Point 4 is the last and starts no segment, so the number of points is returned to mean none.
    CHECK(next_reaching_x(points, 4, 2.5, tolerances, never) == points.size());
    CHECK(next_reaching_x(points, 0, 9.0, tolerances, never) == points.size());
    CHECK(next_reaching_x({}, 0, 0.0, tolerances, never) == 0);
}

// A stopped interrupt ends every long loop within one interval of steps.
void test_loops_stop_when_interrupted() {
    std::vector<Coordinates> points;
    std::vector<Box> boxes;
    for (int i = 0; i < 20000; ++i) {
        points.push_back({static_cast<double>(i), 0, 0});
        boxes.push_back({static_cast<double>(i), i + 1.0, 0, 1});
    }
    // Each loop gets an Interrupt of its own, so stopped() speaks for that loop alone.
    Interrupt starts_interrupt(stop_now, 64);
    // A full run would give 19999 starts. A stopped one returns a partial list, so callers must
    // ask stopped() before relying on it.
    CHECK(segment_starts(points, tolerances, starts_interrupt).size() < 64);
    CHECK(starts_interrupt.stopped());
    Interrupt reach_interrupt(stop_now, 64);
    // No segment reaches 1e9, so this return value is the same as after a complete search;
    // stopped() is what tells them apart.
    CHECK(next_reaching_x(points, 0, 1e9, tolerances, reach_interrupt) == points.size());
    CHECK(reach_interrupt.stopped());
    Interrupt build_interrupt(stop_now, 64);
    BoxIndex stopped(boxes, build_interrupt);
    CHECK(build_interrupt.stopped());
    // Built to completion with the Interrupt that never stops, so the stops below come from the
    // queries.
    BoxIndex index(boxes, never);
    std::vector<std::size_t> found;
    Interrupt query_interrupt(stop_now, 64);
    // This query covers all 20000 boxes, so fewer than 64 results show that it ended early.
    index.meeting({-1, 30000, 0, 1}, found, query_interrupt);
    CHECK(query_interrupt.stopped());
    CHECK(found.size() < 64);
    Interrupt cells_interrupt(stop_now, 64);
    // Covers part of the index: boxes 99 to 5000 meet it, touching ones included, 4902 in all.
    index.meeting({100, 5000, 0, 1}, found, cells_interrupt);
    CHECK(cells_interrupt.stopped());
    CHECK(found.size() < 64);
}

}  // namespace

int main() {
    test_isclose();
    test_segment_starts();
    test_box_index_matches_a_scan();
    test_may_overlap();
    test_may_hold_point();
    test_may_reach_x();
    test_next_reaching_x();
    test_loops_stop_when_interrupted();
    return quarnel::native_test::report();
}
