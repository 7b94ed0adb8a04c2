// The vertex merge of a triangle assembly on plain doubles: which stored
// vertex each corner takes, under the tolerant point equality (math.isclose
// on x, y and z with one relative and one absolute tolerance).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/kernel/numeric/interrupt.hpp"

namespace quarnel::geometry::numeric {

struct Tolerance {
    double relative;
    double absolute;
};

// math.isclose(a, b, rel_tol=relative, abs_tol=absolute) on doubles.
bool isclose(double a, double b, Tolerance tolerance);

// The three coordinates of one corner.
struct Corner {
    double x, y, z;
};

struct MergedMesh {
    // Three vertex indices per triangle, the corners in order.
    std::vector<std::int64_t> faces;
    // For each vertex, in index order, the corner (3 * triangle + k) that
    // was stored for it; the vertex keeps that corner's coordinates.
    std::vector<std::size_t> stored_corners;
};

// The merge of TriangleAssembly's object path, by a scan of every stored vertex
// per triangle: for each stored vertex in order, a corner equal to it takes
// its index (later matches win), and the tests form a chain, so a stored
// vertex equal to corner 1 is not tried against corners 2 and 3, one equal
// to corner 2 not against corner 3. Corners left unmatched become new
// vertices in corner order. `corners` holds three corners per triangle.
//
// `interrupt` counts a step per triangle and, in the scan, per stored
// vertex tried. When it stops the merge, the mesh holds the triangles
// merged before (whole triangles, the first ones): the caller either
// raises or carries on from there by other means.
MergedMesh merge_by_scan(std::span<const Corner> corners, Tolerance tolerance, Interrupt& interrupt);

// The same result, found through a hash grid of cells wider than any
// distance the tolerance admits, so that each corner tries only the stored
// vertices of its neighbouring cells. Falls back to the scan where no cell
// width bounds the tolerance (a relative tolerance of 1 or more, or an
// absolute one of 0 with coordinates of very different magnitudes).
MergedMesh merge(std::span<const Corner> corners, Tolerance tolerance, Interrupt& interrupt);

// The two without interruption.
inline MergedMesh merge_by_scan(std::span<const Corner> corners, Tolerance tolerance) {
    Interrupt never;
    return merge_by_scan(corners, tolerance, never);
}
inline MergedMesh merge(std::span<const Corner> corners, Tolerance tolerance) {
    Interrupt never;
    return merge(corners, tolerance, never);
}

// No merging: every corner is a vertex of its own.
MergedMesh separate(std::size_t triangle_count);

}  // namespace quarnel::geometry::numeric
