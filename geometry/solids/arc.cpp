// Arc: a circular arc of constant radius in the local xy plane. The three
// defining points are kept untransformed; every point property applies the
// current matrix when it is read, so every measure is one of the placed arc.
#include "geometry/solids/numeric/arc.hpp"

#include <cmath>
#include <optional>

#include "geometry/kernel/numpy_values.hpp"
#include "geometry/kernel/plain_numbers.hpp"
#include "geometry/solids/solids.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry::solids {

namespace {

namespace sn = solid_names;
// Keys under which arc_init stores the untransformed points. placed and arc_to_trimesh read them,
// and discretize_on_doubles looks them up in the instance dict, so a renamed key must change for
// all of them together.
const Name orig_centre{"_orig_centre_point"}, orig_start{"_orig_start_point"}, orig_end{"_orig_end_point"};
const Name n_segments_field{"_n_segments"}, theta1_theta2{"theta1_theta2"}, angle_name{"angle"};
const Name get_local_coordinates{"get_local_coordinates"}, local_origin{"local_origin"},
    spherical{"spherical"};
const Name tile{"tile"}, num_keyword{"num"};
const Name load_path{"load_path"}, colors{"colors"};

// Annotation text only; the conversion of either form into a Point happens in arc_init.
constexpr const char* point_like = "Union[Point, Tuple[float, float, float]]";
constexpr rt::Signature arc_init_signature{self_parameter(),
                                           positional("centre_point", point_like),
                                           positional("start_point", point_like),
                                           positional("end_point", point_like),
                                           positional("short_arc", "bool", defaults::boolean(true)),
                                           keyword_only("n_segments", "int", defaults::integer(30)),
                                           keyword_only("color", "Color", defaults::expression(black_color)),
                                           keyword_only("identifier", "str", defaults::none())};
// Builds the three Points, then checks radius, plane and segment count in that order, so an input
// with several faults reports the first one. init_transformable runs before the checks, but the
// arc's own fields are written only after all of them have passed.
Object arc_init(const Arguments<arc_init_signature>& f) {
    Handle self = f.self();
    init_transformable(f, self, f["identifier"]);
    Object point_class = f.global(names::Point);
    Object centre = star_call(point_class, f["centre_point"]);
    Object start = star_call(point_class, f["start_point"]);
    Object end = star_call(point_class, f["end_point"]);
    // Squared distances are enough to compare the two radii and need no square root. With centre
    // (0, 0, 0), start (3, 4, 0) and end (5, 0, 0) both are 25, so the arc is accepted.
    Number squared_radius_start =
        rt::getattr(rt::call_method(centre, sn::vector_to, start), sn::squared_magnitude);
    Number squared_radius_end =
        rt::getattr(rt::call_method(centre, sn::vector_to, end), sn::squared_magnitude);
    if (!default_isclose(f, squared_radius_start, squared_radius_end)) {
        rt::raise(
            PyExc_ValueError,
            "Only circular arcs are possible. start_point and end-point should have the same distance to the "
            "centre.");
    }
    // The tolerance is relative, so next to zero it allows nothing but zero itself: a point with z
    // = 1e-12 is refused. The test is on the points as given, before any placement; a later
    // transformation may still tilt the arc out of the plane.
    Number zero = Number::integer(0);
    for (Handle point : {centre, start, end}) {
        if (!default_isclose(f, rt::getattr(point, names::z), zero)) {
            rt::raise(PyExc_ValueError, "Arc can only be drawn in xy plane (z=0)");
        }
    }
    // One segment is the least that can be drawn: arc_to_trimesh asks discretize for n_segments +
    // 1 points, and discretize refuses fewer than two.
    if (Number(f["n_segments"]) < Number::integer(1)) {
        rt::raise(PyExc_ValueError, "Arc argument 'n_segments' should be larger than 0");
    }
    rt::setattr(self, orig_centre, centre);
    rt::setattr(self, orig_start, start);
    rt::setattr(self, orig_end, end);
    // The flag is stored as given, not converted to a bool. Readers on the object path therefore
    // test its truth, while discretize_on_doubles accepts only True and False themselves.
    rt::setattr(self, sn::short_arc_field, f["short_arc"]);
    rt::setattr(self, n_segments_field, f["n_segments"]);
    rt::setattr(self, sn::color, f["color"]);
    return rt::none();
}

// Reads the matrix and the stored point anew on each call and keeps no result, so a changed
// transformation shows in the next read. The three point properties and discretize_on_doubles
// share it, which gives both discretize paths the same placed points.
Object placed(const Frame& f, Handle self, const Name& stored) {
    return transformed_point(f, rt::getattr(self, names::transformation), rt::getattr(self, stored));
}

// Shared by every property getter and by _to_trimesh, all of which take nothing but self.
constexpr rt::Signature arc_self_signature{self_parameter()};
using ArcSelf = Arguments<arc_self_signature>;

Object arc_centre_point(const ArcSelf& f) { return placed(f, f.self(), orig_centre); }
Object arc_start_point(const ArcSelf& f) { return placed(f, f.self(), orig_start); }
Object arc_end_point(const ArcSelf& f) { return placed(f, f.self(), orig_end); }

// Measured from the placed centre to the placed start point, so a scaling matrix changes the
// result. The end point is not consulted, as arc_init has already required both distances to
// agree.
Object arc_radius(const ArcSelf& f) {
    Object centre = rt::getattr(f.self(), sn::centre_point);
    Object start = rt::getattr(f.self(), sn::start_point);
    return rt::getattr(rt::call_method(centre, sn::vector_to, start), sn::magnitude);
}

Object arc_n_segments(const ArcSelf& f) { return rt::getattr(f.self(), n_segments_field); }
Object arc_short_arc(const ArcSelf& f) { return rt::getattr(f.self(), sn::short_arc_field); }

// (theta1, theta2): the end point's angle about the centre, then the start point's.
Object arc_theta1_theta2(const ArcSelf& f) {
    // Only x and y enter, so for an arc tilted out of the plane these are the angles of its
    // projection. atan2 gives values from -pi to pi. With the centre at the origin, start (1, 0)
    // and end (0, 1) the pair is (pi/2, 0).
    Handle self = f.self();
    Object c = rt::getattr(self, sn::centre_point);
    Object s = rt::getattr(self, sn::start_point);
    Object e = rt::getattr(self, sn::end_point);
    auto y = [](Handle p) { return Number(rt::getattr(p, names::y)); };
    auto x = [](Handle p) { return Number(rt::getattr(p, names::x)); };
    Number theta1 = math_call(f, sn::atan2, y(e) - y(c), x(e) - x(c));
    Number theta2 = math_call(f, sn::atan2, y(s) - y(c), x(s) - x(c));
    return tuple_of({theta1.object(), theta2.object()});
}

// Each read computes the whole pair again; code that needs both angles does better to unpack
// theta1_theta2 once, as arc_angle does.
Object arc_theta1(const ArcSelf& f) { return rt::get_item(rt::getattr(f.self(), theta1_theta2), 0); }
Object arc_theta2(const ArcSelf& f) { return rt::get_item(rt::getattr(f.self(), theta1_theta2), 1); }

// The order is start, end, centre, unlike the constructor, which takes the centre first. Callers
// that unpack the tuple depend on it.
Object arc_geometries(const ArcSelf& f) {
    Handle self = f.self();
    Object s = rt::getattr(self, sn::start_point);
    Object e = rt::getattr(self, sn::end_point);
    Object c = rt::getattr(self, sn::centre_point);
    return tuple_of({s, e, c});
}

// |theta1 - theta2| kept on the arc's side of pi, else its complement to a full turn.
Object arc_angle(const ArcSelf& f) {
    // Both angles lie between -pi and pi, so diff is at most a full turn and the complement is
    // never negative. For 3pi/4 and -3pi/4 diff is 3pi/2: the short arc gets pi/2, the long one
    // 3pi/2. For a half circle, where diff is pi, both branches give pi.
    auto [theta1, theta2] = rt::unpack<2>(rt::getattr(f.self(), theta1_theta2));
    Number diff = absolute(Number(theta1) - Number(theta2));
    Number pi = math_pi(f);
    Number full_turn = Number::integer(2) * pi;
    if (rt::is_true(rt::getattr(f.self(), sn::short_arc_field))) {
        return (diff <= pi ? diff : full_turn - diff).object();
    }
    return (diff > pi ? diff : full_turn - diff).object();
}

// Radians times radius: a quarter circle of radius 2 has length pi/2 * 2 = pi. Both factors come
// from the properties, so the length follows the short_arc flag and the current placement.
Object arc_length(const ArcSelf& f) {
    Number angle = rt::getattr(f.self(), angle_name);
    return (angle * Number(rt::getattr(f.self(), sn::radius))).object();
}

// An azimuth in (0, 2 pi]: positive ones stay, others gain a full turn.
Number positive_azimuth(const Frame& f, const Number& phi) {
    // The comparison is strict, so an azimuth of 0 becomes 2 pi, and -pi/2 becomes 3pi/2. The
    // difference of two such azimuths therefore stays strictly between -2 pi and 2 pi, which lets
    // arc_discretize correct a sweep with a single full turn.
    return phi > Number::integer(0) ? phi : Number::integer(2) * math_pi(f) + phi;
}

// --- discretize on doubles ---------------------------------------------------------
//
// The object path places the arc's stored points with its matrix (numpy's
// dot), runs Point.get_local_coordinates, cartesian_to_spherical, np.tile,
// spherical_to_cartesian and np.array on the float64 values and reads
// math.pi; the numeric code does the same arithmetic with the same libm calls
// on doubles. It is taken for an exact Arc whose placement runs no Python
// code (an exact float64 matrix, exact Points of plain numbers, a bool flag)
// while everything the object path reaches is the module's own, and only
// where the placed coordinates are finite and nothing divides by zero (the
// object path would warn and produce nan there).
const rt::FastPath discretize_on_doubles_path{
    "Arc.discretize on doubles",
    {"Arc.discretize", "Arc._to_trimesh", "ArcRevolve._trimesh_linestring", "ArcRevolve._to_trimesh"},
    {rt::relies_on::class_as_defined(sn::Arc), rt::relies_on::class_as_defined(names::Point),
     rt::relies_on::global(names::np), rt::relies_on::module_function(names::np, names::array),
     rt::relies_on::module_function(names::np, tile), rt::relies_on::global(names::cartesian_to_spherical),
     rt::relies_on::global(names::spherical_to_cartesian), rt::relies_on::global(names::math),
     rt::relies_on::module_function(names::math, names::pi),
     rt::relies_on::module_function(names::math, names::sqrt),
     rt::relies_on::module_function(names::math, names::acos),
     rt::relies_on::module_function(names::math, names::atan2),
     rt::relies_on::module_function(names::math, names::sin),
     rt::relies_on::module_function(names::math, names::cos)}};

// The fields behind a Point's coordinates, read straight from the instance dict so that no
// property getter runs.
const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};
const Name* const point_fields[] = {&stored_x, &stored_y, &stored_z};
// The order is fixed: discretize_on_doubles picks the values by index, 0 for the matrix, 1 to 3
// for centre, start and end, and 4 for the flag.
const Name* const arc_fields[] = {&names::transformation, &orig_centre, &orig_start, &orig_end,
                                  &sn::short_arc_field};

