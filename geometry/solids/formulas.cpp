// The closed-form cone and dome measures, and the lathe point conversion.
#include "geometry/solids/solids.hpp"

namespace quarnel::geometry::solids {

namespace {

const Name x_key{"x"}, y_key{"y"};

constexpr rt::Signature convert_points_for_lathe_signature{positional("points", "Sequence[Point]")};
// The result is built in the order of the input, and an empty input gives an empty list. An error
// in reading or converting one point ends the whole call, so no partly converted list is returned.
Object convert_points_for_lathe(const Arguments<convert_points_for_lathe_signature>& f) {
    List converted;
    rt::for_each(f["points"], [&](Handle point) {
        Object entry = rt::steal(PyDict_New());
        // PyNumber_Float turns an int or a numpy scalar into a plain float, so a point with x = 1
        // and y = 2 gives {"x": 1.0, "y": 2.0}. PyDict_SetItem takes its own reference, so the
        // local owner can release its one afterwards.
        Object x = rt::steal(PyNumber_Float(rt::getattr(point, names::x).ptr()));
        rt::check(PyDict_SetItem(entry.ptr(), x_key.get(), x.ptr()));
        Object y = rt::steal(PyNumber_Float(rt::getattr(point, names::y).ptr()));
        rt::check(PyDict_SetItem(entry.ptr(), y_key.get(), y.ptr()));
        converted.append(entry);
    });
    return converted;
}

// 1 / 3 * math.pi * r ** 2 * h
constexpr rt::Signature volume_cone_signature{positional("r", "float"), positional("h", "float")};
// The factors are multiplied from left to right as in the formula above; regrouping them could
// change the last bits of the result. For r = 3 and h = 4 this is 1/3 * pi * 9 * 4 = 12 pi, about
// 37.70. No range is checked, so a negative h gives a negative volume.
Object volume_cone(const Arguments<volume_cone_signature>& f) {
    Number r = f["r"], h = f["h"];
    return (Number::real(1.0 / 3.0) * math_pi(f) * power(r, Number::integer(2)) * h).object();
}

// math.pi * r * math.sqrt(r ** 2 + h ** 2)
constexpr rt::Signature surface_cone_without_base_signature{positional("r", "float"),
                                                            positional("h", "float")};
// The square root is the slant height: for r = 3 and h = 4 it is 5, and the area is pi * 3 * 5,
// about 47.12. With h = 0 and a positive r the cone flattens to a disc of area pi * r ** 2.
Object surface_cone_without_base(const Arguments<surface_cone_without_base_signature>& f) {
    Number r = f["r"], h = f["h"];
    Number two = Number::integer(2);
    Number lateral_part = math_pi(f) * r;
    return (lateral_part * math_call(f, names::sqrt, power(r, two) + power(h, two))).object();
}

// abs(2 * math.pi * r * ((R * theta2 + r * sin(theta2)) - (R * theta1 + r * sin(theta1)))):
// the lateral area of an arc of radius r about a centre at distance R from
// the axis, revolved a full turn, the arc running from theta1 to theta2.
constexpr rt::Signature surface_area_dome_signature{positional("theta1", "float"),
                                                    positional("theta2", "float"), positional("r", "float"),
                                                    positional("R", "float")};
// A quarter arc with R = 0, r = 1 from 0 to pi / 2 gives 2 pi * ((0 + 1) - (0 + 0)) = 2 pi, the
// area of a unit hemisphere.
Object surface_area_dome(const Arguments<surface_area_dome_signature>& f) {
    Number theta1 = f["theta1"], theta2 = f["theta2"], r = f["r"], R = f["R"];
    // Equal angles would give an area of zero further down; they are reported as an error instead.
    if (default_isclose(f, theta1, theta2)) {
        rt::raise(PyExc_ValueError, "Point revolve (two equal points) does not have a surface area");
    }
    Number factor = Number::integer(2) * math_pi(f) * r;
    Number upper = R * theta2 + r * math_call(f, solid_names::sin, theta2);
    Number lower = R * theta1 + r * math_call(f, solid_names::sin, theta1);
    // Swapping theta1 and theta2 only flips the sign of the difference, so the absolute value
    // makes the direction of the arc irrelevant.
    return absolute(factor * (upper - lower)).object();
}

}  // namespace

extern const rt::FunctionDefinition convert_points_for_lathe_function =
    rt::function_definition<convert_points_for_lathe>(
        {.name = "convert_points_for_lathe",
         .return_annotation = "List[dict]",
         .doc = R"(Converts points into the plain profile form of a lathe (a body of revolution).

    :param points: Points of the profile; only their x and y are used.
    :return: One mapping per point with the keys "x" and "y", both floats.
    )"});

extern const rt::FunctionDefinition volume_cone_function =
    rt::function_definition<volume_cone>({.name = "volume_cone",
                                          .return_annotation = "float",
                                          .doc = R"(Returns the volume of a right circular cone.

    :param r: Radius of the base.
    :param h: Height of the cone.
    )"});

extern const rt::FunctionDefinition surface_cone_without_base_function =
    rt::function_definition<surface_cone_without_base>(
        {.name = "surface_cone_without_base",
         .return_annotation = "float",
         .doc = R"(Returns the lateral surface area of a right circular cone, its base excluded.

    :param r: Radius of the base.
    :param h: Height of the cone.
    )"});

// ArcRevolve's surface area looks up a global of this name and passes theta1, theta2, r and R by
// position, so the name and the parameter order must stay in step with that call.
extern const rt::FunctionDefinition surface_area_dome_function = rt::function_definition<surface_area_dome>(
    {.name = "surface_area_dome",
     .return_annotation = "float",
     .doc = R"(Returns the surface area of an arc revolved a full turn about the y-axis.

    :param theta1: Start angle of the arc in radians.
    :param theta2: End angle of the arc in radians.
    :param r: Radius of the arc.
    :param R: Distance of the arc's centre from the axis of revolution.
    )"});

}  // namespace quarnel::geometry::solids
