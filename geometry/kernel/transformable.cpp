// TransformableObject: the abstract base of every scene object, holding a
// 4x4 placement matrix and an optional identifier; and mirror_object, which
// returns a mirrored deep copy of a scene object.
//
// Invariant: the transforms never write into the matrix they find. Each one
// builds a new product and then rebinds `_transformation`, so one matrix
// object may be shared by several objects (Group.duplicate relies on it).
#include "geometry/geometry.hpp"
#include "geometry/kernel/numpy_values.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry {

namespace {

constexpr const char* vector_like = "Union[Vector, Tuple[float, float, float]]";
constexpr const char* point_like = "Union['Point', Tuple[float, float, float]]";
constexpr const char* same_object = "'TransformableObject'";

const Name uuid_field_name{"_uuid"};
const Name scaling_matrix_name{"scaling_matrix"};
const Name rotation_matrix_name{"rotation_matrix"};
const Name reflection_matrix_name{"reflection_matrix"};
const Name deepcopy_name{"deepcopy"};
const Name mirror_name{"mirror"};

// self._transformation = matrix @ self._transformation; returns self. The
// product is complete before the field is rebound, so a failing product
// leaves the object as it was.
Object multiply_on_left(Handle self, Handle matrix) {
    Object current = rt::getattr(self, names::transformation);
    Object product = rt::steal(PyNumber_MatrixMultiply(matrix.ptr(), current.ptr()));
    rt::setattr(self, names::transformation, product);
    return rt::borrow(self);
}

// translation_matrix((0, 0, 0)) is a fresh float64 identity while the
// function, numpy's identity and the Vector class its argument check reads
// are the module's own: then it is copied from a template instead.
const rt::FastPath placement_fast_path{
    "identity placement",
    {"TransformableObject.__init__"},
    {rt::relies_on::global(names::translation_matrix), rt::relies_on::class_as_defined(names::Vector),
     rt::relies_on::global(names::np), rt::relies_on::module_function(names::np, names::identity)}};

constexpr rt::Signature transformable_init_signature{self_parameter(),
                                                     keyword_only("identifier", "str", defaults::none())};
Object transformable_init(const Arguments<transformable_init_signature>& f) {
    Handle self = f.self(), identifier = f["identifier"];
    Object identity;
    if (f.guard().may_run(placement_fast_path)) {
        identity = numpy::identity4();
    } else {
        Object origin = rt::tuple_of(0, 0, 0);
        identity = rt::call(f.global(names::translation_matrix), origin);
    }
    rt::setattr(self, names::transformation, identity);
    rt::setattr(self, names::identifier, identifier);
    return rt::none();
}

constexpr rt::Signature transformable_translate_signature{self_parameter(),
                                                          positional("translation_vector", vector_like)};
Object transformable_translate(const Arguments<transformable_translate_signature>& f) {
    Object matrix = rt::call(f.global(names::translation_matrix), f["translation_vector"]);
    return multiply_on_left(f.self(), matrix);
}

constexpr rt::Signature transformable_rotate_signature{self_parameter(), positional("angle", "float"),
                                                       positional("direction", vector_like),
                                                       positional("point", point_like, defaults::none())};
Object transformable_rotate(const Arguments<transformable_rotate_signature>& f) {
    Object matrix = rt::call(f.global(rotation_matrix_name), f["angle"], f["direction"], f["point"]);
    return multiply_on_left(f.self(), matrix);
}

constexpr rt::Signature transformable_mirror_signature{self_parameter(), positional("point", point_like),
                                                       positional("normal", vector_like)};
Object transformable_mirror(const Arguments<transformable_mirror_signature>& f) {
    Object matrix = rt::call(f.global(reflection_matrix_name), f["point"], f["normal"]);
    return multiply_on_left(f.self(), matrix);
}

constexpr rt::Signature transformable_scale_signature{self_parameter(),
                                                      positional("scaling_vector", vector_like)};
Object transformable_scale(const Arguments<transformable_scale_signature>& f) {
    Object matrix = rt::call(f.global(scaling_matrix_name), f["scaling_vector"]);
    return multiply_on_left(f.self(), matrix);
}

// `raise NotImplementedError`: the class itself, so the instance has no args.
constexpr rt::Signature transformable_to_trimesh_signature{self_parameter()};
Object transformable_to_trimesh(const Arguments<transformable_to_trimesh_signature>&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    rt::throw_current();
}

// Whether "mirror" is among the names that dir(obj) lists.
bool lists_mirror(Handle obj) {
    Object listed = rt::steal(PyObject_Dir(obj.ptr()));
    return rt::check(PySequence_Contains(listed.ptr(), mirror_name.get())) != 0;
}

// The copy is made and stamped before the mirror test, so an object that
// cannot be copied or stamped fails with that error first; the given object
// is never touched.
constexpr rt::Signature mirror_object_signature{
    positional("obj", "TransformableObject"), positional("point", "Point"),
    positional("normal", "Union[Vector, Tuple[float, float, float]]")};
Object mirror_object(const Arguments<mirror_object_signature>& f) {
    Handle obj = f["obj"], point = f["point"], normal = f["normal"];
    Object mirrored = rt::call(rt::getattr(f.global(names::copy), deepcopy_name), obj);
    Object stamp = rt::call(rt::getattr(f.global(names::uuid), names::uuid1));
    rt::setattr(mirrored, uuid_field_name, stamp);
    if (!lists_mirror(obj)) rt::raise(PyExc_AttributeError, "Target object has no mirror method");
    rt::call_method(mirrored, mirror_name, point, normal);
    return mirrored;
}

}  // namespace

extern const rt::ClassDefinition transformable_object_class = {
    .name = "TransformableObject",
    .bases = {"ABC"},
    .members =
        {
            rt::method<transformable_init>({.name = "__init__", .return_annotation = "None"}),
            rt::method<transformable_translate>({.name = "translate",
                                                 .return_annotation = same_object,
                                                 .doc = R"(Translate an object along a translation vector.

        :param translation_vector: Vector along which translation is to be performed.
        )"}),
            rt::method<transformable_rotate>(
                {.name = "rotate",
                 .return_annotation = same_object,
                 .doc = R"(Rotate an object about an axis (the direction) by an angle.

        :param angle: Angle of desired rotation in radians.
        :param direction: Vector along which the rotation axis runs; the sense of rotation follows the
            right-hand rule.
        :param point: Point through which the rotation axis runs (default: the origin).
        )"}),
            rt::method<transformable_mirror>(
                {.name = "mirror",
                 .return_annotation = same_object,
                 .doc = R"(Mirror an object on a plane defined by a point and a normal vector.

        :param point: Point within the mirror plane.
        :param normal: Normal vector of the mirror plane.
        )"}),
            rt::method<transformable_scale>({.name = "scale",
                                             .return_annotation = same_object,
                                             .doc = R"(Scale an object along a scaling vector.

        :param scaling_vector: Vector along which scaling is to be performed.
        )"}),
            rt::method<transformable_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"},
                {decorators::abstractmethod()}),
        },
};

extern const rt::FunctionDefinition mirror_object_function = rt::function_definition<mirror_object>(
    {.name = "mirror_object",
     .return_annotation = "TransformableObject",
     .doc =
         R"(Function to mirror an object through a plane defined by a point and a normal vector. It returns a
    mirrored copy of the object.

    :param obj: Object that is to be mirrored.
    :param point: Point within the mirror plane.
    :param normal: Normal vector of the mirror plane.
    :return: Mirrored copy of the object.
    )"});

}  // namespace quarnel::geometry
