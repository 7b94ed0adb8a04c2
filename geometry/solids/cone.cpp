// Cone: a base disc and a lateral surface, made as two revolved lines at
// every export from the current diameter, height, origin, orientation and
// material; the cone keeps no parts of its own.
#include "geometry/solids/solids.hpp"

namespace quarnel::geometry::solids {

namespace {

namespace sn = solid_names;
// origin and orientation are keywords that from_line passes to the constructor, so they must match
// the parameter names in the constructor's signature.
const Name diameter_field{"_diameter"}, height_field{"_height"}, origin_field{"_origin"};
const Name orientation_field{"_orientation"}, create_cone{"_create_cone"}, arccos{"arccos"}, clip{"clip"};
const Name origin_keyword{"origin"}, orientation_keyword{"orientation"};

// Origin and orientation default to None rather than to a ready-made object, so a cone that omits
// them gets a new point and vector of its own.
constexpr rt::Signature cone_init_signature{self_parameter(),
                                            positional("diameter", "float"),
                                            positional("height", "float"),
                                            keyword_only("origin", "Point", defaults::none()),
                                            keyword_only("orientation", "Vector", defaults::none()),
                                            keyword_only("material", "Material", defaults::none()),
                                            keyword_only("identifier", "str", defaults::none())};
// Both sizes are checked before either is stored. The fields set here are all that the export
// needs; no surface is built yet.
Object cone_init(const Arguments<cone_init_signature>& f) {
    Handle self = f.self();
    init_transformable(f, self, f["identifier"]);
    Number zero = Number::integer(0);
    // The comparison includes 0, since a cone without width or height has no surface to revolve.
    if (Number(f["diameter"]) <= zero) rt::raise(PyExc_ValueError, "Cone diameter should be larger than 0");
    if (Number(f["height"]) <= zero) rt::raise(PyExc_ValueError, "Cone height should be larger than 0");
    rt::setattr(self, diameter_field, f["diameter"]);
    rt::setattr(self, height_field, f["height"]);
    Handle origin = f["origin"], orientation = f["orientation"];
    // A truth test picks the default, so None and any other value that counts as false lead to (0,
    // 0, 0). The borrow turns the argument's handle into an owned object, giving both branches the
    // same type.
    rt::setattr(self, origin_field,
                rt::is_true(origin)
                    ? rt::borrow(origin)
                    : rt::call(f.global(names::Point), rt::integer(0), rt::integer(0), rt::integer(0)));
    // The vector is stored as given, at whatever length; it is normalised at export, so (0, 0, 5)
    // and (0, 0, 1) give the same cone.
    rt::setattr(self, orientation_field,
                rt::is_true(orientation)
                    ? rt::borrow(orientation)
                    : rt::call(f.global(names::Vector), rt::integer(0), rt::integer(0), rt::integer(1)));
    rt::setattr(self, names::material, material_or_default(f, f["material"]));
    return rt::none();
}

constexpr rt::Signature cone_from_line_signature{cls_parameter(), positional("diameter", "float"),
                                                 positional("line", "Line"),
                                                 keyword_only("material", "Material", defaults::none()),
                                                 keyword_only("identifier", "str", defaults::none())};
// Works as a classmethod: f.self() is the class here, so calling it on a subclass builds that
// subclass. The size checks aren't repeated, because the constructor applies them to the diameter
// and to the line's length.
Object cone_from_line(const Arguments<cone_from_line_signature>& f) {
    Handle line = f["line"];
    Object height = rt::getattr(line, sn::length);
    Object origin = rt::getattr(line, sn::start_point);
    Object orientation = rt::call_method(line, sn::direction);
    // Material and identifier are passed on even when they are None, which leaves the choice of
    // defaults to the constructor.
    return rt::call_with_keywords(f.self(), {f["diameter"], height},
                                  {{&origin_keyword, origin},
                                   {&orientation_keyword, orientation},
                                   {&names::material, f["material"]},
                                   {&names::identifier_keyword, f["identifier"]}});
}

constexpr rt::Signature self_signature{self_parameter()};
using Self = Arguments<self_signature>;

// Line(start, end).revolve(material=material)
Object revolved_line(const Frame& f, Handle start, Handle end, Handle material) {
    // The revolved surface takes its shape from the segment alone: one lying across the axis
    // sweeps a disc, a slanting one sweeps a cone's side.
    Object line = rt::call(f.global(sn::Line), start, end);
    return rt::call_with_keywords(rt::getattr(line, sn::revolve), {}, {{&names::material, material}});
}

// The cone drawn with its axis along local +y and its base centre at the
// origin, then both surfaces turned from +y onto the orientation and moved
// to the origin.
Object cone_create_cone(const Self& f) {
    Handle self = f.self();
    Object point = f.global(names::Point), vector = f.global(names::Vector);
    Number radius = Number(rt::getattr(self, diameter_field)) / Number::integer(2);
    Object zero = rt::integer(0);
    Object material = rt::getattr(self, names::material);
    // The segment from the axis out to the radius sweeps the base disc. With diameter 4 it runs
    // from (0, 0) to (2, 0).
    Object base =
        revolved_line(f, rt::call(point, zero, zero), rt::call(point, radius.object(), zero), material);
    Object height = rt::getattr(self, height_field);
    // The slant runs from the rim to the tip and starts where the base segment ends, so the two
    // surfaces meet. With diameter 4 and height 3 it goes from (2, 0) to (0, 3).
    Object side = revolved_line(f, rt::call(point, radius.object(), zero), rt::call(point, zero, height),
                                rt::getattr(self, names::material));
    Object local_axis = rt::call(vector, zero, rt::integer(1), zero);
    // Both vectors must have unit length for their dot product to be the cosine of the angle
    // between them.
    Object unit_orientation = rt::call_method(rt::getattr(self, orientation_field), sn::normalize);
    // The cross product is perpendicular to both directions and its sense fits the angle below.
    // For the default orientation, (0, 1, 0) x (0, 0, 1) is (1, 0, 0), and a quarter turn about it
    // takes +y to +z.
    Object rotation_axis = rt::call_method(local_axis, sn::cross, unit_orientation);
    Object null_vector = rt::call(vector, zero, zero, zero);
    // When the orientation is parallel or opposite to +y the cross product vanishes and gives no
    // axis. The x axis then serves both cases: the angle is 0 for (0, 1, 0), and half a turn for
    // (0, -1, 0), which flips the tip downwards.
    if (rt::is_true(rt::steal(PyObject_RichCompare(rotation_axis.ptr(), null_vector.ptr(), Py_EQ)))) {
        rotation_axis = rt::call(vector, rt::integer(1), zero, zero);
    }
    Object np = f.global(names::np);
    Object cosine = rt::call_method(local_axis, sn::dot, unit_orientation);
    // Rounding can push the dot product of two unit vectors just past 1 or -1, where arccos
    // returns NaN. Clipping keeps the angle a real number.
    Object clipped = rt::call(rt::getattr(np, clip), cosine, rt::floating(-1.0), rt::floating(1.0));
    Object angle = rt::call(rt::getattr(np, arccos), clipped);
    // The results of rotate and translate are dropped, so the parts are changed in place. The turn
    // has to come before the move: the base centre still lies at the origin, and a part moved
    // first would swing away from its place.
    rt::call_method(base, sn::rotate, angle, rotation_axis);
    rt::call_method(side, sn::rotate, angle, rotation_axis);
    Object origin = rt::call(point, zero, zero, zero);
    Object translation_vector = rt::call_method(origin, sn::vector_to, rt::getattr(self, origin_field));
    rt::call_method(base, sn::translate, translation_vector);
    rt::call_method(side, sn::translate, translation_vector);
    // Base and side get the same angle, axis and translation, which keeps the rim closed. The list
    // holds the base first.
    List parts;
    parts.append(base);
    parts.append(side);
    return parts;
}

// The parts come from the Python method, so a subclass that replaces _create_cone also changes
// what is exported.
Object cone_to_trimesh(const Self& f) { return parts_scene(f, rt::call_method(f.self(), create_cone)); }

}  // namespace

// from_line is wrapped as a classmethod, which is what puts the class in the place of self for its
// function. The parameter docs sit on the class, since the constructor carries none.
extern const rt::ClassDefinition cone_class = {
    .name = "Cone",
    .bases = {"TransformableObject"},
    .doc = R"(
    Creates a cone object.

    :param diameter: Base diameter of the cone.
    :param height: Height of the cone, from the base to the tip.
    :param origin: Centre of the base (default: the origin).
    :param orientation: Direction from the base centre to the tip (default: the z-axis).
    :param material: Optional material.
    :param identifier: Object identifier.
    )",
    .members =
        {
            rt::method<cone_init>({.name = "__init__"}),
            rt::method<cone_from_line>({.name = "from_line", .return_annotation = "'Cone'", .doc = R"(
        Creates a cone along a line: the line's start point is the base centre, its end point the tip.

        :param diameter: Base diameter of the cone.
        :param line: Line from the base centre to the tip.
        :param material: Optional material.
        :param identifier: Object identifier.
        )"},
                                       {decorators::classmethod()}),
            rt::method<cone_create_cone>({.name = "_create_cone", .return_annotation = "List[LineRevolve]"}),
            rt::method<cone_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

}  // namespace quarnel::geometry::solids
