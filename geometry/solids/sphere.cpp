// Sphere: a UV sphere of a radius about a centre. The mesh is built about
// the local origin; the constructor places it by translating the object.
#include "geometry/solids/solids.hpp"

namespace quarnel::geometry::solids {

namespace {

namespace sn = solid_names;
// The radius and segment names are both the attributes the constructor sets and the ones the other
// methods read. Nothing derived from them is cached, so assigning a new radius later changes the
// measures and the next mesh.
const Name radius{"radius"}, width_segments{"width_segments"}, height_segments{"height_segments"};
const Name uv_sphere{"uv_sphere"};

// Only the identifier must be given by keyword; the material may also be passed as the fifth
// positional argument after self.
constexpr rt::Signature sphere_init_signature{self_parameter(),
                                              positional("centre_point", "Point"),
                                              positional("radius", "float"),
                                              positional("width_segments", "float", defaults::integer(30)),
                                              positional("height_segments", "float", defaults::integer(30)),
                                              positional("material", "Material", defaults::none()),
                                              keyword_only("identifier", "str", defaults::none())};
// Base initialisation runs first, then the plain attributes, and the move comes last, since
// translate is called on the object itself and not on a mesh.
Object sphere_init(const Arguments<sphere_init_signature>& f) {
    Handle self = f.self();
    init_transformable(f, self, f["identifier"]);
    rt::setattr(self, sn::centre_point, f["centre_point"]);
    rt::setattr(self, radius, f["radius"]);
    rt::setattr(self, width_segments, f["width_segments"]);
    rt::setattr(self, height_segments, f["height_segments"]);
    // The choice goes by truthiness, so any falsy material, not just None, is replaced by the
    // default one.
    rt::setattr(self, names::material, material_or_default(f, f["material"]));
    // The mesh is generated about the local origin, so the displacement needed is the vector from
    // that origin to the requested centre.
    Object origin = rt::call(f.global(names::Point), rt::integer(0), rt::integer(0));
    Object translation_vector = rt::call_method(origin, sn::vector_to, f["centre_point"]);
    rt::call_method(self, sn::translate, translation_vector);
    return rt::none();
}

constexpr rt::Signature self_signature{self_parameter()};
using Self = Arguments<self_signature>;

Number radius_of(const Self& f) { return rt::getattr(f.self(), radius); }

// The factor is an integer, so the result keeps the radius's own kind: an int radius of 3 gives
// the int 6, while 3.0 gives 6.0.
Object sphere_diameter(const Self& f) { return (Number::integer(2) * radius_of(f)).object(); }

Object sphere_circumference(const Self& f) {
    return (Number::integer(2) * math_pi(f) * radius_of(f)).object();
}

Object sphere_surface_area(const Self& f) {
    // The power is taken before the product, as Python precedence would have it. Radius 2 gives 4
    // * pi * 4, about 50.27.
    Number squared = power(radius_of(f), Number::integer(2));
    return (Number::integer(4) * math_pi(f) * squared).object();
}

Object sphere_volume(const Self& f) {
    Number cubed = power(radius_of(f), Number::integer(3));
    // 4.0 / 3.0 must be a floating division, because 4 / 3 on C++ ints would give 1. Radius 3
    // gives 4/3 * pi * 27, about 113.1.
    return (Number::real(4.0 / 3.0) * math_pi(f) * cubed).object();
}

// The mesh is returned in local coordinates without the object's translation. A caller such as
// parts_scene applies _transformation itself, so applying it here as well would move the sphere
// twice.
Object sphere_to_trimesh(const Self& f) {
    Handle self = f.self();
    Object segments = tuple_of({rt::getattr(self, width_segments), rt::getattr(self, height_segments)});
    Object creation = rt::getattr(f.global(names::trimesh), sn::creation);
    Object mesh = rt::call(rt::getattr(creation, uv_sphere), rt::getattr(self, radius), segments);
    // The material needs the number of vertices, which is known only once the mesh exists. A
    // negative length means that Python has already set an exception, which is then passed on.
    Py_ssize_t count = PyObject_Length(rt::getattr(mesh, names::vertices).ptr());
    if (count < 0) rt::throw_current();
    Object visual =
        rt::call_method(rt::getattr(self, names::material), names::to_trimesh, rt::integer(count));
    rt::setattr(mesh, names::visual, visual);
    return mesh;
}

}  // namespace

// A const object at namespace scope has internal linkage in C++, so extern is needed for other
// source files to refer to this definition.
extern const rt::ClassDefinition sphere_class = {
    .name = "Sphere",
    .bases = {"TransformableObject"},
    .doc = R"(
    Creates a spherical object around a centre point. The smoothness of the sphere is set by
    `width_segments` and `height_segments` (30 each by default).

    :param centre_point: Centre of the sphere.
    :param radius: Radius of the sphere.
    :param width_segments: Number of segments in the xz-plane.
    :param height_segments: Number of segments in the yz-plane.
    :param material: Optional material.
    :param identifier: Object identifier.
    )",
    .members =
        {
            rt::method<sphere_init>({.name = "__init__"}),
            rt::method<sphere_diameter>({.name = "diameter", .return_annotation = "float"}),
            rt::method<sphere_circumference>({.name = "circumference", .return_annotation = "float"}),
            rt::method<sphere_surface_area>({.name = "surface_area", .return_annotation = "float"}),
            rt::method<sphere_volume>({.name = "volume", .return_annotation = "float"}),
            rt::method<sphere_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

}  // namespace quarnel::geometry::solids
