// Centroidal second moments of area of triangles.
#include <cmath>

#include "geometry/meshes/numeric/triangle.hpp"
#include "tests/numeric/check.hpp"

using namespace quarnel::geometry::numeric;

namespace {

bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 * (1.0 + std::fabs(b)); }

bool moments_are(SecondMoments m, double ix, double iy) { return near(m.about_x, ix) && near(m.about_y, iy); }

}  // namespace

int main() {
    // base on the x axis: the textbook b h^3 / 36 about x
    CHECK(moments_are(second_moments(0, 0, 4, 0, 0, 3), 3.0, 16.0 / 3.0));
    CHECK(moments_are(second_moments(0, 0, 4, 0, 1, 3), 3.0, 13.0 / 3.0));
    // every order of the corners, and either orientation
    CHECK(moments_are(second_moments(1, 3, 0, 0, 4, 0), 3.0, 13.0 / 3.0));
    CHECK(moments_are(second_moments(4, 0, 1, 3, 0, 0), 3.0, 13.0 / 3.0));
    CHECK(moments_are(second_moments(0, 0, 1, 3, 4, 0), 3.0, 13.0 / 3.0));
    CHECK(moments_are(second_moments(0, 0, 0, 4, 3, 0), 16.0 / 3.0, 3.0));
    // a translation changes nothing
    CHECK(moments_are(second_moments(100, -50, 104, -50, 101, -47), 3.0, 13.0 / 3.0));
    // no area, no moments
    CHECK(moments_are(second_moments(0, 0, 1, 1, 2, 2), 0.0, 0.0));
    CHECK(moments_are(second_moments(1, 1, 1, 1, 3, 2), 0.0, 0.0));
    return quarnel::native_test::report();
}
