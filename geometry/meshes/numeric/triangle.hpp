// Section properties of a triangle on plain doubles.
#pragma once

namespace quarnel::geometry::numeric {

struct SecondMoments {
    double about_x;  // about the centroidal axis parallel to x
    double about_y;  // about the centroidal axis parallel to y
};

// The centroidal second moments of area of the triangle (x1, y1), (x2, y2),
// (x3, y3) in the x-y plane: A / 36 times the sum of the squared coordinate
// differences of the three sides, A the unsigned area. They do not depend on
// the order of the corners (within rounding), and are 0 for a triangle
// without area.
SecondMoments second_moments(double x1, double y1, double x2, double y2, double x3, double y3);

}  // namespace quarnel::geometry::numeric
