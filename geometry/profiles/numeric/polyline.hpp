// Plain-double helpers of the polyline path algorithms: the tolerant
// comparisons exactly as math.isclose and Point equality make them, the
// segments that Line accepts, and pruning tests that tell, from world
// coordinates alone, which segment pairs cannot give a result. Pruning never
// changes a result: a pair it drops is one whose line function returns
// None (or False) anyway, and the pairs it keeps come in the order in which
// the path algorithms visit them.
//
// The loops that grow with the input take an Interrupt: once it stopped,
// they return at once with a partial answer, which the caller discards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/kernel/numeric/interrupt.hpp"
#include "geometry/kernel/numeric/isclose.hpp"

namespace quarnel::geometry::numeric {

struct Coordinates {
    double x, y, z;
};

// ISCLOSE_RTOL and ISCLOSE_ATOL, math.isclose's default relative tolerance
// and math.isclose on doubles, shared by the numeric code.
inline constexpr double default_relative = numeric::default_relative_tolerance;

// Point equality: each coordinate pair, x then y then z, with both tolerances.
bool points_equal(const Coordinates& a, const Coordinates& b, const Tolerances& tolerances);

// The indices i at which Line(points[i], points[i + 1]) is accepted: the two
// neighbours are not equal as Points.
std::vector<std::size_t> segment_starts(const std::vector<Coordinates>& points, const Tolerances& tolerances,
                                        Interrupt& interrupt);

// A closed box in the x-y plane.
struct Box {
    double x_min, x_max, y_min, y_max;
};

Box segment_box(const Coordinates& a, const Coordinates& b);

// The same box grown by `margin` on every side.
Box inflated(const Box& box, double margin);

// True when the closed boxes share a point (exact comparisons).
bool boxes_meet(const Box& a, const Box& b);

// Finds, for a query box, the indices of the boxes of a fixed list that meet
// it, in ascending order: a uniform grid over the list's extent, so a query
// costs about the number of boxes near it rather than the length of the list.
class BoxIndex {
  public:
    BoxIndex(std::vector<Box> boxes, Interrupt& interrupt);

    // Appends to `out` (cleared first) the ascending indices of the boxes that meet `query`.
    void meeting(const Box& query, std::vector<std::size_t>& out, Interrupt& interrupt);

    std::size_t size() const { return boxes_.size(); }

  private:
    void cell_range(const Box& box, long& column_0, long& column_1, long& row_0, long& row_1) const;

    std::vector<Box> boxes_;
    double x0_ = 0, y0_ = 0, cell_width_ = 1, cell_height_ = 1;
    long columns_ = 1, rows_ = 1;
    std::vector<std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> wide_;  // boxes spanning too many cells, tested on every query
    std::vector<std::uint32_t> seen_;  // query stamp of each box, so a box is reported once
    std::uint32_t stamp_ = 0;
};

// calculate_intersection_bounded_lines(inclusive=True) rejects the pair by its
// bounding boxes before computing anything: true when it does not.
bool may_intersect(const Box& a, const Box& b);

// Line.find_overlap (not inclusive) of the segment a-b with the segment c-d
// can only give a result when the two lie on one line by its tests: both
// vertical at close x, or neither vertical with close slopes and intercepts.
// This is those tests on the same doubles; false means the result is None.
bool may_overlap(const Coordinates& a, const Coordinates& b, const Coordinates& c, const Coordinates& d,
                 const Tolerances& tolerances);

// The margin around a segment of length `length` within which
// point_is_on_bounded_line can hold a point (end points equal within the
// tolerances, or the unit vector to the point equal to the direction), for
// coordinates of magnitude up to `scale`, with a wide allowance for rounding.
double point_margin(double length, double scale, const Tolerances& tolerances);

// A three-dimensional box test: false when point_is_on_bounded_line of p and
// the segment a-b is False for certain.
bool may_hold_point(const Coordinates& a, const Coordinates& b, const Coordinates& p,
                    const Tolerances& tolerances);

// False when the segment a-b meets the vertical line at x neither by the
// bounded-extended intersection (x within its x range, ends within
// ISCLOSE_ATOL) nor by lying on it (both ends' x close to x).
bool may_reach_x(const Coordinates& a, const Coordinates& b, double x, const Tolerances& tolerances);

// The first i >= from for which may_reach_x(points[i], points[i + 1], x)
// holds: the next pair that the walk along the vertical line at x cannot
// skip. points.size() when there is none (or the interrupt stopped).
std::size_t next_reaching_x(const std::vector<Coordinates>& points, std::size_t from, double x,
                            const Tolerances& tolerances, Interrupt& interrupt);

}  // namespace quarnel::geometry::numeric
