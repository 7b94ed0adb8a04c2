/*
 * Computes a triangle's area in space and its second moments in the x-y plane, without shared
 * state. The area squares each cross product component through float_power_square, and one refused
 * square leaves the whole area empty. The second moments use plain products and always return
 * numbers.
 */
#include "geometry/meshes/numeric/triangle.hpp"

#include <cmath>

namespace quarnel::geometry::numeric {

std::optional<double> float_power_square(double component) {
    if (component == 0.0) return 0.0;
    double magnitude = std::fabs(component);
    // Squares then stay within 1e-300 to 1e300, inside double's normal range; the negated test
    // also refuses nan.
    if (!(magnitude >= 1e-150 && magnitude <= 1e150)) return std::nullopt;
    volatile double exponent = 2.0;  // keeps pow from being turned into a product
    return std::pow(magnitude, exponent);
}

std::optional<double> float_triangle_area(const double (&a)[3], const double (&b)[3], const double (&c)[3]) {
    double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        std::optional<double> square = float_power_square(normal[k]);
        if (!square) return std::nullopt;
        sum = k == 0 ? *square : sum + *square;
    }
    return std::sqrt(sum) / 2.0;
}

// For (0, 0), (3, 0), (0, 3) the area is 4.5 and the squared y differences sum to 18, giving 2.25.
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
