#include "geometry/meshes/numeric/obj_text.hpp"

#include <charconv>
#include <cmath>

namespace quarnel::geometry::numeric {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// the length of the run of digits at the start of `text`
std::size_t digit_run(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_digit(text[n])) ++n;
    return n;
}

}  // namespace

bool is_split_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

void split_tokens(std::string_view line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    std::size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && is_split_space(line[i])) ++i;
        std::size_t start = i;
        while (i < n && !is_split_space(line[i])) ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
}

bool parse_decimal_float(std::string_view token, double& value) {
    std::string_view rest = token;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // the grammar first: digits, an optional fraction, an optional exponent
    std::size_t whole = digit_run(rest);
    std::size_t at = whole, fraction = 0;
    if (at < rest.size() && rest[at] == '.') {
        fraction = digit_run(rest.substr(at + 1));
        at += 1 + fraction;
    }
    if (whole + fraction == 0) return false;  // no digits at all
    if (at < rest.size() && (rest[at] == 'e' || rest[at] == 'E')) {
        std::size_t sign = (at + 1 < rest.size() && (rest[at + 1] == '+' || rest[at + 1] == '-')) ? 1 : 0;
        std::size_t exponent = digit_run(rest.substr(at + 1 + sign));
        if (exponent == 0) return false;  // "1e" and "1e+" are refused
        at += 1 + sign + exponent;
    }
    if (at != rest.size()) return false;  // anything else after the number
    // from_chars rounds correctly, as the interpreter's conversion does; it
    // reports results out of range, which the interpreter turns into an
    // infinity or a zero, so those are left to it.
    double magnitude;
    auto [end, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, std::chars_format::general);
    if (error != std::errc() || end != rest.data() + rest.size() || !std::isfinite(magnitude)) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

bool parse_decimal_int(std::string_view piece, std::int64_t& value) {
    std::string_view rest = piece;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.size() > 18 || digit_run(rest) != rest.size()) return false;
    std::int64_t magnitude = 0;
    for (char c : rest) magnitude = magnitude * 10 + (c - '0');
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace quarnel::geometry::numeric
