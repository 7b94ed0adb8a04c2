#include "geometry/meshes/numeric/vertex_merge.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace quarnel::geometry::numeric {

namespace {

constexpr std::int64_t none = -1;

// the tolerant equality of two points, x first, then y, then z
bool same_point(const Corner& a, const Corner& b, Tolerance tolerance) {
    return isclose(a.x, b.x, tolerance) && isclose(a.y, b.y, tolerance) && isclose(a.z, b.z, tolerance);
}

bool has_nan(const Corner& c) { return std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z); }

// Appends the corners of triangle `t` that found no vertex as new vertices,
// in corner order, and the triangle's face.
void finish_triangle(std::size_t t, std::int64_t (&found)[3], MergedMesh& mesh) {
    for (std::size_t k = 0; k < 3; ++k) {
        if (found[k] == none) {
            found[k] = static_cast<std::int64_t>(mesh.stored_corners.size());
            mesh.stored_corners.push_back(3 * t + k);
        }
        mesh.faces.push_back(found[k]);
    }
}

struct Cell {
    std::int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};

struct CellHash {
    std::size_t operator()(const Cell& c) const {
        std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(c.y) + 0x7F4A7C15F39CC060ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(c.z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

// Cells of width `size` along each axis. An infinity has a cell of its own
// per sign (it is close only to itself); finite cells are bounded well
// inside the sentinels by the choice of `size`.
class Grid {
  public:
    Grid(double size, double reach) : size_(size), reach_(reach) {}

    std::int64_t cell_of(double value) const {
        if (std::isinf(value)) return value > 0 ? positive_infinity : negative_infinity;
        return static_cast<std::int64_t>(std::floor(value / size_));
    }

    // The first and last cell that can hold a value close to `value`.
    std::pair<std::int64_t, std::int64_t> span(double value) const {
        if (std::isinf(value)) return {cell_of(value), cell_of(value)};
        return {static_cast<std::int64_t>(std::floor((value - reach_) / size_)),
                static_cast<std::int64_t>(std::floor((value + reach_) / size_))};
    }

    void insert(const Corner& c, std::int64_t vertex) {
        cells_[{cell_of(c.x), cell_of(c.y), cell_of(c.z)}].push_back(vertex);
    }

    template <class Visit>
    void for_each_near(const Corner& c, Visit&& visit) const {
        auto [x0, x1] = span(c.x);
        auto [y0, y1] = span(c.y);
        auto [z0, z1] = span(c.z);
        for (std::int64_t i = x0; i <= x1; ++i) {
            for (std::int64_t j = y0; j <= y1; ++j) {
                for (std::int64_t k = z0; k <= z1; ++k) {
                    auto cell = cells_.find({i, j, k});
                    if (cell == cells_.end()) continue;
                    for (std::int64_t vertex : cell->second) visit(vertex);
                }
            }
        }
    }

    void reserve(std::size_t n) { cells_.reserve(n); }

  private:
    // Far outside every finite cell, and far enough inside the int64 range
    // that stepping past them in a loop cannot overflow.
    static constexpr std::int64_t positive_infinity = std::numeric_limits<std::int64_t>::max() / 2;
    static constexpr std::int64_t negative_infinity = std::numeric_limits<std::int64_t>::min() / 2;
    double size_, reach_;
    std::unordered_map<Cell, std::vector<std::int64_t>, CellHash> cells_;
};

}  // namespace

bool isclose(double a, double b, Tolerance tolerance) {
    if (a == b) return true;                           // also two equal infinities
    if (std::isinf(a) || std::isinf(b)) return false;  // an infinity and anything else
    double difference = std::fabs(b - a);
    return difference <= std::fabs(tolerance.relative * b) ||  // relative to b
           difference <= std::fabs(tolerance.relative * a) ||  // relative to a
           difference <= tolerance.absolute;                   // absolute
}

MergedMesh merge_by_scan(std::span<const Corner> corners, Tolerance tolerance, Interrupt& interrupt) {
    MergedMesh mesh;
    std::size_t triangles = corners.size() / 3;
    mesh.faces.reserve(3 * triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        if (interrupt.step()) return mesh;
        const Corner* c = &corners[3 * t];
        std::int64_t found[3] = {none, none, none};
        for (std::size_t index = 0; index < mesh.stored_corners.size(); ++index) {
            if (interrupt.step()) return mesh;  // before this triangle's face: the mesh is whole
            const Corner& point = corners[mesh.stored_corners[index]];
            auto vertex = static_cast<std::int64_t>(index);
            if (same_point(point, c[0], tolerance)) {
                found[0] = vertex;
            } else if (same_point(point, c[1], tolerance)) {
                found[1] = vertex;
            } else if (same_point(point, c[2], tolerance)) {
                found[2] = vertex;
            }
        }
        finish_triangle(t, found, mesh);
    }
    return mesh;
}

MergedMesh merge(std::span<const Corner> corners, Tolerance tolerance, Interrupt& interrupt) {
    // Two values a and b are close only if |a - b| <= max(rel * |a|, rel * |b|,
    // abs), which bounds the distance by max(abs, rel * m / (1 - rel)) for
    // |b| <= m. A small margin covers the rounding of the cell arithmetic.
    double largest = 0.0;
    for (const Corner& c : corners) {
        for (double v : {c.x, c.y, c.z}) {
            if (std::isfinite(v)) largest = std::fmax(largest, std::fabs(v));
        }
    }
    double relative = tolerance.relative, absolute = tolerance.absolute;
    bool bounded = relative >= 0.0 && relative < 0.5 && absolute >= 0.0 && std::isfinite(absolute);
    double reach = bounded ? std::fmax(absolute, relative * largest / (1.0 - relative)) * 1.001 : 0.0;
    double size = 4.0 * reach;
    // The margin must exceed the rounding of value +- reach at the largest
    // magnitude, which also keeps every cell number far inside an int64.
    if (!bounded || !(reach > 0.0) || !std::isfinite(size) || largest * 1e-11 > reach) {
        return merge_by_scan(corners, tolerance, interrupt);
    }

    MergedMesh mesh;
    std::size_t triangles = corners.size() / 3;
    mesh.faces.reserve(3 * triangles);
    Grid grid(size, reach);
    grid.reserve(corners.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        if (interrupt.step()) return mesh;
        const Corner* c = &corners[3 * t];
        std::int64_t found[3] = {none, none, none};
        for (std::size_t k = 0; k < 3; ++k) {
            if (has_nan(c[k])) continue;  // NaN is close to nothing
            grid.for_each_near(c[k], [&](std::int64_t vertex) {
                if (vertex <= found[k]) return;  // the scan keeps the last match
                const Corner& point = corners[mesh.stored_corners[static_cast<std::size_t>(vertex)]];
                if (!same_point(point, c[k], tolerance)) return;
                // The chain of the scan: an earlier corner equal to this
                // vertex takes it first.
                for (std::size_t j = 0; j < k; ++j) {
                    if (same_point(point, c[j], tolerance)) return;
                }
                found[k] = vertex;
            });
        }
        std::size_t first_new = mesh.stored_corners.size();
        finish_triangle(t, found, mesh);
        for (std::size_t index = first_new; index < mesh.stored_corners.size(); ++index) {
            const Corner& point = corners[mesh.stored_corners[index]];
            if (!has_nan(point)) grid.insert(point, static_cast<std::int64_t>(index));
        }
    }
    return mesh;
}

MergedMesh separate(std::size_t triangle_count) {
    MergedMesh mesh;
    mesh.faces.resize(3 * triangle_count);
    mesh.stored_corners.resize(3 * triangle_count);
    for (std::size_t i = 0; i < 3 * triangle_count; ++i) {
        mesh.faces[i] = static_cast<std::int64_t>(i);
        mesh.stored_corners[i] = i;
    }
    return mesh;
}

}  // namespace quarnel::geometry::numeric
