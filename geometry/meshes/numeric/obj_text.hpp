// Tokens and numbers of OBJ and MTL text, for lines of ASCII text: the
// splitting of str.split() without arguments, and the conversions of float()
// and int() for the plain decimal forms. Anything else is left to the
// interpreter, so its values and its error messages stay its own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnel::geometry::numeric {

// The ASCII whitespace of str.split(): space, \t \n \v \f \r and \x1c-\x1f.
bool is_split_space(char c);

// Splits `line` (ASCII) into its tokens, replacing the contents of `tokens`.
void split_tokens(std::string_view line, std::vector<std::string_view>& tokens);

// float(token) for [+-] digits [. digits] [e [+-] digits] (or a leading
// "."), when the value is finite and not subnormal-underflowed to zero or
// infinity; false where the interpreter must decide (inf, nan, underscores,
// out-of-range exponents, anything malformed).
bool parse_decimal_float(std::string_view token, double& value);

// int(piece) for [+-] digits of at most 18 digits; false otherwise.
bool parse_decimal_int(std::string_view piece, std::int64_t& value);

// The part of a corner reference before its first "/".
inline std::string_view position_reference(std::string_view corner) {
    return corner.substr(0, corner.find('/'));
}

}  // namespace quarnel::geometry::numeric
