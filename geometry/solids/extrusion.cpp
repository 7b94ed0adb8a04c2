// Extrusions along a line: a bottom cap, the side faces and a top cap, built
// once in a local frame where the profile lies in z = 0 and the body runs
// along +z, and one matrix that places that frame along the line.
// ArcExtrusion chains straight extrusions along the chords of an arc;
// RectangularExtrusion and SquareBeam give the profile and the line.
#include "geometry/solids/solids.hpp"

namespace quarnel::geometry::solids {

namespace {

namespace sn = solid_names;
// Two names lead to the line: the shared one, under which the constructor stores it, and
// line_property, which goes through the public property. The underscored method names must match
// the class tables below.
const Name profile_field{"_profile"}, profile_rotation_field{"_profile_rotation"}, arc_field{"_arc"};
const Name create_visualisation_elements{"_create_visualisation_elements"};
const Name generate_transformation_matrix{"_generate_transformation_matrix"};
const Name construct_segments{"_construct_segments"}, surface_orientation{"surface_orientation"};
const Name circumference_is_clockwise{"circumference_is_clockwise"}, uuid1{"uuid1"};
const Name width_field{"_width"}, height_field{"_height"}, cross_sectional_area{"cross_sectional_area"};
const Name line_property{"line"};

// profile_rotation is in degrees and is turned into radians only where the matrix is made.
constexpr rt::Signature extrusion_init_signature{
    self_parameter(),
    positional("profile", "List[Point]"),
    positional("line", "Line"),
    positional("profile_rotation", "float", defaults::integer(0)),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none())};
// The order matters: the fields are stored first because the elements are built from them, the
// Group constructor then takes the elements, and the matrix follows. The elements are built this
// once, so a later change to the profile list doesn't reach them.
Object extrusion_init(const Arguments<extrusion_init_signature>& f) {
    Handle self = f.self(), profile = f["profile"];
    // Orientation checks only warn; an open profile is never tested for its sense.
    Object first = rt::get_item(profile, 0), last = rt::get_item(profile, -1);
    Object logger = f.global(sn::logger);
    // The ends are compared by value, so a new point equal to the first closes the profile as well
    // as the same object would. An empty profile doesn't get this far, because fetching its first
    // point raises.
    if (!rt::is_true(rt::steal(PyObject_RichCompare(first.ptr(), last.ptr(), Py_EQ)))) {
        rt::call_method(
            logger, sn::warning,
            rt::string("An Extrusion is made with non-matching start and end-point. This is not supported."));
    } else if (!rt::is_true(rt::call(f.global(circumference_is_clockwise), profile))) {
        rt::call_method(
            logger, sn::warning,
            rt::string(
                "An Extrusion is made with a counter-clockwise circumference. This is not supported."));
    }
    // Each extrusion gets an identifier of its own, kept as a UUID object; the uuid property turns
    // it into text on reading.
    rt::setattr(self, sn::uuid_field, rt::call(rt::getattr(f.global(names::uuid), uuid1)));
    rt::setattr(self, profile_field, profile);
    rt::setattr(self, sn::line, f["line"]);
    rt::setattr(self, profile_rotation_field, f["profile_rotation"]);
    // Stored through the field and not through the material property, whose setter would go
    // through children that don't exist yet.
    rt::setattr(self, sn::material_field, material_or_default(f, f["material"]));
    // The method returns a tuple of three parts and the base constructor is given a list. Being
    // called by name, it can be replaced by a subclass, which must then return parts that a Group
    // can hold.
    Object elements = rt::steal(PySequence_List(rt::call_method(self, create_visualisation_elements).ptr()));
    rt::call_with_keywords(super_init(f, self), {elements}, {{&names::identifier_keyword, f["identifier"]}});
    // Set after the base constructor has run, so the placement along the line is the value that
    // remains on the object.
    rt::setattr(self, names::transformation, rt::call_method(self, generate_transformation_matrix));
    return rt::none();
}

constexpr rt::Signature self_signature{self_parameter()};
using Self = Arguments<self_signature>;

// Serves as the children property of both Extrusion and ArcExtrusion and ends by raising, hence no
// return value. The code here reaches the parts through sn::children instead.
Object hidden_children(const Self& f) { raise_hidden_children(f.self()); }
Object extrusion_profile(const Self& f) { return rt::getattr(f.self(), profile_field); }
Object extrusion_material(const Self& f) { return rt::getattr(f.self(), sn::material_field); }

constexpr rt::Signature extrusion_set_material_signature{self_parameter(),
                                                         positional("material", "Material")};
// The parts received their material when they were built, so storing the new one on the extrusion
// alone would leave the caps and sides with the old. It is stored and then set on each child.
Object extrusion_set_material(const Arguments<extrusion_set_material_signature>& f) {
    Handle self = f.self(), material = f["material"];
    rt::setattr(self, sn::material_field, material);
    rt::for_each(rt::getattr(self, sn::children),
                 [&](Handle child) { rt::setattr(child, names::material, material); });
    return rt::none();
}

// Also answers the geometries property, so both names give the same line.
Object extrusion_line(const Self& f) { return rt::getattr(f.self(), sn::line); }
Object extrusion_length(const Self& f) { return rt::getattr(rt::getattr(f.self(), sn::line), sn::length); }
Object extrusion_uuid(const Self& f) {
    return rt::steal(PyObject_Str(rt::getattr(f.self(), sn::uuid_field).ptr()));
}
Object extrusion_transformation(const Self& f) { return rt::getattr(f.self(), names::transformation); }

// start + Ry(alpha) Rx(-beta) Rz(profile rotation) q: local +z along the
// line, local x level with the ground when there is no profile rotation.
Object extrusion_generate_transformation_matrix(const Self& f) {
    // Reads the line and the rotation from self and returns the matrix without storing it; the
    // constructor does that. Calling the method again therefore has no effect on the object by
    // itself.
    Handle self = f.self();
    Object np = f.global(names::np);
    Object line = rt::getattr(self, line_property);
    // The points are turned into tuples and then arrays, so that the subtraction below works
    // coordinate by coordinate.
    auto coordinates = [&](const Name& end) {
        return rt::call(rt::getattr(np, names::array),
                        rt::steal(PySequence_Tuple(rt::getattr(line, end).ptr())));
    };
    // This vector isn't normalised, and needn't be: both angles depend on the ratios of its
    // components and not on its length.
    Object target = rt::binary(PyNumber_Subtract, coordinates(sn::end_point), coordinates(sn::start_point));
    auto [target_x, target_y, target_z] = rt::unpack<3>(target);
    // The heading runs from +z towards +x, so x is the first argument. A target of (1, 0, 1) gives
    // 45 degrees.
    Number alpha = math_call(f, sn::atan2, Number(target_x), Number(target_z));
    Number two = Number::integer(2);
    // For a vertical line this is 0 and so is the heading, leaving an elevation of plus or minus a
    // quarter turn. A line straight up then keeps local x on global x and puts local y on global
    // -z.
    Number length_xz = math_call(f, names::sqrt, power(target_x, two) + power(target_z, two));
    Number beta = math_call(f, sn::atan2, Number(target_y), length_xz);
    Object rotation_matrix = f.global(sn::rotation_matrix);
    Object rot0 = rt::call(rotation_matrix, alpha.object(), rt::tuple_of(0, 1, 0));
    Object rot1 = rt::call(rotation_matrix, (-beta).object(), rt::tuple_of(1, 0, 0));
    // The caller's value is in degrees and rotation_matrix works in radians, so leaving out the
    // conversion would turn 90 into 90 radians.
    Number degrees = rt::getattr(self, profile_rotation_field);
    Object rot2 =
        rt::call(rotation_matrix, math_call(f, sn::radians, degrees).object(), rt::tuple_of(0, 0, 1));
    // The factors act from right to left: the profile is spun in its own plane, tilted, then
    // turned to the heading. Spinning it after the tilt would turn the body about global z instead
    // of about its own axis. A line along +z without profile rotation gives no turn at all.
    Object transformation = rt::binary(PyNumber_MatrixMultiply, rot0, rot1);
    transformation = rt::binary(PyNumber_MatrixMultiply, transformation, rot2);
    Object column = tuple_of(
        {rt::steal(PySlice_New(rt::integer(0).ptr(), rt::integer(3).ptr(), nullptr)), rt::integer(3)});
    // The start point is used here, not the midpoint, because the local body runs from z = 0 up to
    // the length. Local (0, 0, 0) therefore lands on the start of the line and local (0, 0,
    // length) on its end.
    rt::set_item(transformation, column,
                 rt::steal(PySequence_Tuple(rt::getattr(line, sn::start_point).ptr())));
    return transformation;
}

// Polygon(points, surface_orientation=True, material=material)
Object cap(const Frame& f, Handle points, Handle material) {
    // The flag is the same for both caps, so the way each one faces is settled by the order of the
    // points handed in.
    return rt::call_with_keywords(f.global(sn::Polygon), {points},
                                  {{&surface_orientation, rt::boolean(true)}, {&names::material, material}});
}

// The caps hold the distinct profile points (the closing one dropped), the
// bottom one reversed; the sides join each profile edge to the same edge
// raised by the line's length, two triangles per edge, facing outwards for
// a clockwise profile.
Object extrusion_create_visualisation_elements(const Self& f) {
    // Works purely in the local frame: of the line only the length is used, never its position or
    // direction, which belong to the matrix.
    Handle self = f.self();
    Object profile = rt::getattr(self, profile_field);
    Object material = rt::getattr(self, sn::material_field);
    Object line = rt::getattr(self, sn::line);
    // This is the slice [:-1]. A rectangle given as five points, the fifth equal to the first,
    // leaves four corners, so the polygon doesn't hold the same corner twice.
    Object all_but_last = rt::steal(PySlice_New(nullptr, rt::integer(-1).ptr(), nullptr));
    Object points = rt::get_item(profile, all_but_last);
    Object reversed = rt::steal(PySlice_New(nullptr, nullptr, rt::integer(-1).ptr()));
    // Reversing the order turns the normal round, so that the bottom and top caps face opposite
    // ways.
    Object start_polygon = cap(f, rt::get_item(points, reversed), material);
    Object end_polygon = cap(f, points, material);
    Object lift = tuple_of({rt::integer(0), rt::integer(0), rt::getattr(line, sn::length)});
    // Both caps start out in z = 0, and this moves the top one in place by (0, 0, length). It must
    // come to the same height as the raised points below, or a gap would open between cap and
    // sides.
    rt::call_method(end_polygon, sn::translate, lift);
    List side_triangles;
    Object point = f.global(names::Point), triangle = f.global(sn::Triangle);
    // Makes new points rather than moving the given ones, because the profile belongs to the
    // caller and ArcExtrusion uses one profile for all its segments. The length is added to the
    // point's own z.
    auto raised = [&](Handle p) {
        Number z = Number(rt::getattr(p, names::z)) + Number(rt::getattr(line, sn::length));
        return rt::call(point, rt::getattr(p, names::x), rt::getattr(p, names::y), z.object());
    };
    // The closed profile is walked here and not the shortened list: the repeated point supplies
    // the last edge. A rectangle has four edges and so gets eight triangles.
    rt::for_each(rt::call(f.global(sn::current_next), profile), [&](Handle pair) {
        auto [p0, p1] = rt::unpack<2>(pair);
        Object p2 = raised(p1);
        Object p3 = raised(p0);
        // The corner order sets the normal. For the edge from (-1, 1) to (1, 1) with length 2, p2
        // is (1, 1, 2) and p3 is (-1, 1, 2); the normals of both triangles point to +y, away from
        // the body. Swapping two corners would turn a face inwards.
        side_triangles.append(rt::call(triangle, p1, p0, p2));
        side_triangles.append(rt::call(triangle, p2, p0, p3));
    });
    Object sides = rt::call_with_keywords(f.global(sn::TriangleAssembly), {side_triangles},
                                          {{&names::material, material}});
    // The order is bottom cap, sides, top cap, which becomes the order of the children.
    return tuple_of({start_polygon, sides, end_polygon});
}

// Shared by both classes: the children are the caps and sides for an Extrusion, and whole
// extrusions for an ArcExtrusion.
Object parts_to_trimesh(const Self& f) { return parts_scene(f, rt::getattr(f.self(), sn::children)); }

// --- ArcExtrusion ----------------------------------------------------------------

constexpr rt::Signature arc_extrusion_init_signature{
    self_parameter(),
    positional("profile", "List[Point]"),
    positional("arc", "Arc"),
    positional("profile_rotation", "float", defaults::integer(0)),
    positional("n_segments", "int", defaults::integer(50)),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none())};
