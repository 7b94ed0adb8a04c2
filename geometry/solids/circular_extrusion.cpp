// CircularExtrusion: a solid or hollow tube along a line, meshed in a local
// frame whose axis is +y and whose middle is the origin; its matrix turns
// that frame onto the line and moves it to the line's midpoint.
// CartesianAxes: three coloured circular extrusions along the positive axes.
#include "geometry/solids/solids.hpp"

namespace quarnel::geometry::solids {

namespace {

namespace sn = solid_names;
// The underscored names hold what the caller passed in, and the public properties read them back.
// _generate_transformation_matrix is called by name on self, so its text must match the entry in
// the class table below.
const Name diameter_field{"_diameter"}, shell_thickness_field{"_shell_thickness"};
const Name generate_transformation_matrix{"_generate_transformation_matrix"}, annulus{"annulus"};
const Name height_keyword{"height"};

// None for shell_thickness is what marks a solid body, so the default must stay None rather than a
// number. The arguments after line can be given by keyword only.
constexpr rt::Signature circular_extrusion_init_signature{
    self_parameter(),
    positional("diameter", "float"),
    positional("line", "Line"),
    keyword_only("shell_thickness", "float", defaults::none()),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none())};
// The thickness is checked before any geometry is stored, so a refused call leaves no diameter or
// line behind. The matrix comes last because it is derived from the stored line.
Object circular_extrusion_init(const Arguments<circular_extrusion_init_signature>& f) {
    Handle self = f.self();
    init_transformable(f, self, f["identifier"]);
    Handle thickness = f["shell_thickness"];
    // A solid body skips both checks. With diameter 2 the radius is 1: a thickness of 1 is
    // accepted and closes the bore, since the inner radius becomes 0, while 1.2 raises.
    if (!thickness.is_none()) {
        if (Number(thickness) < Number::integer(0)) {
            rt::raise(PyExc_ValueError, "'shell_thickness' of CircularExtrusion cannot be smaller than 0");
        }
        Number radius = Number(f["diameter"]) / Number::integer(2);
        if (Number(thickness) > radius) {
            // The %U in the message takes Python str objects, so both numbers are turned into text
            // first and kept alive in locals until PyErr_Format has read them. PyErr_Format only
            // sets the Python error; throw_current is what leaves the function with it.
            Object empty = rt::string("");
            Object shown_thickness = rt::steal(PyObject_Format(thickness.ptr(), empty.ptr()));
            Object shown_radius = rt::steal(PyObject_Format(radius.ptr(), empty.ptr()));
            PyErr_Format(PyExc_ValueError,
                         "'shell_thickness' of CircularExtrusion cannot be larger than its radius (%U/%U)",
                         shown_thickness.ptr(), shown_radius.ptr());
            rt::throw_current();
        }
    }
    rt::setattr(self, sn::line, f["line"]);
    rt::setattr(self, diameter_field, f["diameter"]);
    rt::setattr(self, names::material, material_or_default(f, f["material"]));
    rt::setattr(self, shell_thickness_field, thickness);
    // The method takes no arguments and reads the line from self, so this call has to stay below
    // the assignment of the line.
    rt::call_method(self, generate_transformation_matrix);
    return rt::none();
}

constexpr rt::Signature self_signature{self_parameter()};
using Self = Arguments<self_signature>;

Object circular_extrusion_line(const Self& f) { return rt::getattr(f.self(), sn::line); }
// Taken from the line on every read, so no second copy of the length has to be kept in step.
Object circular_extrusion_length(const Self& f) {
    return rt::getattr(rt::getattr(f.self(), sn::line), sn::length);
}
Object circular_extrusion_diameter(const Self& f) { return rt::getattr(f.self(), diameter_field); }
// The radius is derived from the stored diameter and never stored itself. The area and the mesh
// both start from the radius property.
Object circular_extrusion_radius(const Self& f) {
    return (Number(rt::getattr(f.self(), diameter_field)) / Number::integer(2)).object();
}
Object circular_extrusion_shell_thickness(const Self& f) {
    return rt::getattr(f.self(), shell_thickness_field);
}

// The full disc of the outer diameter, whatever the shell thickness.
Object circular_extrusion_cross_sectional_area(const Self& f) {
    // Reading the radius through self means a subclass that redefines it also changes the area. A
    // diameter of 0.6 gives a radius of 0.3 and an area of about 0.283.
    Number radius = rt::getattr(f.self(), sn::radius);
    return (math_pi(f) * power(radius, Number::integer(2))).object();
}

// Local +y onto the line's direction: a quarter turn about x brings +y onto
// +z, minus the elevation about x tilts it up, the heading about y turns it;
// the translation column is then the line's midpoint.
Object circular_extrusion_generate_transformation_matrix(const Self& f) {
    Handle self = f.self();
    Object line = rt::getattr(self, sn::line);
    Object start = rt::getattr(line, sn::start_point);
    Object end = rt::getattr(line, sn::end_point);
    Object direction = rt::call_method(start, sn::vector_to, end);
    Number dx = rt::getattr(direction, names::x), dy = rt::getattr(direction, names::y);
    Number dz = rt::getattr(direction, names::z);
    // The heading is measured from +z towards +x, hence dx before dz. A line along +x gives a
    // quarter turn; a vertical line gives atan2(0, 0), which is 0, so it needs no special case.
    Number alpha = math_call(f, sn::atan2, dx, dz);
    Number two = Number::integer(2);
    // The horizontal length is never negative, which keeps the elevation between minus and plus a
    // quarter turn. Direction (0, 3, 4) has a horizontal length of 4 and an elevation of atan2(3,
    // 4), about 36.9 degrees.
    Number length_xz = math_call(f, names::sqrt, power(dx, two) + power(dz, two));
    Number beta = math_call(f, sn::atan2, dy, length_xz);
    Object rotation_matrix = f.global(sn::rotation_matrix);
    Object x_axis = rt::tuple_of(1, 0, 0), y_axis = rt::tuple_of(0, 1, 0);
    Object extra_rot = rt::call(rotation_matrix, (math_pi(f) / two).object(), x_axis);
    Object rot0 = rt::call(rotation_matrix, alpha.object(), y_axis);
    Object rot1 = rt::call(rotation_matrix, (-beta).object(), x_axis);
    // The rightmost factor acts first, so the order is quarter turn, elevation, heading, and it
    // can't be swapped. For direction (2, 0, 0) the elevation is 0 and the heading a quarter turn:
    // +y goes to +z, stays there, then goes to +x.
    Object product = rt::binary(PyNumber_MatrixMultiply, rot0, rot1);
    product = rt::binary(PyNumber_MatrixMultiply, product, extra_rot);
    // The matrix is stored while it still holds rotation only; the translation is written below
    // into the array read back from self. That relies on the attribute handing back the stored
    // array and not a copy.
    rt::setattr(self, names::transformation, product);
    // The float is the left operand, so the product is worked out by the direction's own reflected
    // multiplication. From (1, 0, 0) to (3, 0, 0) the half is (1, 0, 0) and the midpoint (2, 0,
    // 0).
    Object half = rt::binary(PyNumber_Multiply, rt::floating(0.5), direction);
    Object translation = rt::binary(PyNumber_Add, star_call(f.global(names::Vector), start), half);
    // This is the index [0:3, 3]: the first three rows of the last column, where a homogeneous
    // matrix keeps its translation.
    Object column = tuple_of(
        {rt::steal(PySlice_New(rt::integer(0).ptr(), rt::integer(3).ptr(), nullptr)), rt::integer(3)});
    rt::set_item(rt::getattr(self, names::transformation), column,
                 rt::steal(PySequence_Tuple(translation.ptr())));
    return rt::none();
}

// The tube between the inner and outer radius, as long as the line, centred
// on the origin along +y.
Object circular_extrusion_to_trimesh(const Self& f) {
    // The mesh is returned in the local frame; the matrix on self is not applied here, so whoever
    // places the mesh has to apply it.
    Handle self = f.self();
    Object height = rt::getattr(rt::getattr(self, sn::line), sn::length);
    Number r_max = rt::getattr(self, sn::radius);
    Object thickness = rt::getattr(self, shell_thickness_field);
    // A solid body is an annulus with inner radius 0, so both kinds share one call. Diameter 1
    // with thickness 0.1 gives radii 0.4 and 0.5.
    Object r_min = thickness.is_none() ? rt::floating(0.0) : (r_max - Number(thickness)).object();
    Object trimesh = f.global(names::trimesh);
    Object z_to_y = z_to_y_rotation(f);
    // trimesh builds an annulus along z and centred on the origin. The rotation passed as
    // transform lays it along y, the axis that the transformation matrix expects.
    Object mesh = rt::call_with_keywords(rt::getattr(rt::getattr(trimesh, sn::creation), annulus),
                                         {r_min, r_max.object()},
                                         {{&height_keyword, height}, {&names::transform, z_to_y}});
    // The material is asked for a visual sized to the vertex count, so the count is taken from the
    // finished mesh. A negative length means that Python has already set an error, which is passed
    // on.
    Py_ssize_t count = PyObject_Length(rt::getattr(mesh, names::vertices).ptr());
    if (count < 0) rt::throw_current();
    rt::setattr(mesh, names::visual,
                rt::call_method(rt::getattr(self, names::material), names::to_trimesh, rt::integer(count)));
    return mesh;
}

// --- CartesianAxes -----------------------------------------------------------------

const Name line_material_name{"line"}, color_keyword{"color"};

// Point(0, 0, 0), made once when the class body runs.
Object origin_point(rt::DefinitionContext& context) {
    // Names are looked up in the definition context because no call frame exists yet. The
    // resulting point is shared by every call that omits origin; the constructor reads its
    // coordinates and passes it on as a line start, and doesn't alter it.
    Object zero = rt::integer(0);
    return rt::call(context.lookup("Point"), zero, zero, zero);
}

constexpr rt::Signature cartesian_axes_init_signature{
    self_parameter(), positional("origin", "Point", defaults::expression(origin_point)),
    positional("axis_length", "float", defaults::integer(1)),
    positional("axis_diameter", "float", defaults::real(0.05))};
// Builds the three extrusions first and hands the finished list to the Group constructor at the
// end.
Object cartesian_axes_init(const Arguments<cartesian_axes_init_signature>& f) {
    Handle origin = f["origin"];
    Number length = f["axis_length"];
    List axes;
    for (int axis = 0; axis < 3; ++axis) {
        // The coordinates are read afresh in each round, so the offset of one axis doesn't carry
        // into the next. Origin (1, 2, 3) with length 2 gives the ends (3, 2, 3), (1, 4, 3) and
        // (1, 2, 5).
        Number x = rt::getattr(origin, names::x), y = rt::getattr(origin, names::y);
        Number z = rt::getattr(origin, names::z);
        if (axis == 0) x = x + length;
        if (axis == 1) y = y + length;
        if (axis == 2) z = z + length;
        Object end = rt::call(f.global(names::Point), x.object(), y.object(), z.object());
        Object line = rt::call(f.global(sn::Line), origin, end);
        // One channel is full per axis: index 0 gives (255, 0, 0), index 1 (0, 255, 0) and index 2
        // (0, 0, 255).
        Object full = rt::integer(255), none = rt::integer(0);
        Object color = rt::call(f.global(names::Color), axis == 0 ? full : none, axis == 1 ? full : none,
                                axis == 2 ? full : none);
        Object material = rt::call_with_keywords(f.global(names::Material), {line_material_name.handle()},
                                                 {{&color_keyword, color}});
        // No shell thickness is passed, so the axes are solid. Each has its own material, because
        // the colour differs, although the material name is the same.
        axes.append(rt::call_with_keywords(f.global(sn::CircularExtrusion), {f["axis_diameter"], line},
                                           {{&names::material, material}}));
    }
    rt::call(super_init(f, f.self()), axes);
    return rt::none();
}

}  // namespace