// Whether placing `point` runs no Python code: an exact Point whose stored
// coordinates are plain numbers (numpy takes them into its product exactly).
bool plain_stored_point(const rt::Guard& guard, Handle point) {
    // The type must be the recorded Point class itself; an instance of a subclass is turned down,
    // since it could override what the placement calls.
    if (reinterpret_cast<PyObject*>(Py_TYPE(point.ptr())) != guard.original(names::Point)) return false;
    PyObject* values[3];  // borrowed; owner is the instance dict
    // Receives each converted number in turn and is not used afterwards; only the success of the
    // conversions counts.
    double value;
    return guard.read_fields(point, point_fields, values) &&
           plain_number(values[0], ranges::exact_or_float64, value) &&
           plain_number(values[1], ranges::exact_or_float64, value) &&
           plain_number(values[2], ranges::exact_or_float64, value);
}

// The coordinates of a placed point (an exact Point of float64 values, as
// the placement makes it), when they are finite.
std::optional<numeric::Coordinates> finite_coordinates(const rt::Guard& guard, Handle point) {
    // The pointers are valid only while the point lives, so the caller has to hold the placed
    // point during the call. The doubles are copied out and outlast it.
    PyObject* values[3];  // borrowed; owner is the instance dict
    double c[3];
    if (!guard.read_fields(point, point_fields, values)) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        if (!plain_number(values[i], ranges::exact_or_float64, c[i]) || !std::isfinite(c[i]))
            return std::nullopt;
    }
    return numeric::Coordinates{c[0], c[1], c[2]};
}