// Profile, arc and rotation are stored before the segments are made, because _construct_segments
// reads them from self. The count and the material are passed as arguments instead and aren't
// stored here.
Object arc_extrusion_init(const Arguments<arc_extrusion_init_signature>& f) {
    Handle self = f.self();
    rt::setattr(self, profile_field, f["profile"]);
    rt::setattr(self, arc_field, f["arc"]);
    rt::setattr(self, profile_rotation_field, f["profile_rotation"]);
    Object segments = rt::call_method(self, construct_segments, f["n_segments"], f["material"]);
    rt::call_with_keywords(super_init(f, self), {segments}, {{&names::identifier_keyword, f["identifier"]}});
    return rt::none();
}

constexpr rt::Signature arc_extrusion_construct_segments_signature{
    self_parameter(), positional("n_segments", "int"), positional("material", "Material", defaults::none())};
Object arc_extrusion_construct_segments(const Arguments<arc_extrusion_construct_segments_signature>& f) {
    Handle self = f.self();
    Number n_segments = f["n_segments"];
    // A chain of n chords needs n + 1 points, so the default of 50 segments asks the arc for 51.
    Object arc_points = rt::call_method(rt::getattr(self, arc_field), sn::discretize,
                                        (n_segments + Number::integer(1)).object());
    // PyNumber_Index takes integers and integer-like objects and refuses a float. A number too
    // large for Py_ssize_t raises OverflowError instead of being clipped.
    Object count_object = rt::steal(PyNumber_Index(n_segments.ptr()));
    Py_ssize_t count = PyNumber_AsSsize_t(count_object.ptr(), PyExc_OverflowError);
    // -1 is both the error value and a possible count, so only a pending Python error tells the
    // two apart. A count of 0 or less leaves the loop below unentered.
    if (count == -1 && PyErr_Occurred()) rt::throw_current();
    List segments;
    rt::SignalCheck signals;  // the segments are as many as the caller asks
    for (Py_ssize_t i = 0; i < count; ++i) {
        // Called once per round so that a long build can still react to a signal such as a
        // keyboard interrupt.
        signals.step();
        // Point i + 1 ends this chord and starts the next, so the chain of axes has no gaps. The
        // last round, i = count - 1, uses the last of the n + 1 points.
        Object line =
            rt::call(f.global(sn::Line), rt::get_item(arc_points, i), rt::get_item(arc_points, i + 1));
        // Each segment is a complete Extrusion with its own caps, material and matrix. The profile
        // checks run for each one too, so an open profile logs its warning once per segment.
        segments.append(
            rt::call_with_keywords(f.global(sn::Extrusion), {rt::getattr(self, profile_field), line},
                                   {{&sn::profile_rotation, rt::getattr(self, profile_rotation_field)},
                                    {&names::material, f["material"]}}));
    }
    return segments;
}

