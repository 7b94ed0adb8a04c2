// Section properties of a triangle on plain doubles.
#pragma once

#include <optional>

namespace quarnel::geometry::numeric {

// component ** 2 as float's power computes it: +0.0 for a zero, the C
// library's pow(|c|, 2.0) where that neither overflows nor underflows;
// nothing (the caller takes the object path) for anything else.
std::optional<double> float_power_square(double component);

// Triangle.area of three corners of exact floats, computed exactly as the
// vector operations compute it on float components: half the magnitude of
// (b - a) x (c - a), each component squared as float's power squares it;
// nothing where a square would leave float's range.
std::optional<double> float_triangle_area(const double (&a)[3], const double (&b)[3], const double (&c)[3]);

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
