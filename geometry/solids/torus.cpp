// Torus: a group of two revolved arcs, the three-quarter and the quarter of
// its circular cross-section, swept about the local y-axis. Its children
// are hidden; a new material is passed on to both halves.
#include "geometry/solids/solids.hpp"

namespace quarnel::geometry::solids {

namespace {

namespace sn = solid_names;
const Name radius_cross_section{"_radius_cross_section"}, radius_rotation_axis{"_radius_rotation_axis"};
const Name construct_torus{"_construct_torus"};

// 2 * math.pi, one float made when the class body runs.
Object full_turn(rt::DefinitionContext& context) {
    // This default is computed once and shared by later calls, so rebinding math.pi afterwards
    // does not alter it, whereas inner_volume reads math.pi afresh each time it runs.
    Object pi = rt::getattr(context.lookup("math"), names::pi);
    return rt::binary(PyNumber_Multiply, rt::integer(2), pi);
}

constexpr rt::Signature torus_init_signature{
    self_parameter(),
    positional("radius_cross_section", "float"),
    positional("radius_rotation_axis", "float"),
    positional("rotation_angle", "float", defaults::expression(full_turn)),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none())};
// The order matters: _construct_torus reads both radii, the angle and the material from self, so
// all four are stored before it is called. The base constructor comes last because it takes the
// finished parts.
Object torus_init(const Arguments<torus_init_signature>& f) {
    Handle self = f.self();
    rt::setattr(self, radius_cross_section, f["radius_cross_section"]);
    rt::setattr(self, radius_rotation_axis, f["radius_rotation_axis"]);
    rt::setattr(self, sn::rotation_angle_field, f["rotation_angle"]);
    // The field is written directly and not through the material property, whose setter loops over
    // _children; the parts have not been built at this point.
    rt::setattr(self, sn::material_field, material_or_default(f, f["material"]));
    // The method is looked up on the object by name, so an override in a subclass supplies the
    // parts instead.
    Object objects = rt::call_method(self, construct_torus);
    rt::call_with_keywords(super_init(f, self), {objects}, {{&names::identifier_keyword, f["identifier"]}});
    return rt::none();
}

constexpr rt::Signature self_signature{self_parameter()};
using Self = Arguments<self_signature>;

// Arc(centre, start, end, short_arc=...).revolve(rotation_angle=..., material=...)
Object revolved_arc(const Self& f, Handle centre, Handle start, Handle end, bool short_arc) {
    Handle self = f.self();
    Object arc = rt::call_with_keywords(f.global(sn::Arc), {centre, start, end},
                                        {{&sn::short_arc, rt::boolean(short_arc)}});
    // Both halves get the same angle and the same material object, read from self at the time of
    // the call, so they sweep equally and look alike.
    return rt::call_with_keywords(rt::getattr(arc, sn::revolve), {},
                                  {{&sn::rotation_angle, rt::getattr(self, sn::rotation_angle_field)},
                                   {&names::material, rt::getattr(self, sn::material_field)}});
}

// The cross-section about (R, 0): the long arc from its bottom point (R, -r)
// to its outer point (R + r, 0), and the short arc back.
Object torus_construct_torus(const Self& f) {
    // With r = 1 and R = 3 the centre is (3, 0), the bottom point (3, -1) and the outer point (4,
    // 0), all in the plane of the cross-section before it is swept.
    Handle self = f.self();
    Number r = rt::getattr(self, radius_cross_section);
    Object R = rt::getattr(self, radius_rotation_axis);
    Object point = f.global(names::Point);
    Object centre = rt::call(point, R, rt::integer(0));
    // The x coordinate is read back from the Point, so both end points are derived from the value
    // the centre really holds and not from the raw argument.
    Number centre_x = rt::getattr(centre, names::x);
    Object bottom = rt::call(point, centre_x.object(), (-r).object());
    Object outer = rt::call(point, (centre_x + r).object(), rt::integer(0));
    List parts;
    // The two points are a quarter turn apart, so short_arc=False selects the 270 degrees through
    // the inner side and the top. The second call swaps the ends and takes the remaining 90
    // degrees, which closes the circle.
    parts.append(revolved_arc(f, centre, bottom, outer, false));
    parts.append(revolved_arc(f, centre, outer, bottom, true));
    return parts;
}

// Reading the property always raises, so the methods here that need the parts go to _children
// directly.
Object torus_children(const Self& f) { raise_hidden_children(f.self()); }

// (pi r)^2 * 2 R, scaled by the swept fraction of a full turn.
Object torus_inner_volume(const Self& f) {
    Handle self = f.self();
    Number r = rt::getattr(self, radius_cross_section), R = rt::getattr(self, radius_rotation_axis);
    // This is the cross-section area pi r^2 times the path 2 pi R of its centre. With r = 1 and R
    // = 3 it gives 6 pi^2, about 59.2.
    Number full_volume = power(math_pi(f) * r, Number::integer(2)) * Number::integer(2) * R;
    Number angle = rt::getattr(self, sn::rotation_angle_field);
    // The division comes first and yields the fraction of a turn: an angle of pi gives 0.5, and so
    // about 29.6 in the example above.
    return (angle / (Number::integer(2) * math_pi(f)) * full_volume).object();
}

Object torus_material(const Self& f) { return rt::getattr(f.self(), sn::material_field); }

constexpr rt::Signature torus_set_material_signature{self_parameter(), positional("value", "Material")};
// The value is stored as given, without the constructor's fallback to a default material.
Object torus_set_material(const Arguments<torus_set_material_signature>& f) {
    Handle self = f.self(), value = f["value"];
    rt::setattr(self, sn::material_field, value);
    // Each half holds its own reference to the material from when it was revolved, so changing the
    // torus's field alone would leave the halves as they were. Assigning through their material
    // attribute lets them handle the change themselves.
    rt::for_each(rt::getattr(self, sn::children),
                 [&](Handle child) { rt::setattr(child, names::material, value); });
    return rt::none();
}

// Each half is placed in the scene by its own _transformation; that of the torus as a whole is not
// applied here.
Object torus_to_trimesh(const Self& f) { return parts_scene(f, rt::getattr(f.self(), sn::children)); }

}  // namespace

// The material getter has to stay ahead of its setter in the list, because a Python setter
// decorator extends a property that already exists in the class body.
extern const rt::ClassDefinition torus_class = {
    .name = "Torus",
    .bases = {"Group"},
    .members =
        {
            rt::method<torus_init>({.name = "__init__", .doc = R"(
        Creates a torus, or a section of one when the rotation angle is less than a full turn.

        :param radius_cross_section: Radius of the circular cross-section.
        :param radius_rotation_axis: Distance from the central axis to the centre of the cross-section.
        :param rotation_angle: Swept angle in radians (default: a full turn).
        :param material: Optional material.
        :param identifier: Object identifier.
        )"}),
            rt::method<torus_construct_torus>(
                {.name = "_construct_torus", .return_annotation = "List[ArcRevolve]"}),
            rt::method<torus_children>(
                {.name = "children", .return_annotation = "None", .doc = ":meta private:"},
                {decorators::property()}),
            rt::property<torus_inner_volume>({.name = "inner_volume", .return_annotation = "float"}),
            rt::property<torus_material>({.name = "material", .return_annotation = "Material"}),
            rt::method<torus_set_material>({.name = "material", .return_annotation = "None"},
                                           {decorators::setter("material")}),
            rt::method<torus_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

}  // namespace quarnel::geometry::solids