// The points of discretize(num) by the numeric code, or nullopt where the
// object path must run. Places the arc's points as its properties do.
std::optional<Object> discretize_on_doubles(const Frame& f, Handle self, Handle num) {
    // The exact type test also keeps out bool and other int subclasses, which then take the object
    // path.
    if (!PyLong_CheckExact(num.ptr())) return std::nullopt;
    long count = PyLong_AsLong(num.ptr());
    // -1 is both a possible value and the error mark, so the pending exception decides. An int too
    // large for long is no failure here: the error must be cleared before nullopt sends the call
    // to the object path, or it would surface at some later, unrelated point.
    if (count == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    // arc_discretize has already refused a num below 2. Counts above a million are left to the
    // object path.
    if (count < 2 || count > 1'000'000) return std::nullopt;
    rt::Guard& guard = f.guard();
    if (!guard.may_run(discretize_on_doubles_path)) return std::nullopt;
    if (reinterpret_cast<PyObject*>(Py_TYPE(self.ptr())) != guard.original(sn::Arc)) return std::nullopt;
    // The conditions below rely on short-circuit order: the entries of fields may be looked at
    // only once read_fields has succeeded. The flag is compared by identity, so a truthy value
    // such as 1 falls back to the object path.
    PyObject* fields[5];  // borrowed; owner is the instance dict
    constexpr Py_ssize_t matrix_shape[] = {4, 4};
    double matrix[16];
    if (!guard.read_fields(self, arc_fields, fields) ||
        !numpy::read_doubles(fields[0], matrix_shape, matrix) || !plain_stored_point(guard, fields[1]) ||
        !plain_stored_point(guard, fields[2]) || !plain_stored_point(guard, fields[3]) ||
        (fields[4] != Py_True && fields[4] != Py_False)) {
        return std::nullopt;
    }
    bool short_arc = fields[4] == Py_True;
    // Placement comes after the type checks because only they establish that it runs no Python
    // code. c, s and e stay in scope to own the values that finite_coordinates borrows.
    Object c = placed(f, self, orig_centre), s = placed(f, self, orig_start), e = placed(f, self, orig_end);
    auto centre = finite_coordinates(guard, c), start = finite_coordinates(guard, s);
    auto end = finite_coordinates(guard, e);
    if (!centre || !start || !end) return std::nullopt;
    // The two spherical values serve only the radius test below; discretize_arc receives the
    // Cartesian points.
    numeric::Spherical from =
        numeric::to_spherical({start->x - centre->x, start->y - centre->y, start->z - centre->z});
    numeric::Spherical to =
        numeric::to_spherical({end->x - centre->x, end->y - centre->y, end->z - centre->z});
    // Written as a negated comparison so that a NaN radius is turned away along with zero. An arc
    // whose three points coincide passes arc_init, and this is where it leaves the fast path.
    if (!(from.r > 0) || !(to.r > 0)) return std::nullopt;
    numeric::Interrupt interrupt = interrupt_on_signals();
    std::vector<numeric::Coordinates> coordinates =
        numeric::discretize_arc(*centre, *start, *end, short_arc, static_cast<std::size_t>(count), interrupt);
    // After a stop the pending Python exception is raised before the coordinates are used.
    if (interrupt.stopped()) rt::throw_current();
    // The object path's coordinates are numpy float64 scalars.
    Handle point_class = guard.original(names::Point);
    List points;
    // Building the Point objects can take long for large counts, so signals are polled here as
    // well as in the numeric loop.
    rt::SignalCheck signals;
    for (const numeric::Coordinates& p : coordinates) {
        signals.step();
        Object x = numpy::float64_scalar(p.x), y = numpy::float64_scalar(p.y), z = numpy::float64_scalar(p.z);
        points.append(rt::call(point_class, x, y, z));
    }
    return Object(points);
}

constexpr rt::Signature arc_discretize_signature{self_parameter(),
                                                 positional("num", "int", defaults::integer(2))};
// Returns num points from start to end, both included. The object path works in spherical
// coordinates about the placed centre: it repeats the start point's row, replaces the azimuth in
// each row and converts back. Every point thus has the start point's radius and polar angle, and
// the last one is computed from the end's azimuth instead of being copied from the end point.
Object arc_discretize(const Arguments<arc_discretize_signature>& f) {
    Handle self = f.self();
    Number num = f["num"];
    // Stands before both paths so that they refuse the same values, and it keeps the divisor num -
    // 1 below from being zero.
    if (num < Number::integer(2)) rt::raise(PyExc_ValueError, "Provides at least two points (start and end)");
    if (std::optional<Object> points = discretize_on_doubles(f, self, num.object())) return *points;
    Object c = rt::getattr(self, sn::centre_point);
    Object true_value = rt::borrow(Py_True);
    // Coordinates of a placed point relative to the placed centre; entry 2 of the result is the
    // azimuth.
    auto local_spherical = [&](Handle point) {
        return rt::call_with_keywords(rt::getattr(point, get_local_coordinates), {},
                                      {{&local_origin, c}, {&spherical, true_value}});
    };
    Object start_local = local_spherical(rt::getattr(self, sn::start_point));
    Object end_local = local_spherical(rt::getattr(self, sn::end_point));
    Object np = f.global(names::np);
    // Repetitions (num, 1) give one row per point, each a copy of the start's coordinates. Writing
    // the azimuth column later leaves start_local untouched.
    Object rows = tuple_of({num.object(), Number::integer(1).object()});
    Object coordinates = rt::call(rt::getattr(np, tile), start_local, rows);
    Number start_phi = positive_azimuth(f, rt::get_item(start_local, 2));
    Number end_phi = positive_azimuth(f, rt::get_item(end_local, 2));
    Number diff_total = end_phi - start_phi;
    Number pi = math_pi(f), zero = Number::integer(0);
    Number full_turn = Number::integer(2) * pi;
    // Strict comparisons: a sweep of exactly -pi, 0 or pi is left as it came.
    if (rt::is_true(rt::getattr(self, sn::short_arc_field))) {
        // The short way is at most half a turn. A start at azimuth 0 counts as 2 pi; with the end
        // at pi/2 the difference is -3pi/2, and adding a full turn gives the sweep of pi/2.
        if (diff_total < -pi) {
            diff_total = diff_total + full_turn;
        } else if (diff_total > pi) {
            diff_total = diff_total - full_turn;
        }
    } else {
        // The long way is at least half a turn, so a shorter sweep is exchanged for its complement
        // in the opposite direction. From pi/2 to pi the difference is pi/2, which becomes -3pi/2.
        if (-pi < diff_total && diff_total < zero) {
            diff_total = diff_total + full_turn;
        } else if (zero < diff_total && diff_total < pi) {
            diff_total = diff_total - full_turn;
        }
    }
    // num points enclose num - 1 steps: five points over a sweep of pi are pi/4 apart.
    Number d_angle = diff_total / (num - Number::integer(1));
    // The loop needs a C integer. A num without an integer index raises here, as does one too
    // large for Py_ssize_t; -1 alone is no proof of an error.
    Py_ssize_t count = PyNumber_AsSsize_t(rt::steal(PyNumber_Index(num.ptr())).ptr(), PyExc_OverflowError);
    if (count == -1 && PyErr_Occurred()) rt::throw_current();
    List angles;
    rt::SignalCheck signals;
    for (Py_ssize_t i = 0; i < count; ++i) {
        signals.step();
        // The first and last azimuths are taken as they are, so rounding in the steps cannot shift
        // the ends. Python's remainder by a positive number is not negative, which brings sums
        // below zero back into the turn: -pi/2 becomes 3pi/2.
        Number azimuth =
            i == 0 ? start_phi
            : i == count - 1
                ? end_phi
                : Number(rt::binary(PyNumber_Remainder, (start_phi + Number::integer(i) * d_angle).object(),
                                    (Number::integer(2) * math_pi(f)).object()));
        // Moves the upper half of the turn to (-pi, 0], so a start that positive_azimuth raised
        // from 0 to 2 pi returns to 0, and 3pi/2 becomes -pi/2.
        if (math_pi(f) < azimuth && azimuth <= Number::integer(2) * math_pi(f)) {
            azimuth = azimuth - Number::integer(2) * math_pi(f);
        }
        angles.append(azimuth.object());
    }
    // The index [:, 2], the azimuth column. The assignment needs exactly one angle per row, which
    // holds because the loop and the tiling both use num.
    Object column =
        tuple_of({rt::steal(PySlice_New(nullptr, nullptr, nullptr)), Number::integer(2).object()});
    rt::set_item(coordinates, column, angles);
    List points;
    // As an array, the centre makes the addition below work element by element and shifts each
    // point from centre-relative back to global coordinates.
    Object centre_coordinates = rt::call(rt::getattr(np, names::array), rt::steal(PySequence_Tuple(c.ptr())));
    rt::for_each(coordinates, [&](Handle row) {
        Object cartesian = rt::call(f.global(names::spherical_to_cartesian), row);
        Object global = rt::binary(PyNumber_Add, cartesian, centre_coordinates);
        points.append(rt::call(f.global(names::Point), rt::get_item(global, 0), rt::get_item(global, 1),
                               rt::get_item(global, 2)));
    });
    return points;
}

constexpr rt::Signature arc_revolve_signature{
    self_parameter(), keyword_only("rotation_angle", "float", defaults::none()),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none()), var_keyword("kwargs", "Any")};
