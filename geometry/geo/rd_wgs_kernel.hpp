// The RD <-> WGS84 approximation series on plain doubles. Every operation is
// the one the interpreter's float arithmetic performs, in the same order and
// with the same operands on each side, so the results are bit for bit those
// of the series written in Python; where Python would raise (a power that
// overflows), the kernel reports failure and computes nothing the caller uses.
#pragma once

namespace quarnel::geometry::rd_wgs {

// The reference point of the series: RD x and y in metres, latitude and
// longitude in degrees.
struct SeriesOrigin {
    double x0, y0, phi0, lam0;
};

inline constexpr SeriesOrigin default_origin{155000.0, 463000.0, 52.1551744, 5.38720621};

// The RD domain and its image in WGS84 (its corners' images).
inline constexpr double rd_x_min = -7000.0, rd_x_max = 300000.0;
inline constexpr double rd_y_min = 289000.0, rd_y_max = 629000.0;
inline constexpr double wgs_lat_min = 50.56846369435836, wgs_lat_max = 53.627020058901856;
inline constexpr double wgs_lon_min = 3.100559333335453, wgs_lon_max = 7.578928993560541;

// outside [low, high]; NaN is never outside, since each comparison is false
inline bool outside(double value, double low, double high) { return value < low || value > high; }

// base ** exponent as float.__pow__ computes it for a non-negative integer
// exponent; false where it raises (the platform pow reported a range error).
bool python_power(double base, int exponent, double& result);

struct Pair {
    double first, second;
};

// [latitude, longitude] of an RD point (x, y); false where Python raises.
bool rd_to_wgs(double x, double y, const SeriesOrigin& origin, Pair& result);

// [x, y] of a WGS84 point (latitude, longitude); false where Python raises.
bool wgs_to_rd(double latitude, double longitude, const SeriesOrigin& origin, Pair& result);

}  // namespace quarnel::geometry::rd_wgs
