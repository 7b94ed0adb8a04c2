#include "geometry/meshes/numeric/triangle.hpp"

#include <cmath>

namespace quarnel::geometry::numeric {

SecondMoments second_moments(double x1, double y1, double x2, double y2, double x3, double y3) {
    // twice the signed area, by the cross product of two sides
    double doubled_area = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
    double area = std::fabs(doubled_area) / 2.0;
    double dy12 = y1 - y2, dy23 = y2 - y3, dy31 = y3 - y1;
    double dx12 = x1 - x2, dx23 = x2 - x3, dx31 = x3 - x1;
    return {area * (dy12 * dy12 + dy23 * dy23 + dy31 * dy31) / 36.0,
            area * (dx12 * dx12 + dx23 * dx23 + dx31 * dx31) / 36.0};
}

}  // namespace quarnel::geometry::numeric