// --- RectangularExtrusion and SquareBeam ------------------------------------------------

constexpr rt::Signature rectangular_extrusion_init_signature{
    self_parameter(),
    positional("width", "float"),
    positional("height", "float"),
    positional("line", "Line"),
    positional("profile_rotation", "float", defaults::integer(0)),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none())};
// Width runs along local x and height along local y. Both are kept as fields, since the base class
// knows only the list of corners and can't give them back.
Object rectangular_extrusion_init(const Arguments<rectangular_extrusion_init_signature>& f) {
    Handle self = f.self();
    rt::setattr(self, width_field, f["width"]);
    rt::setattr(self, height_field, f["height"]);
    Number w = f["width"], h = f["height"], two = Number::integer(2);
    Object point = f.global(names::Point);
    // clockwise from the top-left corner, closed by a new equal point
    auto corner = [&](const Number& x, const Number& y) { return rt::call(point, x.object(), y.object()); };
    // Width 2 and height 1 give (-1, 0.5), (1, 0.5), (1, -0.5), (-1, -0.5) and (-1, 0.5) again.
    // The profile is centred, so the line runs through the middle of the body, and it meets both
    // checks in the Extrusion constructor. Another corner order would turn the side faces inwards.
    List points;
    points.append(corner(-w / two, h / two));
    points.append(corner(w / two, h / two));
    points.append(corner(w / two, -h / two));
    points.append(corner(-w / two, -h / two));
    points.append(corner(-w / two, h / two));
    // Extrusion's constructor does the rest: it builds the parts from these corners and places
    // them along the line.
    rt::call_with_keywords(
        super_init(f, self), {points, f["line"], f["profile_rotation"]},
        {{&names::material, f["material"]}, {&names::identifier_keyword, f["identifier"]}});
    return rt::none();
}

