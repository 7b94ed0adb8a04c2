// Revolved bodies: a profile in the local xy plane turned about the local
// y-axis. Revolve keeps the swept angle, the material and a shell thickness
// and meshes any profile; LineRevolve and ArcRevolve supply the profile and
// the closed-form measures of their shape, read afresh from the line or arc
// they hold (the caller's object), never from the body's own matrix.
#include <optional>

#include "geometry/kernel/numpy_values.hpp"
#include "geometry/solids/numeric/arc.hpp"
#include "geometry/solids/solids.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry::solids {

namespace {

namespace sn = solid_names;
// The surface area and the profile are read from the object by attribute name, so the shared code
// in Revolve reaches whichever property the concrete class defines.
const Name thickness_field{"_thickness"}, surface_area{"surface_area"},
    trimesh_linestring{"_trimesh_linestring"};
const Name length_vector{"length_vector"}, arc_field{"_arc"}, theta1_theta2{"theta1_theta2"};
const Name revolve_name{"revolve"}, angle_keyword{"angle"}, sections{"sections"};
const Name pop{"pop"}, uuid1{"uuid1"};
const Name any_name{"any"}, axis_keyword{"axis"}, update_faces{"update_faces"};

Number two() { return Number::integer(2); }
Number x_of(Handle point) { return rt::getattr(point, names::x); }
Number y_of(Handle point) { return rt::getattr(point, names::y); }

// --- Revolve -------------------------------------------------------------------

constexpr rt::Signature revolve_init_signature{self_parameter(),
                                               var_positional("args", "Any"),
                                               keyword_only("rotation_angle", "float", defaults::none()),
                                               keyword_only("material", "Material", defaults::none()),
                                               keyword_only("identifier", "str", defaults::none()),
                                               var_keyword("kwargs", "Any")};
// Extra positional and keyword arguments are accepted and left unread here, which lets the
// subclasses hand on whatever they were given. The base initialiser runs first and receives only
// the identifier.
Object revolve_init(const Arguments<revolve_init_signature>& f) {
    Handle self = f.self();
    init_transformable(f, self, f["identifier"]);
    // A new body has no thickness, so its mass is zero until the thickness setter has been used,
    // provided the material has a density.
    rt::setattr(self, thickness_field, rt::floating(0.0));
    Handle angle = f["rotation_angle"];
    // The test is for None and not for truth, so an angle of 0 is stored as given. Only a missing
    // angle becomes 2 pi.
    rt::setattr(self, sn::rotation_angle_field,
                angle.is_none() ? (two() * math_pi(f)).object() : rt::borrow(angle));
    // Here the test is for truth: None or any other false value is replaced by a newly made
    // default material.
    rt::setattr(self, names::material, material_or_default(f, f["material"]));
    return rt::none();
}

constexpr rt::Signature self_signature{self_parameter()};
using Self = Arguments<self_signature>;

// The abstract members' own bodies: `raise NotImplementedError`.
Object revolve_abstract(const Self&) { rt::raise_class(PyExc_NotImplementedError); }

Object revolve_thickness(const Self& f) { return rt::getattr(f.self(), thickness_field); }

constexpr rt::Signature revolve_set_thickness_signature{self_parameter(), positional("thickness", "float")};
// The value is stored without conversion or range check. Nothing derived from it is cached, so the
// next read of mass uses it.
Object revolve_set_thickness(const Arguments<revolve_set_thickness_signature>& f) {
    rt::setattr(f.self(), thickness_field, f["thickness"]);
    return rt::none();
}

// The body is treated as a thin shell: density times surface area times thickness. A density of
// 2400, an area of 10 and a thickness of 0.2 give 4800. The density is tested before the area is
// read, so a missing density is reported even for a shape whose area would raise an error itself.
Object revolve_mass(const Self& f) {
    Handle self = f.self();
    if (rt::getattr(rt::getattr(self, names::material), sn::density).is_none()) {
        rt::raise(PyExc_ValueError,
                  "Mass can not be calculated, since material does not have a density assigned");
    }
    Number density = rt::getattr(rt::getattr(self, names::material), sn::density);
    Number area = rt::getattr(self, surface_area);
    return (density * area * Number(rt::getattr(self, thickness_field))).object();
}

// This count is both passed to trimesh and used to recognise a part turn by its number of
// vertices. The two uses must agree, or the faces across the opening would stay in the mesh.
constexpr long long revolve_sections = 60;

// Below a full turn trimesh's revolve keeps a closing section, one more than
// the slices, yet still numbers the faces of every slice modulo the vertex
// count: the faces of the last slice that reach past its end come back to the
// first section and span the opening. Those faces, the ones with a vertex in
// both the first and the last section, are dropped; no other face of a part
// turn joins two sections so far apart. A full turn (no closing section) is
// left as it is, and so are the vertices.
void drop_faces_across_the_opening(Handle mesh, Py_ssize_t profile_points, Py_ssize_t vertex_count) {
    // A profile of 20 points gives 61 * 20 = 1220 vertices for a part turn and 60 * 20 = 1200 for
    // a full one, so only the first passes this test. An empty profile is left alone as well.
    if (profile_points <= 0 || vertex_count != (revolve_sections + 1) * profile_points) return;
    Object faces = rt::getattr(mesh, names::faces);
    // Compares every vertex index of every face with the bound, then reduces along axis 1, giving
    // one boolean per face: whether at least one of its corners satisfies the comparison.
    auto in_a_row = [&](int comparison, Py_ssize_t bound) {
        Object bound_object = rt::steal(PyLong_FromSsize_t(bound));
        Object each = rt::steal(PyObject_RichCompare(faces.ptr(), bound_object.ptr(), comparison));
        return rt::call_with_keywords(rt::getattr(each, any_name), {}, {{&axis_keyword, rt::integer(1)}});
    };
    // Vertices are numbered section by section. With 20 profile points and 1220 vertices, the
    // first section holds indices below 20 and the last one those from 1200 up.
    Object first = in_a_row(Py_LT, profile_points);
    Object last = in_a_row(Py_GE, vertex_count - profile_points);
    Object across = rt::binary(PyNumber_And, first, last);
    // The mask handed to update_faces marks the faces to keep, so the mask of the faces across the
    // opening is inverted first.
    rt::call_method(mesh, update_faces, rt::steal(PyNumber_Invert(across.ptr())));
}

// The profile revolved in 60 sections about trimesh's z-axis, turned so that
// the axis of revolution is the local y-axis; the body's own matrix is the
// exporter's to apply.
Object revolve_to_trimesh(const Self& f) {
    Handle self = f.self();
    Object trimesh = f.global(names::trimesh);
    // trimesh revolves about z, with the profile's first coordinate as the radius and its second
    // as the height. This rotation carries z onto y, so the profile's y ends up as the body's
    // local y.
    Object z_to_y = z_to_y_rotation(f);
    Object revolve = rt::getattr(rt::getattr(trimesh, sn::creation), revolve_name);
    // The profile is read once and kept, because an arc discretises itself again on each read. The
    // length taken below therefore belongs to the very profile that was meshed.
    Object linestring = rt::getattr(self, trimesh_linestring);
    // With process set to false trimesh does not merge coinciding vertices, for instance those of
    // a profile point lying on the axis. Merging would break the rule of one vertex per profile
    // point and section that the face removal counts on.
    Object mesh = rt::call_with_keywords(revolve, {linestring},
                                         {{&angle_keyword, rt::getattr(self, sn::rotation_angle_field)},
                                          {&sections, rt::integer(revolve_sections)},
                                          {&names::transform, z_to_y},
                                          {&names::process, rt::boolean(false)}});
    // PyObject_Length reports failure as -1 with the Python error already set, so a negative count
    // is passed on as that error.
    Py_ssize_t count = PyObject_Length(rt::getattr(mesh, names::vertices).ptr());
    if (count < 0) rt::throw_current();
    Py_ssize_t profile_points = PyObject_Length(linestring.ptr());
    if (profile_points < 0) rt::throw_current();
    drop_faces_across_the_opening(mesh, profile_points, count);
    // The visual is made for the number of vertices counted above. That number still holds here,
    // since removing faces leaves the vertices in place.
    rt::setattr(mesh, names::visual,
                rt::call_method(rt::getattr(self, names::material), names::to_trimesh, rt::integer(count)));
    return mesh;
}

// --- LineRevolve ----------------------------------------------------------------

constexpr rt::Signature line_revolve_init_signature{self_parameter(),
                                                    positional("line", "Line"),
                                                    var_positional("args", "Any"),
                                                    keyword_only("material", "Material", defaults::none()),
                                                    keyword_only("identifier", "str", defaults::none()),
                                                    var_keyword("kwargs", "Any")};
Object line_revolve_init(const Arguments<line_revolve_init_signature>& f) {
    Handle self = f.self(), line = f["line"];
    Number zero = Number::integer(0);
    // The plane is checked before anything is stored on the object. The default isclose tolerance
    // is relative, and a relative tolerance around zero is zero, so even z = 1e-12 is refused.
    if (!default_isclose(f, rt::getattr(rt::getattr(line, sn::start_point), names::z), zero) ||
        !default_isclose(f, rt::getattr(rt::getattr(line, sn::end_point), names::z), zero)) {
        rt::raise(PyExc_NotImplementedError, "Line revolve only implemented in xy plane (z=0)");
    }
    // The rotation angle is always a full turn: a given one is dropped.
    Handle extra = f["kwargs"];
    // The angle has to leave the extra keywords before the merge, because keywords_with applies
    // them last and a given angle would override the None set below. The default passed to pop
    // prevents a KeyError when no angle was given.
    rt::call_method(extra, pop, sn::rotation_angle, rt::none());
    // The None for the angle is what makes Revolve's initialiser store a full turn.
    Object keywords = keywords_with({{&sn::rotation_angle, rt::none()},
                                     {&names::material, f["material"]},
                                     {&names::identifier_keyword, f["identifier"]}},
                                    extra);
    call_with_dict(super_init(f, self), f["args"], keywords);
    rt::setattr(self, sn::line, line);
    rt::setattr(self, sn::uuid_field, rt::call(rt::getattr(f.global(names::uuid), uuid1)));
    return rt::none();
}

Object line_revolve_line(const Self& f) { return rt::getattr(f.self(), sn::line); }
Object line_revolve_uuid(const Self& f) { return rt::getattr(f.self(), sn::uuid_field); }
Object line_revolve_geometries(const Self& f) { return tuple_of({rt::getattr(f.self(), sn::line)}); }

// The line's start point, then its end point, each read once per call.
std::pair<Object, Object> line_ends(Handle self) {
    // The ends are fetched through the line on each call, so a measure follows a line whose points
    // have been replaced since the body was made.
    Object line = rt::getattr(self, sn::line);
    Object start = rt::getattr(line, sn::start_point);
    return {start, rt::getattr(line, sn::end_point)};
}

// The dot product with (0, 1, 0) picks out the y component of the line's length vector. No
// absolute value is taken, so a negative component gives a negative height.
Object line_revolve_height(const Self& f) {
    Object np = f.global(names::np);
    Object vector = rt::getattr(rt::getattr(f.self(), sn::line), length_vector);
    List axis;
    axis.append(rt::integer(0));
    axis.append(rt::integer(1));
    axis.append(rt::integer(0));
    Object y_axis =
        rt::call_with_keywords(rt::getattr(np, names::array), {axis}, {{&names::dtype, float_type()}});
    return rt::call(rt::getattr(np, sn::dot), vector, y_axis);
}

// The slope a and intercept b of the line y = a x + b through s and e.
std::pair<Number, Number> slope_intercept(const Number& sx, const Number& sy, const Number& ex,
                                          const Number& ey) {
    // The callers must rule out a vertical line first, since ex - sx is the divisor, and a
    // horizontal one too, since they divide by the slope themselves. From (1, 1) to (3, 2) the
    // slope is 0.5 and the intercept 0.5.
    Number a = (ey - sy) / (ex - sx);
    return {a, sy - a * sx};
}

// Three shapes are told apart: a horizontal line sweeps a flat ring, a vertical one a cylinder
// wall, and a slanted one the wall of a frustum. The two special cases must come first, as the
// general formula divides by both coordinate differences.
Object line_revolve_surface_area(const Self& f) {
    auto [s, e] = line_ends(f.self());
    Number sx = x_of(s), sy = y_of(s), ex = x_of(e), ey = y_of(e);
    Number pi = math_pi(f);
    if (default_isclose(f, sy, ey)) {
        if (default_isclose(f, sx, ex)) {
            rt::raise(PyExc_ValueError, "Point revolve (two equal points) does not have a surface area");
        }
        // max() and min() keep the first of equal values
        Number r_max = ex > sx ? ex : sx;
        // The ring is the outer disc less the inner one: x running from 1 to 3 gives pi * 9 - pi *
        // 1 = 8 pi.
        Number r_min = ex < sx ? ex : sx;
        return (pi * power(r_max, two()) - pi * power(r_min, two())).object();
    }
    // The wall is circumference times height: x = 2 over a height of 3 gives 2 * pi * 2 * 3 = 12
    // pi.
    if (default_isclose(f, sx, ex)) {
        return (two() * pi * sx * absolute(sy - ey)).object();
    }
    auto [a, b] = slope_intercept(sx, sy, ex, ey);
    Number half = Number::real(0.5);
    // This integrates 2 pi x along the line with y as the variable, where x = (y - b) / a and the
    // root is the length of line per unit of y. From (1, 1) to (3, 2) the factor is 4 pi * sqrt(5)
    // and the bracket below is (2 - 1) - (0.5 - 0.5) = 1, so the area is about 28.10.
    Number factor = (two() * pi / a) *
                    math_call(f, names::sqrt, Number::integer(1) + Number::integer(1) / power(a, two()));
    return (factor * ((half * power(ey, two()) - b * ey) - (half * power(sy, two()) - b * sy))).object();
}

// The volume lies between the surface and the y-axis, bounded by the heights of the two ends. A
// horizontal line encloses none, and a line must run upwards to be accepted.
Object line_revolve_inner_volume(const Self& f) {
    auto [s, e] = line_ends(f.self());
    Number sx = x_of(s), sy = y_of(s), ex = x_of(e), ey = y_of(e);
    if (default_isclose(f, sy, ey)) {
        rt::raise(PyExc_ValueError, "Horizontal line-revolve (equal y) does not have an inner volume");
    }
    // Nearly equal heights have already been rejected, so this sees only lines that clearly go
    // down. The same line with its ends swapped passes.
    if (ey < sy) {
        rt::raise(PyExc_NotImplementedError,
                  "Inner volume of line-revolve is not defined with inner oriented surface");
    }
    Number pi = math_pi(f);
    // A vertical line bounds a cylinder, and it has to be handled before the slope is taken: x = 2
    // from y = 0 to y = 3 gives pi * 4 * 3 = 12 pi.
    if (default_isclose(f, sx, ex)) {
        return (pi * power(sx, two()) * absolute(ey - sy)).object();
    }
    auto [a, b] = slope_intercept(sx, sy, ex, ey);
    // (1/3) y^3 - b y^2 + b^2 y, the antiderivative of x^2 along the line
    auto antiderivative = [&, b = b](const Number& y) {
        return Number::real(1.0 / 3.0) * power(y, Number::integer(3)) - b * power(y, two()) +
               power(b, two()) * y;
    };
    // Dividing by the slope squared turns the integral of (y - b) ** 2 into that of x ** 2. From
    // (1, 1) to (3, 2) the antiderivative goes from 0.0833 to 1.1667, and 4 pi times the
    // difference is about 13.61, the volume of a frustum with radii 1 and 3 and height 1.
    return (Number::integer(1) / power(a, two()) * pi * (antiderivative(ey) - antiderivative(sy))).object();
}

// The two ends keep the line's own order and their coordinates are passed on unconverted. Unlike
// an arc's profile, this one is not reordered by orientation, so the direction of the line decides
// the direction of the profile.
Object line_revolve_trimesh_linestring(const Self& f) {
    auto [s, e] = line_ends(f.self());
    List profile;
    profile.append(tuple_of({rt::getattr(s, names::x), rt::getattr(s, names::y)}));
    profile.append(tuple_of({rt::getattr(e, names::x), rt::getattr(e, names::y)}));
    return profile;
}

// --- ArcRevolve -----------------------------------------------------------------

constexpr rt::Signature arc_revolve_init_signature{self_parameter(),
                                                   positional("arc", "Arc"),
                                                   var_positional("args", "Any"),
                                                   keyword_only("rotation_angle", "float", defaults::none()),
                                                   keyword_only("material", "Material", defaults::none()),
                                                   keyword_only("identifier", "str", defaults::none()),
                                                   var_keyword("kwargs", "Any")};
// A missing angle stays None here and becomes a full turn in Revolve's initialiser, while a given
// one is kept, unlike in LineRevolve. The three named keywords cannot also appear in the extra
// ones, because the signature has already taken them out.
Object arc_revolve_init(const Arguments<arc_revolve_init_signature>& f) {
    Handle self = f.self();
    Object keywords = keywords_with({{&sn::rotation_angle, f["rotation_angle"]},
                                     {&names::material, f["material"]},
                                     {&names::identifier_keyword, f["identifier"]}},
                                    f["kwargs"]);
    call_with_dict(super_init(f, self), f["args"], keywords);
    rt::setattr(self, arc_field, f["arc"]);
    rt::setattr(self, sn::uuid_field, rt::call(rt::getattr(f.global(names::uuid), uuid1)));
    return rt::none();
}

Object arc_revolve_arc(const Self& f) { return rt::getattr(f.self(), arc_field); }
Object arc_revolve_uuid(const Self& f) {
    // The identifier is handed out as text, whereas LineRevolve returns the stored object itself;
    // code handling both kinds of body has to allow for that.
    return rt::steal(PyObject_Str(rt::getattr(f.self(), sn::uuid_field).ptr()));
}
Object arc_revolve_geometries(const Self& f) { return tuple_of({rt::getattr(f.self(), arc_field)}); }

// The swept fraction of a full turn times a full-turn measure.
Number swept(const Frame& f, Handle self, const Number& full_turn_value) {
    // An angle of pi / 3 is a sixth of a turn, so a full-turn area of 12 becomes 2. The stored
    // angle is read at each call.
    Number angle = rt::getattr(self, sn::rotation_angle_field);
    return angle / (two() * math_pi(f)) * full_turn_value;
}

const Name surface_area_dome{"surface_area_dome"};

// The area of the full turn comes from the dome formula, with the x of the arc's centre as the
// distance from the axis, and is then scaled to the swept angle. An arc whose two angles are equal
// raises the formula's ValueError.
Object arc_revolve_surface_area(const Self& f) {
    Handle self = f.self();
    Object arc = rt::getattr(self, arc_field);
    auto [theta1, theta2] = rt::unpack<2>(rt::getattr(arc, theta1_theta2));
    Object R = rt::getattr(rt::getattr(arc, sn::centre_point), names::x);
    Object r = rt::getattr(arc, sn::radius);
    Number total_area = rt::call(f.global(surface_area_dome), theta1, theta2, r, R);
    return swept(f, self, total_area).object();
}

// The offsets of both ends from the centre serve twice: their signs decide whether the volume is
// defined, and their angles are the bounds of the integral.
Object arc_revolve_inner_volume(const Self& f) {
    Handle self = f.self();
    Object arc = rt::getattr(self, arc_field);
    Object s = rt::getattr(arc, sn::start_point);
    Object e = rt::getattr(arc, sn::end_point);
    Object c = rt::getattr(arc, sn::centre_point);
    Number relative_start_x = x_of(s) - x_of(c), relative_start_y = y_of(s) - y_of(c);
    Number relative_end_x = x_of(e) - x_of(c), relative_end_y = y_of(e) - y_of(c);
    Number zero = Number::integer(0);
    // An end exactly above or below the centre has an x offset of 0 and counts for either side:
    // offsets 2 and 0 pass, 2 and -1 do not.
    bool points_on_same_side = relative_start_x * relative_end_x >= zero;
    bool outer_oriented_surface = false;
    if (points_on_same_side) {
        Number cx = x_of(c);
        // With the centre at x = 0 or to the right of it the start must be the higher end, and
        // with the centre to the left it must be the lower one. Equal heights fail in both cases.
        outer_oriented_surface = (cx >= zero && y_of(s) > y_of(e)) || (cx < zero && y_of(s) < y_of(e));
    }
    if (!rt::is_true(rt::getattr(arc, sn::short_arc))) {
        rt::raise(PyExc_NotImplementedError,
                  "Inner volume of arc-revolve is not defined when using long arc");
    }
    // This test must stay ahead of the orientation test. The orientation flag is never set when
    // the ends lie on different sides, so the other order would report the wrong reason.
    if (!points_on_same_side) {
        rt::raise(PyExc_NotImplementedError,
                  "Start- and end-point should lie on the same vertical side from the centre");
    }
    if (!outer_oriented_surface) {
        rt::raise(PyExc_NotImplementedError,
                  "Inner volume of arc-revolve is not defined with inner oriented surface");
    }
    Number xc = x_of(c);
    Number r = rt::getattr(arc, sn::radius);
    // The angles are named against the direction of the arc: theta1 belongs to the end point and
    // theta2 to the start point, the reverse of the naming in arc_revolve_height.
    Number theta1 = math_call(f, sn::atan2, relative_end_y, relative_end_x);
    Number theta2 = math_call(f, sn::atan2, relative_start_y, relative_start_x);
    // the antiderivative of x^2 dy/dt for x = xc + r cos t, y = yc + r sin t
    auto antiderivative = [&](const Number& t) {
        Number three = Number::integer(3);
        Number sin_t = math_call(f, sn::sin, t);
        // Expanding (xc + r cos t) ** 2 * r cos t gives three terms. This one integrates the cubed
        // cosine, the next the squared one, and the last the plain one. For xc = 0 and r = 1
        // between 0 and pi / 2 only this term remains: (9 - 1) / 12 = 2/3, which times pi is the
        // volume of a unit hemisphere.
        Number first = Number::real(1.0 / 12.0) * power(r, three) *
                       (Number::integer(9) * sin_t + math_call(f, sn::sin, three * t));
        Number second = power(r, two()) * xc * (t + math_call(f, sn::sin, t) * math_call(f, sn::cos, t));
        return first + second + power(xc, two()) * r * math_call(f, sn::sin, t);
    };
    // The sign of the difference depends on which end has the larger angle, so it is removed
    // before scaling to the swept angle.
    Number total_volume = absolute(math_pi(f) * (antiderivative(theta1) - antiderivative(theta2)));
    return swept(f, self, total_volume).object();
}

Object arc_revolve_height(const Self& f) {
    // The height is the vertical extent of the arc, which can exceed the difference between its
    // ends when the arc passes the top or bottom of its circle. All heights are measured from the
    // centre, so the extremes are simply r and -r.
    Object arc = rt::getattr(f.self(), arc_field);
    Object s = rt::getattr(arc, sn::start_point);
    Object e = rt::getattr(arc, sn::end_point);
    Object c = rt::getattr(arc, sn::centre_point);
    Number y1 = y_of(s) - y_of(c), x1 = x_of(s) - x_of(c), y2 = y_of(e) - y_of(c), x2 = x_of(e) - x_of(c);
    Number theta1 = math_call(f, sn::atan2, y1, x1);  // the start point
    Number theta2 = math_call(f, sn::atan2, y2, x2);  // the end point
    Number quarter = math_pi(f) / two();
    Number minus_quarter = -math_pi(f) / two();
    // max and min as the builtins take them: ties yield the first (y1)
    auto maximum = [](const Number& a, const Number& b) { return b > a ? b : a; };
    auto minimum = [](const Number& a, const Number& b) { return b < a ? b : a; };
    Number y_max = y1, y_min = y1;
    // End angles on either side of pi / 2 mean that the top of the circle is on the arc. Ends at
    // pi / 4 and 3 pi / 4 with r = 1 give 1 - 0.7071 = 0.2929, although both ends are equally
    // high. An end exactly at pi / 2 needs no special care, since its own y already equals r.
    if ((theta1 > quarter && quarter > theta2) || (theta1 < quarter && quarter < theta2)) {
        y_max = rt::getattr(arc, sn::radius);
        y_min = minimum(y1, y2);
    } else {
        y_max = maximum(y1, y2);
        // The mirrored case at the bottom: ends at -3 pi / 4 and -pi / 4 with r = 1 give -0.7071 -
        // (-1) = 0.2929.
        if ((theta1 < minus_quarter && minus_quarter < theta2) ||
            (theta1 > minus_quarter && minus_quarter > theta2)) {
            y_min = -Number(rt::getattr(arc, sn::radius));
        } else {
            y_min = minimum(y1, y2);
        }
    }
    return absolute(y_max - y_min).object();
}

// The orientation sum of the ring of the discretised points closed by its
// first point, on doubles: taken while `_current_next` is the module's own
// and Point the module's class, for an exact list of exact Points whose x
// and y are exact floats or numpy float64 scalars (whose + - * are the
// double operations; a float subclass keeps its own). The sum then has the
// value and the truth of the Python-number sum. Reading the points runs no
// code, so the list cannot change while it is walked.
const rt::FastPath ring_sum_on_doubles_path{
    "ArcRevolve profile orientation on doubles",
    {"ArcRevolve._trimesh_linestring", "ArcRevolve._to_trimesh"},
    {rt::relies_on::global(sn::current_next), rt::relies_on::global(names::tee),
     rt::relies_on::builtin(names::next), rt::relies_on::builtin(names::zip),
     rt::relies_on::class_as_defined(names::Point)}};

const Name stored_x{"_x"}, stored_y{"_y"};
// The order matters: the values read through this table are taken as x first and y second.
const Name* const planar_fields[] = {&stored_x, &stored_y};

// Whether `value` is a float that adds, subtracts and multiplies as a double.
bool double_number(PyObject* value, double& out) {
    // The exact type is required because a float subclass may define its own operators. When the
    // answer is false, out has not been written.
    if (PyFloat_CheckExact(value)) {
        out = PyFloat_AS_DOUBLE(value);
        return true;
    }
    if (!numpy::is_float64_scalar(value)) return false;
    out = numpy::float64_value(value);
    return true;
}

// An empty result is not an error but tells the caller to take the Python-number path. By then xy
// may already hold some of the points, so it is meaningful only together with a sum.
std::optional<double> ring_sum_on_doubles(const Frame& f, Handle points,
                                          std::vector<std::array<Object, 2>>& xy) {
    if (!PyList_CheckExact(points.ptr())) return std::nullopt;
    rt::Guard& guard = f.guard();
    if (!guard.may_run(ring_sum_on_doubles_path)) return std::nullopt;
    PyObject* point_class = guard.original(names::Point);
    std::vector<numeric::Coordinates> ring;
    Py_ssize_t count = PyList_GET_SIZE(points.ptr());
    ring.reserve(static_cast<std::size_t>(count));
    xy.reserve(static_cast<std::size_t>(count));
    rt::SignalCheck signals;
    for (Py_ssize_t i = 0; i < count; ++i) {
        signals.step();
        PyObject* p = PyList_GET_ITEM(points.ptr(), i);  // borrowed; no code runs while the list is read
        PyObject* values[2];                             // borrowed; owner is the point's dict
        double x, y;
        // The order of these tests matters: the class is confirmed before its fields are read, and
        // values is filled before either number is converted.
        if (reinterpret_cast<PyObject*>(Py_TYPE(p)) != point_class ||
            !guard.read_fields(p, planar_fields, values) || !double_number(values[0], x) ||
            !double_number(values[1], y)) {
            return std::nullopt;
        }
        ring.push_back({x, y, 0.0});
        // The original number objects are kept beside their doubles, so the profile built from
        // them holds the same objects that the points store.
        xy.push_back({rt::borrow(values[0]), rt::borrow(values[1])});
    }
    // An empty list is left to the Python path, where asking for the first point raises the error.
    if (ring.empty()) return std::nullopt;
    return numeric::ring_orientation_sum(ring);
}

// Twenty points of the arc, reversed when the ring they make with the
// closing chord runs clockwise, so the profile never winds clockwise around
// the region between arc and chord.
Object arc_revolve_trimesh_linestring(const Self& f) {
    Object arc = rt::getattr(f.self(), arc_field);
    Object points = rt::call_method(arc, sn::discretize, rt::integer(20));
    std::vector<std::array<Object, 2>> xy;
    // Both paths have to give the same profile in the same order; this one only avoids the
    // arithmetic on Python objects.
    if (std::optional<double> total = ring_sum_on_doubles(f, points, xy)) {
        List profile;
        for (const auto& [x, y] : xy) profile.append(tuple_of({x, y}));
        // A positive sum means clockwise. A sum of exactly zero, as for points along a straight
        // line, leaves the order unchanged.
        if (*total > 0) rt::check(PyList_Reverse(profile.ptr()));
        return profile;
    }
    Object ring = rt::steal(PySequence_List(points.ptr()));
    // Repeating the first point makes the closing chord one of the consecutive pairs. The double
    // path does the same with a modulo instead.
    rt::check(PyList_Append(ring.ptr(), rt::get_item(points, 0).ptr()));
    Number total = Number::integer(0);
    rt::for_each(rt::call(f.global(sn::current_next), ring), [&](Handle pair) {
        auto [p1, p2] = rt::unpack<2>(pair);
        // The same term in the same order as in ring_orientation_sum. Both must change together,
        // or a sum near zero could reverse the profile on one path and not on the other.
        total = total + (x_of(p2) - x_of(p1)) * (y_of(p2) + y_of(p1));
    });
    // A second copy is taken so that the profile does not contain the repeated closing point and
    // the reversal does not touch the sequence returned by the arc.
    Object ordered = rt::steal(PySequence_List(points.ptr()));
    if (total > Number::integer(0)) rt::check(PyList_Reverse(ordered.ptr()));
    List profile;
    rt::for_each(ordered, [&](Handle p) {
        profile.append(tuple_of({rt::getattr(p, names::x), rt::getattr(p, names::y)}));
    });
    return profile;
}

}  // namespace

