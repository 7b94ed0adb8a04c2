// The ring functions that polygons, polylines and the solids share: the
// orientation of a closed ring and the consecutive pairs of a sequence.
#include "geometry/geometry.hpp"
#include "geometry/kernel/arithmetic.hpp"
#include "geometry/profiles/polygon_fast_paths.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry {

namespace {

namespace names = polygon_fast::names;

// `if not math.isclose(value, 0):` with the default tolerances, which let
// only an exact zero pass: decided on the double when the function looked
// up is the interpreter's own math.isclose (the object the guard recorded).
bool is_zero_by_isclose(const Frame& f, Handle value) {
    Object isclose = rt::getattr(f.global(names::math), names::isclose);
    double number;
    if (isclose.ptr() == f.guard().original(names::math, names::isclose) && exact_double(value.ptr(), number))
        return number == 0.0;
    Object zero = rt::steal(PyLong_FromLong(0));
    return rt::is_true(rt::call(isclose, value, zero));
}

constexpr rt::Signature circumference_is_clockwise_signature{positional("circumference", "List[Point]")};
Object circumference_is_clockwise(const Arguments<circumference_is_clockwise_signature>& f) {
    Handle circumference = f["circumference"];
    bool clockwise = false;
    if (polygon_fast::orientation(f, circumference, clockwise)) return rt::boolean(clockwise);
    Object first = rt::get_item(circumference, 0);
    Object last = rt::get_item(circumference, -1);
    if (!rt::is_true(rt::steal(PyObject_RichCompare(first.ptr(), last.ptr(), Py_EQ)))) {
        polygon_fast::raise_ring_error(numeric::Outcome::not_closed);
    }
    rt::for_each(circumference, [&](Handle point) {
        if (!is_zero_by_isclose(f, rt::getattr(point, names::z))) {
            polygon_fast::raise_ring_error(numeric::Outcome::not_planar);
        }
    });
    // total = 0.0; total += (b.x - a.x) * (b.y + a.y) for each pair
    Sum total;
    total.add(0.0);
    Object pairs = rt::call(f.global(names::current_next), circumference);
    rt::for_each(pairs, [&](Handle pair) {
        auto [a, b] = rt::unpack<2>(pair);
        Object dx = arithmetic::subtract(rt::getattr(b, names::x), rt::getattr(a, names::x));
        Object sy = arithmetic::add(rt::getattr(b, names::y), rt::getattr(a, names::y));
        total.add(arithmetic::multiply(dx, sy));
    });
    Object zero = rt::steal(PyLong_FromLong(0));
    return rt::steal(PyObject_RichCompare(total.result().ptr(), zero.ptr(), Py_GE));
}

// a, b = tee(lst); next(b, None); return zip(a, b)
constexpr rt::Signature current_next_signature{positional("lst", "List[T]")};
Object current_next(const Arguments<current_next_signature>& f) {
    auto [current, following] = rt::unpack<2>(rt::call(f.global(names::tee), f["lst"]));
    rt::call(f.global(names::next), following, rt::none());
    return rt::call(f.global(names::zip), current, following);
}

}  // namespace

extern const rt::FunctionDefinition circumference_is_clockwise_function =
    rt::function_definition<circumference_is_clockwise>(
        {.name = "circumference_is_clockwise", .return_annotation = "bool", .doc = R"(
    Determines the orientation of a closed circumference in the x-y plane (x to the right, y up).

    :param circumference: Points of the circumference; the last point must equal the first.
    :return: True for a clockwise circumference, False for a counter-clockwise one.
    :raises ValueError: if the circumference is not closed or a point does not lie in the x-y plane.
    )"});

extern const rt::FunctionDefinition current_next_function = rt::function_definition<current_next>(
    {.name = "_current_next", .return_annotation = "Iterator[Tuple[T, T]]", .doc = R"(
    Iterates over the consecutive pairs of a sequence: (l0, l1), (l1, l2), ..., (l(n-2), l(n-1)).

    :param lst: Sequence or iterable of items; it is read once, lazily.
    )"});

}  // namespace quarnel::geometry