Object rectangular_extrusion_width(const Self& f) { return rt::getattr(f.self(), width_field); }
Object rectangular_extrusion_height(const Self& f) { return rt::getattr(f.self(), height_field); }
// Uses the stored sizes and not the corner list, so the result doesn't depend on the profile.
Object rectangular_extrusion_cross_sectional_area(const Self& f) {
    return (Number(rt::getattr(f.self(), width_field)) * Number(rt::getattr(f.self(), height_field)))
        .object();
}
Object rectangular_extrusion_inner_volume(const Self& f) {
    // Both factors come from the properties, so a subclass that changes the area changes the
    // volume with it. Width 2, height 0.5 and a line of length 10 give an area of 1 and a volume
    // of 10.
    Number area = rt::getattr(f.self(), cross_sectional_area);
    return (area * Number(rt::getattr(rt::getattr(f.self(), line_property), sn::length))).object();
}

constexpr rt::Signature square_beam_init_signature{self_parameter(),
                                                   positional("length_x", "float"),
                                                   positional("length_y", "float"),
                                                   positional("length_z", "float"),
                                                   keyword_only("material", "Material", defaults::none()),
                                                   keyword_only("identifier", "str", defaults::none())};
// Turns three side lengths into a rectangle and a line, and leaves the building to
// RectangularExtrusion.
Object square_beam_init(const Arguments<square_beam_init_signature>& f) {
    Handle self = f.self();
    Number half_z = Number(f["length_z"]) / Number::integer(2);
    Object point = f.global(names::Point), zero = rt::integer(0);
    // The line is centred on the origin along z: a length_z of 3 runs from -1.5 to 1.5. As it
    // points along +z, both angles of the matrix are 0, so the sides stay parallel to the global
    // axes and the matrix only shifts the body down by 1.5.
    Object line =
        rt::call(f.global(sn::Line),
                 rt::call(point, zero, zero, (-Number(f["length_z"]) / Number::integer(2)).object()),
                 rt::call(point, zero, zero, half_z.object()));
    // length_x becomes the width and length_y the height, matching local x and y. No profile
    // rotation is passed, so it stays 0 and the sides keep their axes.
    rt::call_with_keywords(
        super_init(f, self), {f["length_x"], f["length_y"], line},
        {{&names::material, f["material"]}, {&names::identifier_keyword, f["identifier"]}});
    return rt::none();
}

}  // namespace