// The three abstract properties are what a subclass must supply before it can be instantiated;
// mass and the meshing are written in terms of them. The thickness getter stands before its setter
// because the setter decorator extends a property that already exists.
extern const rt::ClassDefinition revolve_class = {
    .name = "Revolve",
    .bases = {"TransformableObject", "ABC"},
    .doc = " Abstract base class of a revolved object.",
    .members =
        {
            rt::method<revolve_init>({.name = "__init__"}),
            rt::method<revolve_abstract>({.name = "surface_area", .return_annotation = "float"},
                                         {decorators::property(), decorators::abstractmethod()}),
            rt::method<revolve_abstract>({.name = "inner_volume", .return_annotation = "float"},
                                         {decorators::property(), decorators::abstractmethod()}),
            rt::property<revolve_thickness>({.name = "thickness", .return_annotation = "float"}),
            rt::method<revolve_set_thickness>({.name = "thickness", .return_annotation = "None"},
                                              {decorators::setter("thickness")}),
            rt::property<revolve_mass>({.name = "mass", .return_annotation = "float"}),
            rt::method<revolve_abstract>(
                {.name = "_trimesh_linestring", .return_annotation = "Sequence[Tuple[float, float]]"},
                {decorators::property(), decorators::abstractmethod()}),
            rt::method<revolve_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

// Overrides the three abstract members of Revolve and inherits thickness, mass and meshing
// unchanged. The height is an addition of this class, not part of the base.
extern const rt::ClassDefinition line_revolve_class = {
    .name = "LineRevolve",
    .bases = {"Revolve"},
    .doc = R"( Returns a revolved object of a Line around the global y-axis.

    Example: the line from (1, 1, 0) to (3, 2, 0), revolved, gives the wall of a frustum::

        line = Line(Point(1, 1, 0), Point(3, 2, 0))
        revolved_object = LineRevolve(line)
    )",
    .members =
        {
            rt::method<line_revolve_init>({.name = "__init__"}),
            rt::property<line_revolve_line>({.name = "line", .return_annotation = "Line"}),
            rt::property<line_revolve_uuid>({.name = "uuid", .return_annotation = "'uuid.UUID'"}),
            rt::property<line_revolve_height>({.name = "height", .return_annotation = "float"}),
            rt::property<line_revolve_surface_area>({.name = "surface_area", .return_annotation = "float"}),
            rt::property<line_revolve_inner_volume>({.name = "inner_volume", .return_annotation = "float"}),
            rt::property<line_revolve_geometries>(
                {.name = "geometries", .return_annotation = "Tuple[Line, ...]", .doc = ":meta private:"}),
            rt::property<line_revolve_trimesh_linestring>(
                {.name = "_trimesh_linestring", .return_annotation = "List[Tuple[float, float]]"}),
        },
};

// Fills the same abstract members from an arc. Area and volume are scaled by the swept angle,
// while the height is not, since turning about the y-axis leaves it unchanged.
extern const rt::ClassDefinition arc_revolve_class = {
    .name = "ArcRevolve",
    .bases = {"Revolve"},
    .doc = R"(Returns a revolved object of an arc around the global y-axis.

    The figure shows an arc revolved by a rotation angle of pi / 3.
    )",
    .members =
        {
            rt::method<arc_revolve_init>({.name = "__init__"}),
            rt::property<arc_revolve_arc>({.name = "arc", .return_annotation = "Arc"}),
            rt::property<arc_revolve_uuid>({.name = "uuid", .return_annotation = "str"}),
            rt::property<arc_revolve_surface_area>({.name = "surface_area", .return_annotation = "float"}),
            rt::property<arc_revolve_inner_volume>({.name = "inner_volume", .return_annotation = "float"}),
            rt::property<arc_revolve_height>({.name = "height", .return_annotation = "float"}),
            rt::property<arc_revolve_geometries>(
                {.name = "geometries", .return_annotation = "Tuple[Arc, ...]", .doc = ":meta private:"}),
            rt::property<arc_revolve_trimesh_linestring>(
                {.name = "_trimesh_linestring", .return_annotation = "List[Tuple[float, float]]"}),
        },
};

}  // namespace quarnel::geometry::solids
