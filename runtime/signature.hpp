// The static description of a function: its parameters, as a `def` line
// gives them, and what the function object carries besides.
#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <span>
#include <string_view>

#include "names.hpp"

namespace quarnel::runtime {

class DefinitionContext;
class Frame;

// An expression evaluated when a definition runs (a default such as
// Color.black(), or a decorator factory call).
using Expression = Object (*)(DefinitionContext&);

// The body of a native function, as the runtime calls it.
using Implementation = Object (*)(Frame&);

struct Default {
    enum class Kind : std::uint8_t { absent, none, boolean, integer, real, text, expression };
    Kind kind = Kind::absent;
    long long integer = 0;
    double real = 0.0;
    const char* text = nullptr;
    Expression expression = nullptr;

    constexpr bool present() const { return kind != Kind::absent; }
};

namespace defaults {
constexpr Default none() { return {.kind = Default::Kind::none}; }
constexpr Default boolean(bool value) { return {.kind = Default::Kind::boolean, .integer = value}; }
constexpr Default integer(long long value) { return {.kind = Default::Kind::integer, .integer = value}; }
constexpr Default real(double value) { return {.kind = Default::Kind::real, .real = value}; }
constexpr Default text(const char* value) { return {.kind = Default::Kind::text, .text = value}; }
constexpr Default expression(Expression value) {
    return {.kind = Default::Kind::expression, .expression = value};
}
}  // namespace defaults

enum class ParameterKind : std::uint8_t { positional, var_positional, keyword_only, var_keyword };

struct Parameter {
    const char* name;
    const char* annotation = nullptr;  // nullptr: not annotated (self, cls)
    ParameterKind kind = ParameterKind::positional;
    Default default_value = {};
};

// Parameter builders, in the order a `def` line reads.
constexpr Parameter self_parameter() { return {.name = "self"}; }
constexpr Parameter cls_parameter() { return {.name = "cls"}; }
constexpr Parameter positional(const char* name, const char* annotation, Default value = {}) {
    return {.name = name, .annotation = annotation, .default_value = value};
}
constexpr Parameter keyword_only(const char* name, const char* annotation, Default value = {}) {
    return {
        .name = name, .annotation = annotation, .kind = ParameterKind::keyword_only, .default_value = value};
}
constexpr Parameter var_positional(const char* name, const char* annotation) {
    return {.name = name, .annotation = annotation, .kind = ParameterKind::var_positional};
}
constexpr Parameter var_keyword(const char* name, const char* annotation) {
    return {.name = name, .annotation = annotation, .kind = ParameterKind::var_keyword};
}

// The most parameters a native function may declare.
inline constexpr std::size_t max_parameters = 24;

// The parameters of one function in code order: positional ones, then
// *args, then keyword-only ones, then **kwargs. Declared as a constexpr
// object beside the body, it reads like the function's `def` line, and the
// body's named access to its arguments is checked against it when compiled.
template <std::size_t N>
struct Signature {
    std::array<Parameter, N> parameters;

    // The position of `name`; naming a parameter that is not there does not compile.
    consteval std::size_t index_of(std::string_view name) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (std::string_view(parameters[i].name) == name) return i;
        }
        throw "no parameter of that name";
    }
    consteval bool starts_with_self() const {
        return N > 0 && (std::string_view(parameters[0].name) == "self" ||
                         std::string_view(parameters[0].name) == "cls");
    }
    consteval bool well_ordered() const {
        int phase = 0;  // 0 positional, 1 *args, 2 keyword-only, 3 **kwargs
        for (const Parameter& parameter : parameters) {
            int kind = static_cast<int>(parameter.kind);
            if (kind < phase || (kind == phase && (kind == 1 || kind == 3))) return false;
            phase = kind;
        }
        return N <= max_parameters;
    }
};
template <class... P>
Signature(P...) -> Signature<sizeof...(P)>;

// What a function's table entry gives besides its parameters and body.
// `location` is where the entry is written: the source place that
// tracebacks name for the function.
struct FunctionHeader {
    const char* name;
    const char* return_annotation = nullptr;
    const char* doc = nullptr;
    bool generator = false;  // the code object carries CO_GENERATOR
    std::source_location location = std::source_location::current();
};

// The static description of one function.
struct FunctionDefinition {
    const char* name;
    std::span<const Parameter> parameters;
    const char* return_annotation = nullptr;
    const char* doc = nullptr;
    Implementation implementation = nullptr;
    bool generator = false;
    std::source_location location = {};
};

}  // namespace quarnel::runtime