// Refuses a short arc whose placed ends lie on opposite sides of the y-axis, then hands the arc
// itself and the merged keywords to ArcRevolve. The product of the x values is negative only for
// opposite signs: -1 and 2 give -2 and raise, while an end on the axis gives 0 and passes.
Object arc_revolve(const Arguments<arc_revolve_signature>& f) {
    Handle self = f.self();
    if (rt::is_true(rt::getattr(self, sn::short_arc_field))) {
        Number start_x = rt::getattr(rt::getattr(self, sn::start_point), names::x);
        Number end_x = rt::getattr(rt::getattr(self, sn::end_point), names::x);
        if (start_x * end_x < Number::integer(0)) {
            rt::raise(PyExc_ValueError, "Arc cannot be revolved when it intersects the y-axis");
        }
    }
    Object keywords = keywords_with({{&sn::rotation_angle, f["rotation_angle"]},
                                     {&names::material, f["material"]},
                                     {&names::identifier_keyword, f["identifier"]}},
                                    f["kwargs"]);
    return call_with_dict(f.global(sn::ArcRevolve), tuple_of({self}), keywords);
}

// The path of an untransformed copy: the placement is the exporter's.
Object arc_to_trimesh(const ArcSelf& f) {
    Handle self = f.self();
    Object short_arc = rt::getattr(self, sn::short_arc);
    Object n_segments = rt::getattr(self, sn::n_segments);
    Object color = rt::getattr(self, sn::color);
    // The copy goes through the constructor, so the checks of arc_init run again on the stored
    // points. Discretizing self instead would put the placement into the path, and the exporter
    // would apply it a second time.
    Object arc = rt::call_with_keywords(
        f.global(sn::Arc),
        {rt::getattr(self, orig_centre), rt::getattr(self, orig_start), rt::getattr(self, orig_end)},
        {{&sn::short_arc, short_arc}, {&sn::n_segments, n_segments}, {&sn::color, color}});
    // n segments need n + 1 points: the default of 30 asks for 31.
    Number count = Number(rt::getattr(arc, sn::n_segments)) + Number::integer(1);
    Object points =
        rt::call_with_keywords(rt::getattr(arc, sn::discretize), {}, {{&num_keyword, count.object()}});
    List path;
    rt::for_each(points, [&](Handle point) { path.append(rt::steal(PySequence_Tuple(point.ptr()))); });
    // A new list, so appending the opaque alpha value 255 does not alter the arc's own colour.
    List rgba(rt::steal(PySequence_List(rt::getattr(arc, sn::color).ptr())));
    rgba.append(rt::integer(255));
    // One path, hence a list with a single RGBA tuple.
    List colour_list;
    colour_list.append(rt::steal(PySequence_Tuple(rgba.ptr())));
    return rt::call_with_keywords(rt::getattr(f.global(names::trimesh), load_path), {path},
                                  {{&colors, colour_list}});
}

}  // namespace

