// Tokens and numbers of OBJ text: str.split() and the decimal forms of float() and int().
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "geometry/meshes/numeric/obj_text.hpp"
#include "tests/numeric/check.hpp"

using namespace quarnel::geometry::numeric;

namespace {

// The tokens are views into the given text, which must outlive them; the calls here pass literals,
// which last for the whole run.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> tokens;
    split_tokens(line, tokens);
    return tokens;
}

void splitting() {
    CHECK(split("").empty());
    CHECK(split(" \t\r\n\x0b\x0c\x1c\x1f").empty());
    auto tokens = split("  f 1/2/3\t2//4\r\n");
    CHECK(tokens.size() == 3 && tokens[0] == "f" && tokens[1] == "1/2/3" && tokens[2] == "2//4");
    // The literal is in pieces because a hex escape takes in every hex digit after it: "\x1e1"
    // would be one escape, not a separator and a 1.
    tokens = split(
        "v\x1e"
        "1\x1f"
        "2");
    CHECK(tokens.size() == 3 && tokens[2] == "2");
    // The part before the first slash is returned as it stands, so "/3" gives an empty reference.
    CHECK(position_reference("12/5/7") == "12" && position_reference("/3") == "" &&
          position_reference("9") == "9");
}

// The signs are compared as well, because -0.0 == 0.0 would hide a lost minus.
bool parses_to(const char* token, double expected) {
    double value;
    return parse_decimal_float(token, value) && value == expected &&
           std::signbit(value) == std::signbit(expected);
}

bool refused(const char* token) {
    double value;
    return !parse_decimal_float(token, value);
}

void floats() {
    CHECK(parses_to("1", 1.0) && parses_to("-0", -0.0) && parses_to("+2.5", 2.5) && parses_to(".5", 0.5));
    CHECK(parses_to("1.", 1.0) && parses_to("1e3", 1000.0) && parses_to("-1.5E-2", -0.015));
    CHECK(parses_to("0.1", 0.1) && parses_to("123456789012345678901234567890", 1.2345678901234568e29));
    // Python's float() accepts "1_0", "inf", "nan" and " 1", but this parser refuses them. It also
    // refuses 1e400 and 1e-400 instead of returning infinity or 0.
    for (const char* token :
         {"",     "+",     "-",    ".",   "e5",    "1e",     "1e+", "1_0",      "inf",    "nan",
          "0x10", "1.2.3", "1e5x", "--1", "1e400", "1e-400", " 1",  "infinity", "nan(1)", "1,5"}) {
        CHECK(refused(token));
    }
    // Correct rounding on random decimal texts, against strtod.
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        // The precision runs from 1 to 19 digits after the point, so some texts have more than the
        // 17 digits that identify a double. The remainder by 40 keeps its sign, giving powers from
        // -39 to 39, far from overflow and underflow.
        std::snprintf(text, sizeof text, "%.*e", 1 + i % 19,
                      mantissa(random) * std::pow(10.0, exponent(random) % 40));
        double value;
        CHECK(parse_decimal_float(text, value) && value == std::strtod(text, nullptr));
    }
}

void ints() {
    std::int64_t value;
    CHECK(parse_decimal_int("12", value) && value == 12);
    CHECK(parse_decimal_int("-3", value) && value == -3);
    CHECK(parse_decimal_int("+0", value) && value == 0);
    // Leading zeros don't switch to octal.
    CHECK(parse_decimal_int("007", value) && value == 7);
    CHECK(parse_decimal_int("999999999999999999", value) && value == 999999999999999999);
    // Nineteen nines exceed the largest 64-bit integer, 9223372036854775807, and must be refused,
    // not wrapped.
    for (const char* piece : {"", "-", "1.0", "1_0", "1e3", "a", "9999999999999999999", " 1"}) {
        CHECK(!parse_decimal_int(piece, value));
    }
}

}  // namespace

int main() {
    splitting();
    floats();
    ints();
    return quarnel::native_test::report();
}
