// find_overlap: the overlap of two closed intervals on the number line, made
// of the very values of the regions (never converted).
#include "lines.hpp"

namespace quarnel::geometry {

namespace {

using lines::compare;

constexpr rt::Signature find_overlap_signature{positional("region_a", "Tuple[float, float]"),
                                               positional("region_b", "Tuple[float, float]"),
                                               positional("inclusive", "bool", defaults::boolean(false))};
Object find_overlap(const Arguments<find_overlap_signature>& f) {
    auto [start_a, end_a] = rt::unpack<2>(f["region_a"]);
    auto [start_b, end_b] = rt::unpack<2>(f["region_b"]);
    if (compare(start_a, end_a, Py_GT)) std::swap(start_a, end_a);
    if (compare(start_b, end_b, Py_GT)) std::swap(start_b, end_b);
    // Only the start of one region touching the end of the other is tolerant
    // (math.isclose's defaults, so touching at 0 is exact).
    if (rt::is_true(f["inclusive"])) {
        bool touching =
            lines::isclose_default(f, start_a, end_b) || lines::isclose_default(f, start_b, end_a);
        if (!touching && (compare(start_a, end_b, Py_GT) || compare(start_b, end_a, Py_GT)))
            return rt::none();
    } else if (lines::isclose_default(f, start_a, end_b) || lines::isclose_default(f, start_b, end_a) ||
               compare(start_a, end_b, Py_GE) || compare(start_b, end_a, Py_GE)) {
        return rt::none();
    }
    // on a tie the value of region_a is taken
    Object start_overlap = compare(start_b, start_a, Py_GT) ? start_b : start_a;
    Object end_overlap = compare(end_b, end_a, Py_LT) ? end_b : end_a;
    return lines::pair(start_overlap, end_overlap);
}

}  // namespace

extern const rt::FunctionDefinition find_overlap_function = rt::function_definition<find_overlap>(
    {.name = "find_overlap", .return_annotation = "Union[None, Tuple[float, float]]", .doc = R"(
    Find the overlap of two regions, each given by its two ends in either order.

    :param region_a: The first region (start, end).
    :param region_b: The second region (start, end).
    :param inclusive: True to count regions that only touch as overlapping (default: False).
    :return: The overlap (start, end), or None when the regions do not overlap.
    )"});

}  // namespace quarnel::geometry
