// Named access to a call's arguments, checked against the function's
// signature when the body is compiled.
//
//     constexpr rt::Signature vector_init_signature{
//         rt::self_parameter(), rt::positional("x", "float"), ...};
//     Object vector_init(const rt::Arguments<vector_init_signature>& f) {
//         rt::setattr(f.self(), names::x, f["x"]);   // f["w"] would not compile
//         ...
//     }
//     ... rt::method<vector_init>({.name = "__init__", .doc = ...}) in the class table.
#pragma once

#include "function.hpp"

namespace quarnel::runtime {

// The position of a parameter named by a string literal, found when compiled.
template <const auto& S>
struct ParameterIndex {
    std::size_t index;
    consteval ParameterIndex(const char* name) : index(S.index_of(name)) {}
};

template <const auto& S>
class Arguments : public Frame {
    static_assert(S.well_ordered(), "parameters out of code order, or too many");

  public:
    explicit Arguments(const Frame& frame) : Frame(frame) {}

    // The argument bound to the named parameter (borrowed, alive for the call).
    Handle operator[](ParameterIndex<S> parameter) const { return value(parameter.index); }

    // `self` or `cls`: the first parameter.
    Handle self() const {
        static_assert(S.starts_with_self(), "the first parameter is not self or cls");
        return value(0);
    }
};

namespace detail {

template <class Body>
struct body_traits;

template <const auto& S>
struct body_traits<Object (*)(const Arguments<S>&)> {
    static constexpr const auto& signature = S;
};

template <auto Body>
Object invoke(Frame& frame) {
    using traits = body_traits<decltype(Body)>;
    return Body(Arguments<traits::signature>(frame));
}

}  // namespace detail

// The static description of a function whose body is `Body`, a function
// taking `const Arguments<signature>&`: its parameters are that signature's.
template <auto Body>
FunctionDefinition function_definition(const FunctionHeader& header) {
    constexpr const auto& signature = detail::body_traits<decltype(Body)>::signature;
    return {.name = header.name,
            .parameters = std::span<const Parameter>(signature.parameters),
            .return_annotation = header.return_annotation,
            .doc = header.doc,
            .implementation = &detail::invoke<Body>,
            .generator = header.generator,
            .location = header.location};
}

}  // namespace quarnel::runtime
