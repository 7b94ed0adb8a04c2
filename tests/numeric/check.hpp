// A minimal checking harness for the C++ kernel tests: CHECK records a
// failure with its place and goes on; main returns report().
#pragma once

#include <cstdio>

namespace quarnel::native_test {

inline int& failures() {
    static int count = 0;
    return count;
}

inline int report() {
    if (failures() != 0) std::fprintf(stderr, "%d check(s) failed\n", failures());
    return failures() == 0 ? 0 : 1;
}

}  // namespace quarnel::native_test

#define CHECK(condition)                                                                       \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++quarnel::native_test::failures();                                                \
        }                                                                                      \
    } while (0)
