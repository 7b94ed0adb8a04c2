// Unpacking a value into a fixed number of names, with the module's messages.
#pragma once

#include <array>

#include "errors.hpp"

namespace quarnel::runtime {

[[noreturn, gnu::cold]] void raise_too_many_values(Py_ssize_t expected);
[[noreturn, gnu::cold]] void raise_need_more_values(Py_ssize_t found);

// Draws exactly `count` values from `iterable` into `out`: a tuple or list
// must have that length; any other iterable is drawn item by item, and one
// further draw must find it exhausted.
void unpack_into(Handle iterable, Object* out, Py_ssize_t count);

template <std::size_t N>
std::array<Object, N> unpack(Handle iterable) {
    std::array<Object, N> values;
    unpack_into(iterable, values.data(), static_cast<Py_ssize_t>(N));
    return values;
}

}  // namespace quarnel::runtime
