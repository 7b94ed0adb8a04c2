// The RD <-> WGS84 approximation series on plain doubles. Every operation is
// the one the interpreter's float arithmetic performs, in the same order and
// with the same operands on each side, so the results are bit for bit those
// of the series written in Python; where Python would raise (a power that
// overflows), the numeric code reports failure and computes nothing the caller uses.
#pragma once

namespace quarnel::geometry::numeric {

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

// One term of a series: coefficient * first**p * second**q.
struct Term {
    int p, q;
    double coefficient;
};

// The series, each in the order its terms are summed.
inline constexpr Term latitude_terms[] = {
    {0, 1, 3235.65389}, {2, 0, -32.58297}, {0, 2, -0.2475},  {2, 1, -0.84978},
    {0, 3, -0.0655},    {2, 2, -0.01709},  {1, 0, -0.00738}, {4, 0, 0.0053},
    {2, 3, -0.00039},   {4, 1, 0.00033},   {1, 1, -0.00012},
};
inline constexpr Term longitude_terms[] = {
    {1, 0, 5260.52916}, {1, 1, 105.94684}, {1, 2, 2.45656},  {3, 0, -0.81885},
    {1, 3, 0.05594},    {3, 1, -0.05607},  {0, 1, 0.01199},  {3, 2, -0.00256},
    {1, 4, 0.00128},    {0, 2, 0.00022},   {2, 0, -0.00022}, {5, 0, 0.00026},
};
inline constexpr Term x_terms[] = {
    {0, 1, 190094.945}, {1, 1, -11832.228}, {2, 1, -114.221}, {0, 3, -32.391}, {1, 0, -0.705},
    {3, 1, -2.34},      {1, 3, -0.608},     {0, 2, -0.008},   {2, 3, 0.148},
};
inline constexpr Term y_terms[] = {
    {1, 0, 309056.544}, {0, 2, 3638.893}, {2, 0, 73.077}, {1, 2, -157.984}, {3, 0, 59.788},
    {0, 1, 0.433},      {2, 2, -6.439},   {1, 1, -0.032}, {0, 4, 0.092},    {1, 4, -0.054},
};

// [latitude, longitude] of an RD point (x, y); false where Python raises.
bool rd_to_wgs(double x, double y, const SeriesOrigin& origin, Pair& result);

// [x, y] of a WGS84 point (latitude, longitude); false where Python raises.
bool wgs_to_rd(double latitude, double longitude, const SeriesOrigin& origin, Pair& result);

}  // namespace quarnel::geometry::numeric