// The material getter has to stand before its setter, because the setter decorator extends a
// property that already exists under that name. The children entry replaces what Group offers
// under that name.
extern const rt::ClassDefinition extrusion_class = {
    .name = "Extrusion",
    .bases = {"Group"},
    .members =
        {
            rt::method<extrusion_init>({.name = "__init__", .doc = R"(
        Creates an object extruded along a line from a profile.

        :param profile: Closed profile (its start point repeated at the end) in the plane z = 0, listed
            clockwise, in the local coordinate system at the line's start point.
        :param line: Line along which the profile is extruded.
        :param profile_rotation: Rotation of the profile about the local z-axis, in degrees.
        :param material: Optional material.
        :param identifier: Object identifier.
        )"}),
            rt::method<hidden_children>(
                {.name = "children", .return_annotation = "None", .doc = ":meta private:"},
                {decorators::property()}),
            rt::property<extrusion_profile>({.name = "profile", .return_annotation = "List[Point]"}),
            rt::property<extrusion_material>({.name = "material", .return_annotation = "Material"}),
            rt::method<extrusion_set_material>({.name = "material", .return_annotation = "None"},
                                               {decorators::setter("material")}),
            rt::property<extrusion_line>({.name = "line", .return_annotation = "Line"}),
            rt::property<extrusion_length>({.name = "length", .return_annotation = "float"}),
            rt::property<extrusion_uuid>(
                {.name = "uuid", .return_annotation = "str", .doc = ":meta private:"}),
            rt::property<extrusion_line>(
                {.name = "geometries", .return_annotation = "Line", .doc = ":meta private:"}),
            rt::property<extrusion_transformation>(
                {.name = "transformation", .return_annotation = "np.ndarray", .doc = ":meta private:"}),
            rt::method<extrusion_generate_transformation_matrix>(
                {.name = "_generate_transformation_matrix", .return_annotation = "np.ndarray"}),
            rt::method<extrusion_create_visualisation_elements>(
                {.name = "_create_visualisation_elements",
                 .return_annotation = "Tuple['Polygon', 'TriangleAssembly', 'Polygon']"}),
            rt::method<parts_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

// The class sets no matrix of its own: the segments are placed by theirs, so their chain already
// follows the arc.
extern const rt::ClassDefinition arc_extrusion_class = {
    .name = "ArcExtrusion",
    .bases = {"Group"},
    .members =
        {
            rt::method<arc_extrusion_init>({.name = "__init__", .doc = R"(
        Creates a discretised extrusion of a profile along an arc. The profile is given in a local system
        whose z-axis runs along the arc from its start to its end, whose x-axis is the global z-axis and
        whose y-axis follows from the right-hand rule.

        :param profile: Coordinates of the profile.
        :param arc: Arc that gives the direction of the extrusion.
        :param profile_rotation: Rotation of the profile about its local z-axis, in degrees.
        :param n_segments: Number of discrete segments of the arc.
        :param material: Optional material.
        :param identifier: Object identifier.
        )"}),
            rt::method<hidden_children>(
                {.name = "children", .return_annotation = "None", .doc = ":meta private:"},
                {decorators::property()}),
            rt::method<arc_extrusion_construct_segments>(
                {.name = "_construct_segments",
                 .return_annotation = "list",
                 .doc = "Returns a list of n extrusions along the arc."}),
            rt::method<parts_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

// Adds the sizes and what follows from them; parts, matrix, material and export are inherited from
// Extrusion and work on the corners made in the constructor.
extern const rt::ClassDefinition rectangular_extrusion_class = {
    .name = "RectangularExtrusion",
    .bases = {"Extrusion"},
    .members =
        {
            rt::method<rectangular_extrusion_init>({.name = "__init__"}),
            rt::property<rectangular_extrusion_width>(
                {.name = "width", .return_annotation = "float", .doc = "Width of the extrusion."}),
            rt::property<rectangular_extrusion_height>(
                {.name = "height", .return_annotation = "float", .doc = "Height of the extrusion."}),
            rt::property<rectangular_extrusion_cross_sectional_area>(
                {.name = "cross_sectional_area",
                 .return_annotation = "float",
                 .doc = "Returns the area of the cross-section (width x height)."}),
            rt::property<rectangular_extrusion_inner_volume>(
                {.name = "inner_volume",
                 .return_annotation = "float",
                 .doc = "Returns the inner volume of the extruded object."}),
        },
};

// Only the constructor is new. A beam is built through the chain RectangularExtrusion, Extrusion,
// Group, so width, height and inner_volume are available on it as well.
extern const rt::ClassDefinition square_beam_class = {
    .name = "SquareBeam",
    .bases = {"RectangularExtrusion"},
    .doc = R"(
    High level object to create a rectangular beam object around the origin. The centroid of the beam is
    located at the origin (0, 0, 0).
    )",
    .members =
        {
            rt::method<square_beam_init>({.name = "__init__", .doc = R"(
        :param length_x: Width of the beam in the x direction.
        :param length_y: Length of the beam in the y direction.
        :param length_z: Height of the beam in the z direction.
        :param material: Optional material.
        :param identifier: Object identifier.
        )"}),
        },
};

}  // namespace quarnel::geometry::solids
