// The RD <-> WGS84 series on doubles against values of the same series
// evaluated by the interpreter's float arithmetic (written as hex floats so
// they are exact), and float.__pow__'s special cases.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "geometry/geo/numeric/rd_wgs.hpp"
#include "tests/numeric/check.hpp"

using namespace quarnel::geometry::numeric;

namespace {

// Copies the bytes with memcpy because reading a double through an integer pointer would break the
// aliasing rules.
std::uint64_t bits(double value) {
    std::uint64_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

// Compares bit patterns, so 0.0 and -0.0 differ and a NaN equals a NaN with the same sign and
// payload. With == both of these would come out the other way round.
bool same(double a, double b) { return bits(a) == bits(b); }

// In rd_cases the inputs are x, y and the outputs latitude, longitude; in wgs_cases the two pairs
// swap roles.
struct Case {
    double in_first, in_second, out_first, out_second;
};

// The row (1e6, -1e6) lies far from the others and must still convert: series_values expects
// success for each row here.
constexpr Case rd_cases[] = {
    {155000, 463000, 52.1551744, 5.38720621},
    {100000, 400000, 0x1.9cb0942003a7cp+5, 0x1.25fd866fa42fep+2},
    {0.5, 300000.25, 0x1.955a869d9f66ap+5, 0x1.98eaa6197ef54p+1},
    {-7000, 289000, 0x1.948c36b181dc2p+5, 0x1.8cdf20d3fdddep+1},
    {300000, 629000, 0x1.ad042317b75b1p+5, 0x1.e50d2c31831e3p+2},
    {1e6, -1e6, 0x1.34ce571e99abap+5, 0x1.df000dee6ad98p+3},
    {123456.789, 456789.123, 0x1.a0c9a1a095c4dp+5, 0x1.3b51b143492f6p+2},
};

constexpr Case wgs_cases[] = {
    {52.1551744, 5.38720621, 155000.0, 463000.0},
    {51.58622, 4.5936, 0x1.86a012e1404afp+16, 0x1.869fffc5ade3ep+18},
    {50.5, 5.0, 0x1.f2252b08bf6ddp+16, 0x1.10649bb1ea65fp+18},
    {0, 0, -0x1.2359b2be723a0p+19, -0x1.5b8064b1fe98dp+22},
    {-90, 180, 0x1.1874c6e9ce652p+27, 0x1.0ced6d22bce00p+20},
    {53.1, 7.1, 0x1.0764fe4728350p+18, 0x1.1612f06f63d56p+19},
};

// A value one unit off in the last place fails, so reordering the terms of a series or fusing a
// multiply with an add can break these checks.
void series_values() {
    for (const Case& c : rd_cases) {
        Pair out{};
        CHECK(rd_to_wgs(c.in_first, c.in_second, default_origin, out));
        CHECK(same(out.first, c.out_first));
        CHECK(same(out.second, c.out_second));
    }
    for (const Case& c : wgs_cases) {
        Pair out{};
        CHECK(wgs_to_rd(c.in_first, c.in_second, default_origin, out));
        CHECK(same(out.first, c.out_first));
        CHECK(same(out.second, c.out_second));
    }
    // the corners of the RD domain map onto the WGS84 bounds
    Pair low{}, high{};
    // The WGS84 bounds must be bit for bit what the series gives at these two corners, so a change
    // to an RD bound or a coefficient has to be carried over to the four wgs_ constants.
    CHECK(rd_to_wgs(rd_x_min, rd_y_min, default_origin, low));
    CHECK(rd_to_wgs(rd_x_max, rd_y_max, default_origin, high));
    CHECK(same(low.first, wgs_lat_min) && same(low.second, wgs_lon_min));
    CHECK(same(high.first, wgs_lat_max) && same(high.second, wgs_lon_max));
}

// Both bounds belong to the domain, and one representable step below the minimum is already
// outside. NaN counts as inside, as it does when a value is rejected only for being below the
// minimum or above the maximum; testing for "not within" instead would reject it.
void domain_tests() {
    CHECK(!outside(rd_x_min, rd_x_min, rd_x_max));
    CHECK(!outside(rd_x_max, rd_x_min, rd_x_max));
    CHECK(outside(std::nextafter(rd_x_min, -1e9), rd_x_min, rd_x_max));
    CHECK(!outside(std::numeric_limits<double>::quiet_NaN(), rd_x_min, rd_x_max));
    CHECK(outside(std::numeric_limits<double>::infinity(), rd_x_min, rd_x_max));
}

void power_special_cases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    double r = 0;
    CHECK(python_power(nan, 0, r) && r == 1.0);
    CHECK(python_power(0.0, 0, r) && r == 1.0);
    // A negative NaN with its own payload must come back unchanged. It takes same() to see that,
    // since NaN never compares equal.
    const double payload = -std::nan("0x123");
    CHECK(python_power(payload, 3, r) && same(r, payload));
    CHECK(python_power(-inf, 3, r) && r == -inf);
    CHECK(python_power(-inf, 2, r) && r == inf);
    // An odd power keeps the sign of zero and an even one drops it; == could not tell the two
    // results apart.
    CHECK(python_power(-0.0, 3, r) && same(r, -0.0));
    CHECK(python_power(-0.0, 2, r) && same(r, 0.0));
    CHECK(python_power(-1.0, 5, r) && r == -1.0);
    CHECK(python_power(-2.0, 3, r) && r == -8.0);
    CHECK(python_power(-1.5, 1, r) && r == -1.5);
    // The square would be 1e400, above the largest double of about 1.8e308, so the call returns
    // false.
    CHECK(!python_power(1e200, 2, r));  // OverflowError in Python
    CHECK(!python_power(-1e200, 3, r));
    // The square would be 1e-400, below the smallest subnormal of about 4.9e-324, so it rounds to
    // zero and the call still succeeds.
    CHECK(python_power(1e-200, 2, r) && r == 0.0);  // underflow is no error
    // an overflowing power makes the whole conversion fail
    Pair out{};
    CHECK(!rd_to_wgs(1e300, 463000, default_origin, out));
    CHECK(!wgs_to_rd(52, 1e300, default_origin, out));
    // An infinite input is not an overflow: powers of infinity are infinite without an error, so
    // the conversion reports success. Only that is checked, not the values.
    CHECK(rd_to_wgs(inf, 463000, default_origin, out));
}

// base**1 is taken as base without calling pow: it is what the platform pow
// returns, checked over random doubles and every power of two.
void first_power_is_the_platform_pow() {
    volatile double one = 1.0;  // keeps the compiler from folding pow(x, 1.0)
    std::mt19937_64 generator(7);
    // The upper limit is the bit pattern of the largest finite double. Drawing patterns rather
    // than values spreads the samples over all exponents, subnormals included, and yields no
    // infinity, NaN or negative number.
    std::uniform_int_distribution<std::uint64_t> patterns(0, 0x7fefffffffffffffULL);
    int mismatches = 0;
    auto compare = [&](double x) {
        double r = 0;
        if (!python_power(x, 1, r) || !same(r, std::pow(x, one))) ++mismatches;
        // The negative base is compared with the negated power of the positive one, so one x can
        // add two mismatches.
        if (!python_power(-x, 1, r) || !same(r, -std::pow(x, one))) ++mismatches;
    };
    for (int i = 0; i < 2000000; ++i) {
        std::uint64_t pattern = patterns(generator);
        double x;
        std::memcpy(&x, &pattern, sizeof x);
        if (x != 0.0 && x != 1.0) compare(x);
    }
    // 2^-1074 is the smallest subnormal and 2^1023 the largest finite power of two. k = 0 is left
    // out because it gives 1.0, which the random loop skips too.
    for (int k = -1074; k < 1024; ++k) {
        if (k != 0) compare(std::ldexp(1.0, k));
    }
    // One check stands for some four million comparisons, so a failure does not tell which value
    // caused it.
    CHECK(mismatches == 0);
}

}  // namespace

int main() {
    first_power_is_the_platform_pow();
    series_values();
    domain_tests();
    power_special_cases();
    return quarnel::native_test::report();
}
