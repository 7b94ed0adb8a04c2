#include "geometry/geo/numeric/rd_wgs.hpp"

#include <cerrno>
#include <cmath>
#include <cstddef>

namespace quarnel::geometry::numeric {

namespace {

// Every exponent from 0 to these maxima occurs in the series, so computing
// all of them performs exactly the powers that the Python loops perform (a
// power repeated in several terms gives the same double each time).
constexpr int max_dx = 5, max_dy = 4, max_dphi = 3, max_dlam = 4;

// The platform's pow with its arguments kept opaque: the compiler must not
// fold pow(v, 2.0) into v * v, which rounds differently now and then.
[[gnu::noipa]] double platform_pow(double base, double exponent) { return std::pow(base, exponent); }

// base**0 .. base**max into powers[0 .. max]; false where Python raises.
bool powers_of(double base, int max, double* powers) {
    for (int exponent = 0; exponent <= max; ++exponent) {
        if (!python_power(base, exponent, powers[exponent])) return false;
    }
    return true;
}

// 0.0 + each term in table order: (coefficient * first**p) * second**q.
template <std::size_t N>
double sum_series(const Term (&terms)[N], const double* first, const double* second) {
    double sum = 0.0;
    for (const Term& term : terms) sum = sum + (term.coefficient * first[term.p]) * second[term.q];
    return sum;
}

}  // namespace

// The special cases come first, in float.__pow__'s order, before the platform
// pow sees a finite positive base other than 1.
bool python_power(double base, int exponent, double& result) {
    const double w = exponent;
    const bool odd = exponent % 2 != 0;
    if (exponent == 0) {  // v**0 is 1.0, even for NaN and 0
        result = 1.0;
        return true;
    }
    if (std::isnan(base)) {  // the very NaN comes back
        result = base;
        return true;
    }
    if (std::isinf(base)) {  // w > 0: inf, signed when w is odd
        result = odd ? base : std::fabs(base);
        return true;
    }
    if (base == 0.0) {  // w > 0: zero, signed when w is odd
        result = odd ? base : 0.0;
        return true;
    }
    bool negate = false;
    if (base < 0.0) {
        base = -base;
        negate = odd;
    }
    if (base == 1.0) {
        result = negate ? -1.0 : 1.0;
        return true;
    }
    if (exponent == 1) {
        // The platform pow (glibc's, within 0.52 ulp of the true power, its
        // internal error far below half an ulp) returns base**1 exactly, as
        // it returns every power that is a double; nothing overflows.
        result = negate ? -base : base;
        return true;
    }
    errno = 0;
    double value = platform_pow(base, w);
    if (errno == 0) {
        if (std::isinf(value)) errno = ERANGE;  // overflow
    } else if (errno == ERANGE && value == 0.0) {
        errno = 0;  // underflow to zero is no error
    }
    if (errno != 0) return false;
    result = negate ? -value : value;
    return true;
}

bool rd_to_wgs(double x, double y, const SeriesOrigin& origin, Pair& result) {
    const double dx = 1e-5 * (x - origin.x0);
    const double dy = 1e-5 * (y - origin.y0);
    double dx_powers[max_dx + 1], dy_powers[max_dy + 1];
    if (!powers_of(dx, max_dx, dx_powers) || !powers_of(dy, max_dy, dy_powers)) return false;
    // both sums are in arc seconds
    result.first = origin.phi0 + sum_series(latitude_terms, dx_powers, dy_powers) / 3600.0;
    result.second = origin.lam0 + sum_series(longitude_terms, dx_powers, dy_powers) / 3600.0;
    return true;
}

bool wgs_to_rd(double latitude, double longitude, const SeriesOrigin& origin, Pair& result) {
    const double dphi = 0.36 * (latitude - origin.phi0);
    const double dlam = 0.36 * (longitude - origin.lam0);
    double dphi_powers[max_dphi + 1], dlam_powers[max_dlam + 1];
    if (!powers_of(dphi, max_dphi, dphi_powers) || !powers_of(dlam, max_dlam, dlam_powers)) return false;
    result.first = sum_series(x_terms, dphi_powers, dlam_powers) + origin.x0;
    result.second = sum_series(y_terms, dphi_powers, dlam_powers) + origin.y0;
    return true;
}

}  // namespace quarnel::geometry::numeric
