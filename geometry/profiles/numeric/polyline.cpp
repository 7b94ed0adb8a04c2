#include "geometry/profiles/numeric/polyline.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel::geometry::numeric {

bool points_equal(const Coordinates& a, const Coordinates& b, const Tolerances& tolerances) {
    return isclose(a.x, b.x, tolerances.relative, tolerances.absolute) &&
           isclose(a.y, b.y, tolerances.relative, tolerances.absolute) &&
           isclose(a.z, b.z, tolerances.relative, tolerances.absolute);
}

std::vector<std::size_t> segment_starts(const std::vector<Coordinates>& points, const Tolerances& tolerances,
                                        Interrupt& interrupt) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (interrupt.step()) break;
        if (!points_equal(points[i], points[i + 1], tolerances)) starts.push_back(i);
    }
    return starts;
}

Box segment_box(const Coordinates& a, const Coordinates& b) {
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

Box inflated(const Box& box, double margin) {
    return {box.x_min - margin, box.x_max + margin, box.y_min - margin, box.y_max + margin};
}

bool boxes_meet(const Box& a, const Box& b) {
    return !(a.x_max < b.x_min || a.x_min > b.x_max || a.y_max < b.y_min || a.y_min > b.y_max);
}

namespace {

// A box that would go into more cells than this is kept in the list tested on
// every query instead.
constexpr long max_cells_per_box = 64;
constexpr long max_grid_side = 1024;

}  // namespace

BoxIndex::BoxIndex(std::vector<Box> boxes, Interrupt& interrupt)
    : boxes_(std::move(boxes)), seen_(boxes_.size(), 0) {
    if (boxes_.empty()) return;
    double x1 = boxes_[0].x_max, y1 = boxes_[0].y_max;
    x0_ = boxes_[0].x_min;
    y0_ = boxes_[0].y_min;
    for (const Box& box : boxes_) {
        x0_ = std::min(x0_, box.x_min);
        y0_ = std::min(y0_, box.y_min);
        x1 = std::max(x1, box.x_max);
        y1 = std::max(y1, box.y_max);
    }
    long side =
        std::clamp(static_cast<long>(std::sqrt(static_cast<double>(boxes_.size()))), 1L, max_grid_side);
    columns_ = x1 > x0_ ? side : 1;
    rows_ = y1 > y0_ ? side : 1;
    cell_width_ = x1 > x0_ ? (x1 - x0_) / static_cast<double>(columns_) : 1.0;
    cell_height_ = y1 > y0_ ? (y1 - y0_) / static_cast<double>(rows_) : 1.0;
    cells_.resize(static_cast<std::size_t>(columns_ * rows_));
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (interrupt.step()) return;
        long c0, c1, r0, r1;
        cell_range(boxes_[i], c0, c1, r0, r1);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > max_cells_per_box) {
            wide_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (long r = r0; r <= r1; ++r) {
            for (long c = c0; c <= c1; ++c)
                cells_[static_cast<std::size_t>(r * columns_ + c)].push_back(static_cast<std::uint32_t>(i));
        }
    }
}

// The cell of a coordinate is a monotone function of it, so two boxes that
// share a point share at least the cell of that point.
void BoxIndex::cell_range(const Box& box, long& column_0, long& column_1, long& row_0, long& row_1) const {
    auto cell = [](double value, double origin, double size, long count) {
        double position = std::floor((value - origin) / size);
        if (!(position >= 0)) return 0L;  // below the grid, or nan
        if (position >= static_cast<double>(count - 1)) return count - 1;
        return static_cast<long>(position);
    };
    column_0 = cell(box.x_min, x0_, cell_width_, columns_);
    column_1 = cell(box.x_max, x0_, cell_width_, columns_);
    row_0 = cell(box.y_min, y0_, cell_height_, rows_);
    row_1 = cell(box.y_max, y0_, cell_height_, rows_);
}

