// Material: what a mesh is made of and how it looks; its appearance becomes
// a trimesh PBR material through _to_trimesh.
#include "geometry/geometry.hpp"

namespace quarnel::geometry {

namespace {

// These names serve both sides of the class: material_init writes the attributes through them, and
// the export helpers read colour, opacity, metalness and roughness back through the same
// constants, so a changed spelling stays consistent between the two.
const Name uuid_attribute{"uuid"}, name_attribute{"name"}, density{"density"}, price{"price"};
const Name color{"color"}, roughness{"roughness"}, metalness{"metalness"}, opacity{"opacity"};
const Name PBRMaterial{"PBRMaterial"};
const Name TextureVisuals{"TextureVisuals"}, uv{"uv"}, zeros{"zeros"};
const Name hex_to_rgb{"hex_to_rgb"}, str{"str"}, tuple{"tuple"};
// The camelCase names are keyword arguments of the PBRMaterial constructor, not attributes of this
// class. name_keyword has the same text as name_attribute but plays that other role.
const Name name_keyword{"name"}, metallic_factor{"metallicFactor"}, roughness_factor{"roughnessFactor"};
const Name alpha_mode{"alphaMode"}, alpha_cutoff{"alphaCutoff"}, base_color_factor{"baseColorFactor"};
const Name double_sided{"doubleSided"};

// Declared ahead because the signature below takes this function as the default for color, while
// its body follows further down.
Object default_color(rt::DefinitionContext& context);

// The defaults describe a fully opaque, fully rough material. Nothing here limits the numbers to a
// range.
constexpr rt::Signature material_init_signature{
    self_parameter(),
    positional("name", "str", defaults::none()),
    positional("density", "float", defaults::none()),
    positional("price", "float", defaults::none()),
    keyword_only("threejs_type", "str", defaults::text("MeshStandardMaterial")),
    keyword_only("roughness", "float", defaults::real(1.0)),
    keyword_only("metalness", "float", defaults::real(0.5)),
    keyword_only("opacity", "float", defaults::real(1.0)),
    keyword_only("color", "Union[str, tuple[int, int, int], Color]", defaults::expression(default_color))};
// Stores its arguments unconverted and unchecked, so an unusable value shows up only when the
// material is exported.
Object material_init(const Arguments<material_init_signature>& f) {
    Handle self = f.self();
    // Parameters in code order: name, density, price, then the keyword-only
    // threejs_type (accepted and dropped), roughness, metalness, opacity, color.
    Object identity = rt::call(rt::getattr(f.global(names::uuid), names::uuid1));
    // The identifier is generated before the first attribute is set and is new for each
    // initialisation, so two materials with equal arguments still differ in it.
    rt::setattr(self, uuid_attribute, identity);
    rt::setattr(self, name_attribute, f["name"]);
    rt::setattr(self, density, f["density"]);
    rt::setattr(self, price, f["price"]);
    rt::setattr(self, color, f["color"]);
    rt::setattr(self, roughness, f["roughness"]);
    rt::setattr(self, metalness, f["metalness"]);
    rt::setattr(self, opacity, f["opacity"]);
    return rt::none();
}

// "OPAQUE" when the opacity is 1 within math.isclose's default tolerances.
Object alpha_mode_of(const Frame& f, Handle self) {
    // The default relative tolerance is 1e-9 and the absolute one is 0. An opacity of 0.9999999999
    // therefore counts as 1 and gives OPAQUE, while 0.999 gives BLEND, and so does a value above 1
    // such as 1.5.
    Object isclose = rt::getattr(f.global(names::math), names::isclose);
    Object one = rt::steal(PyLong_FromLong(1));
    Object opaque = rt::call(isclose, rt::getattr(self, opacity), one);
    return rt::string(rt::check(PyObject_IsTrue(opaque.ptr())) ? "OPAQUE" : "BLEND");
}

// The (r, g, b) of the colour: a hex text read by Color.hex_to_rgb, or any
// tuple (Color included) taken as it is; exactly three items either way.
std::array<Object, 3> color_components(const Frame& f, Handle self) {
    Object value = rt::getattr(self, color);
    if (rt::is_instance(value, f.global(str))) {
        Object rgb = rt::call(rt::getattr(f.global(names::Color), hex_to_rgb), value);
        return rt::unpack<3>(rgb);
    }
    if (rt::is_instance(value, f.global(tuple))) return rt::unpack<3>(value);
    // A list such as [255, 0, 0] ends here too, since only text and tuples are accepted. The
    // Python error has to be set first, because throw_current passes on the one that is pending.
    PyErr_SetNone(PyExc_NotImplementedError);
    rt::throw_current();
}

// [r / 255, g / 255, b / 255, opacity]
Object base_color_factor_of(Handle self, const std::array<Object, 3>& rgb) {
    // True division keeps the fraction for integer channels: 51 becomes 0.2 and 255 becomes 1.0.
    // There is no clamping, so 510 would give 2.0.
    Object full = rt::steal(PyLong_FromLong(255));
    Object factors = rt::steal(PyList_New(4));
    for (Py_ssize_t i = 0; i < 3; ++i) {
        Object scaled = rt::steal(PyNumber_TrueDivide(rgb[i].ptr(), full.ptr()));
        // PyList_SET_ITEM takes over the reference, hence release(). The slots start out empty,
        // and if a later division fails the partly filled list can still be freed.
        PyList_SET_ITEM(factors.ptr(), i, scaled.release());
    }
    // Opacity is the fourth, alpha component and goes in undivided, as it is already on the 0 to 1
    // scale.
    PyList_SET_ITEM(factors.ptr(), 3, rt::getattr(self, opacity).release());
    return factors;
}

constexpr rt::Signature material_to_trimesh_signature{self_parameter(), positional("n_vertices", "int")};
Object material_to_trimesh(const Arguments<material_to_trimesh_signature>& f) {
    Handle self = f.self(), n_vertices = f["n_vertices"];
    // Mode and colour are worked out before trimesh is touched, so an unsupported colour raises
    // before any visual object is built.
    Object mode = alpha_mode_of(f, self);
    std::array<Object, 3> rgb = color_components(f, self);

    Object visual_module = rt::getattr(f.global(names::trimesh), names::visual);
    Object pbr_class = rt::getattr(rt::getattr(visual_module, names::material), PBRMaterial);
    Object name = rt::getattr(self, name_attribute);
    Object metallic = rt::getattr(self, metalness);
    Object rough = rt::getattr(self, roughness);
    // In glTF the cutoff matters only for the MASK mode, which alpha_mode_of never returns.
    Object cutoff = rt::steal(PyFloat_FromDouble(1.0));
    Object factors = base_color_factor_of(self, rgb);
    Object pbr = rt::call_with_keywords(pbr_class, {},
                                        {{&name_keyword, name},
                                         {&metallic_factor, metallic},
                                         {&roughness_factor, rough},
                                         {&alpha_mode, mode},
                                         {&alpha_cutoff, cutoff},
                                         {&base_color_factor, factors},
                                         {&double_sided, rt::boolean(true)}});

    Object texture =
        rt::call_with_keywords(rt::getattr(visual_module, TextureVisuals), {}, {{&names::material, pbr}});
    // One (u, v) pair per vertex: 8 vertices give an 8 by 2 array of zeros, so all vertices share
    // the texture coordinate (0, 0).
    Object shape = rt::tuple_of(n_vertices, 2);
    rt::setattr(texture, uv, rt::call(rt::getattr(f.global(names::np), zeros), shape));
    return texture;
}

// Color(221, 221, 221), made once when the class body runs and shared by
// every material made without a colour.
Object default_color(rt::DefinitionContext& context) {
    // One integer object serves as all three channels, which makes a grey of about 0.867 per
    // channel after the division by 255.
    Object channel = rt::steal(PyLong_FromLong(221));
    return rt::call(context.lookup("Color"), channel, channel, channel);
}

// Shared by both helpers below, so the renamed and the removed arguments carry the same number.
constexpr long deprecation_version = 87;

// _renamed_argument_deprecation(old, new, 87), looked up in the class body.
Object renamed_argument(rt::DefinitionContext& context, const char* old_name, const char* new_name) {
    Object version = rt::steal(PyLong_FromLong(deprecation_version));
    return rt::call(context.lookup("_renamed_argument_deprecation"), rt::string(old_name),
                    rt::string(new_name), version);
}

// _removed_argument_deprecation(name, position, 87), looked up in the class body.
Object removed_argument(rt::DefinitionContext& context, const char* name, long position) {
    Object index = rt::steal(PyLong_FromLong(position));
    Object version = rt::steal(PyLong_FromLong(deprecation_version));
    return rt::call(context.lookup("_removed_argument_deprecation"), rt::string(name), index, version);
}

// The decorator table takes functions that receive only the context, so each pair of old and new
// names is fixed in a small function of its own.
Object renamed_roughness(rt::DefinitionContext& context) {
    return renamed_argument(context, "threejs_roughness", "roughness");
}
Object renamed_metalness(rt::DefinitionContext& context) {
    return renamed_argument(context, "threejs_metalness", "metalness");
}
Object renamed_opacity(rt::DefinitionContext& context) {
    return renamed_argument(context, "threejs_opacity", "opacity");
}
// Counting self as 0, threejs_type is at index 4 in material_init_signature, after name, density
// and price. Keep the two in step when parameters move.
Object removed_type(rt::DefinitionContext& context) { return removed_argument(context, "threejs_type", 4); }

constexpr const char* material_init_doc = R"(
        :param name: Optional name of the material.
        :param density: Optional density of the material.
        :param price: Optional price of the material.
        :param threejs_type: Deprecated; accepted and ignored.
        :param roughness: Between 0 - 1 where closer to 1 gives the names::material a rough texture
            (formerly named "threejs_roughness").
        :param metalness: Between 0 - 1 where closer to 1 gives the names::material a shiny metal look
            (formerly named "threejs_metalness").
        :param opacity: Between 0 - 1 where closer to 0 makes the names::material less visible
            (formerly named "threejs_opacity").
        :param color: names::Color of the names::material, given as a hex value or as a tuple (r, g, b)
            of integers 0 - 255.
        )";

}  // namespace

// The explicit extern gives this const object external linkage; a namespace-scope const would
// otherwise be visible in this source file only.
extern const rt::ClassDefinition material_class = {
    .name = "Material",
    .members =
        {
            rt::method<material_init>(
                {.name = "__init__", .return_annotation = "None", .doc = material_init_doc},
                {decorators::expression(renamed_roughness), decorators::expression(renamed_metalness),
                 decorators::expression(renamed_opacity), decorators::expression(removed_type)}),
            rt::method<material_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.visual.TextureVisuals"}),
        },
};

}  // namespace quarnel::geometry