// The area and mesh code reads the radius through self and the constructor calls the matrix method
// by name, so renaming an entry here means changing the matching Name constant too.
extern const rt::ClassDefinition circular_extrusion_class = {
    .name = "CircularExtrusion",
    .bases = {"TransformableObject"},
    .members =
        {
            rt::method<circular_extrusion_init>({.name = "__init__", .doc = R"(
        Creates an extrusion with a circular base along a line, such as a circular foundation pile; solid,
        or hollow when a shell thickness is given.

        :param diameter: Outer diameter of the cross-section.
        :param line: Line along which the body is extruded.
        :param shell_thickness: Wall thickness of a hollow body (default: a solid body).
        :param material: Optional material.
        :param identifier: Object identifier.
        )"}),
            rt::property<circular_extrusion_line>({.name = "line", .return_annotation = "Line"}),
            rt::property<circular_extrusion_length>({.name = "length", .return_annotation = "float"}),
            rt::property<circular_extrusion_diameter>({.name = "diameter", .return_annotation = "float"}),
            rt::property<circular_extrusion_radius>({.name = "radius", .return_annotation = "float"}),
            rt::property<circular_extrusion_shell_thickness>(
                {.name = "shell_thickness", .return_annotation = "Optional[float]"}),
            rt::property<circular_extrusion_cross_sectional_area>(
                {.name = "cross_sectional_area", .return_annotation = "float"}),
            rt::method<circular_extrusion_generate_transformation_matrix>(
                {.name = "_generate_transformation_matrix", .return_annotation = "None"}),
            rt::method<circular_extrusion_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

// Adds a constructor and nothing else; once built, the axes behave as an ordinary Group of three
// extrusions.
extern const rt::ClassDefinition cartesian_axes_class = {
    .name = "CartesianAxes",
    .bases = {"Group"},
    .members =
        {
            rt::method<cartesian_axes_init>({.name = "__init__", .doc = R"(
        Visualisation object that draws the positive x (red), y (green) and z (blue) axes.

        :param origin: Where the three axes start.
        :param axis_length: Length of each axis.
        :param axis_diameter: Diameter of each axis.
        )"}),
        },
};

}  // namespace quarnel::geometry::solids