// Binds the functions above to their Python names. They reach one another through these names by
// attribute lookup, for example length through angle and radius, so renaming an entry also means
// changing the Name constant that looks it up.
extern const rt::ClassDefinition arc_class = {
    .name = "Arc",
    .bases = {"TransformableObject"},
    .members =
        {
            rt::method<arc_init>({.name = "__init__", .doc = R"(
        Creates an arc of constant radius in the x-y plane. A clockwise sense from start to end gives an
        outward-facing surface.

        :param centre_point: Centre of the arc.
        :param start_point: Start point of the arc.
        :param end_point: End point of the arc.
        :param short_arc: True for the short way from start to end, False for the long way.
        :param n_segments: Number of straight segments with which the arc is drawn.
        :param color: Colour of the drawn arc.
        :param identifier: Object identifier.
        )"}),
            rt::property<arc_radius>({.name = "radius", .return_annotation = "float"}),
            rt::property<arc_centre_point>({.name = "centre_point", .return_annotation = "Point"}),
            rt::property<arc_start_point>({.name = "start_point", .return_annotation = "Point"}),
            rt::property<arc_end_point>({.name = "end_point", .return_annotation = "Point"}),
            rt::property<arc_n_segments>({.name = "n_segments", .return_annotation = "int"}),
            rt::property<arc_theta1_theta2>(
                {.name = "theta1_theta2", .return_annotation = "Tuple[float, float]"}),
            rt::property<arc_theta1>({.name = "theta1", .return_annotation = "float"}),
            rt::property<arc_theta2>({.name = "theta2", .return_annotation = "float"}),
            rt::property<arc_short_arc>({.name = "short_arc", .return_annotation = "bool"}),
            rt::property<arc_geometries>({.name = "geometries",
                                          .return_annotation = "Tuple[Point, Point, Point]",
                                          .doc = ":meta private:"}),
            rt::property<arc_angle>({.name = "angle", .return_annotation = "float"}),
            rt::property<arc_length>({.name = "length", .return_annotation = "float"}),
            rt::method<arc_discretize>({.name = "discretize", .return_annotation = "List[Point]"}),
            rt::method<arc_revolve>({.name = "revolve", .return_annotation = "'ArcRevolve'"}),
            rt::method<arc_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

}  // namespace quarnel::geometry::solids