void BoxIndex::meeting(const Box& query, std::vector<std::size_t>& out, Interrupt& interrupt) {
    out.clear();
    if (boxes_.empty()) return;
    long c0, c1, r0, r1;
    cell_range(query, c0, c1, r0, r1);
    if (static_cast<std::size_t>((c1 - c0 + 1) * (r1 - r0 + 1)) > boxes_.size()) {
        // a query that covers most of the grid: a plain scan is cheaper
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            if (interrupt.step()) return;
            if (boxes_meet(query, boxes_[i])) out.push_back(i);
        }
        return;
    }
    if (++stamp_ == 0) {  // the stamps wrapped: forget every earlier query
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    auto consider = [&](std::uint32_t i) {
        if (seen_[i] == stamp_ || interrupt.step()) return;
        seen_[i] = stamp_;
        if (boxes_meet(query, boxes_[i])) out.push_back(i);
    };
    for (long r = r0; r <= r1; ++r) {
        for (long c = c0; c <= c1; ++c) {
            if (interrupt.step()) return;
            for (std::uint32_t i : cells_[static_cast<std::size_t>(r * columns_ + c)]) consider(i);
        }
    }
    for (std::uint32_t i : wide_) consider(i);
    std::sort(out.begin(), out.end());
}

bool may_intersect(const Box& a, const Box& b) { return boxes_meet(a, b); }

namespace {

// Line.vertical: x close, y not close, with both tolerances.
bool vertical(const Coordinates& start, const Coordinates& end, const Tolerances& t) {
    return isclose(start.x, end.x, t.relative, t.absolute) &&
           !isclose(start.y, end.y, t.relative, t.absolute);
}

}  // namespace

bool may_overlap(const Coordinates& a, const Coordinates& b, const Coordinates& c, const Coordinates& d,
                 const Tolerances& t) {
    bool own_vertical = vertical(a, b, t), other_vertical = vertical(c, d, t);
    if (own_vertical && other_vertical) return isclose(a.x, c.x, default_relative, t.absolute);
    if (own_vertical || other_vertical) return false;
    // get_line_function_parameters: a vertical-by-difference line has (nan, nan),
    // which is close to nothing
    if (isclose(b.x - a.x, 0.0, t.relative, t.absolute) || isclose(d.x - c.x, 0.0, t.relative, t.absolute)) {
        return false;
    }
    double own_slope = (b.y - a.y) / (b.x - a.x);
    double own_intercept = a.y - own_slope * a.x;
    double other_slope = (d.y - c.y) / (d.x - c.x);
    double other_intercept = c.y - other_slope * c.x;
    return isclose(own_slope, other_slope, t.relative, t.absolute) &&
           isclose(own_intercept, other_intercept, t.relative, t.absolute);
}

double point_margin(double length, double scale, const Tolerances& t) {
    // The unit vectors' components are compared within max(relative, absolute)
    // (they are at most 1), which lets a point lie that far sideways per unit
    // of its distance from the start; end points are equal within the
    // absolute tolerance plus the relative one at this scale. Doubled, with a
    // rounding allowance, so the box is certainly large enough.
    double direction = std::max(t.relative, t.absolute) + 1e-12;
    double ends = t.absolute + t.relative * scale + 1e-12 * scale;
    return 2.0 * ((length + 1.0) * direction + ends);
}

bool may_hold_point(const Coordinates& a, const Coordinates& b, const Coordinates& p, const Tolerances& t) {
    double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    double scale = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y),
                             std::fabs(b.z), std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    double margin = point_margin(length, scale, t);
    auto within = [margin](double value, double u, double v) {
        return value >= std::min(u, v) - margin && value <= std::max(u, v) + margin;
    };
    return within(p.x, a.x, b.x) && within(p.y, a.y, b.y) && within(p.z, a.z, b.z);
}

bool may_reach_x(const Coordinates& a, const Coordinates& b, double x, const Tolerances& t) {
    double scale = std::max({std::fabs(a.x), std::fabs(b.x), std::fabs(x)});
    // every test compares x with an end's x by math.isclose with one of the
    // tolerances, or asks for x strictly between them
    double margin = 2.0 * (t.absolute + std::max(t.relative, default_relative) * scale) + 1e-12 * scale;
    return x >= std::min(a.x, b.x) - margin && x <= std::max(a.x, b.x) + margin;
}

std::size_t next_reaching_x(const std::vector<Coordinates>& points, std::size_t from, double x,
                            const Tolerances& tolerances, Interrupt& interrupt) {
    for (std::size_t i = from; i + 1 < points.size(); ++i) {
        if (interrupt.step()) break;
        if (may_reach_x(points[i], points[i + 1], x, tolerances)) return i;
    }
    return points.size();
}

}  // namespace quarnel::geometry::numeric
