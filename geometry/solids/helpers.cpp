#include <cstring>

#include "geometry/solids/solids.hpp"

namespace quarnel::geometry::solids {

namespace {
const Name uuid4{"uuid4"}, hex{"hex"}, dot{"dot"};
const Name default_material_name{"default-material"};
}  // namespace

bool compare(const Number& a, const Number& b, int operation) {
    return rt::check(PyObject_RichCompareBool(a.ptr(), b.ptr(), operation)) != 0;
}

Number math_pi(const Frame& f) { return rt::getattr(f.global(names::math), names::pi); }

bool default_isclose(const Frame& f, const Number& a, const Number& b) {
    return rt::is_true(math_call(f, names::isclose, a, b).object());
}

Object super_init(const Frame& f, Handle self) { return rt::getattr(f.super(self), names::init); }

void init_transformable(const Frame& f, Handle self, Handle identifier) {
    rt::call_with_keywords(super_init(f, self), {}, {{&names::identifier_keyword, identifier}});
}

Object material_or_default(const Frame& f, Handle material) {
    if (rt::is_true(material)) return rt::borrow(material);
    return rt::call(f.global(names::Material), default_material_name);
}

void raise_hidden_children(Handle self) {
    Object type_name = rt::getattr(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr())), names::name);
    PyErr_Format(PyExc_AttributeError, "'%U' has no attribute 'children'", type_name.ptr());
    rt::throw_current();
}

Object parts_scene(const Frame& f, Handle parts) {
    Object root = rt::getattr(rt::call(rt::getattr(f.global(names::uuid), uuid4)), hex);
    Object scene_class = rt::getattr(f.global(names::trimesh), names::Scene);
    Object scene = rt::call_with_keywords(scene_class, {}, {{&names::base_frame, root}});
    rt::for_each(parts, [&](Handle part) {
        // the part's geometry is built before its matrix is read
        Object add_geometry = rt::getattr(f.global(names::GLTF), names::add_geometry_to_scene);
        Object geometry = rt::call_method(part, names::to_trimesh);
        Object matrix = rt::getattr(part, names::transformation);
        rt::call_with_keywords(add_geometry, {scene, geometry}, {{&names::transform, matrix}});
    });
    return scene;
}

Object transformed_point(const Frame& f, Handle matrix, Handle point) {
    auto [x, y, z] = rt::unpack<3>(point);
    Object one = rt::steal(PyLong_FromLong(1));
    Object homogeneous = tuple_of({x, y, z, one});
    Object product = rt::call_method(matrix, dot, homogeneous);
    Object placed_x = rt::get_item(product, 0), placed_y = rt::get_item(product, 1);
    Object placed_z = rt::get_item(product, 2);
    return rt::call(f.global(names::Point), placed_x, placed_y, placed_z);
}

// align_vectors solves an SVD for its two constant axes on every call. It is
// a pure function of its arguments, so while the function found is trimesh's
// own one that gave the remembered rotation, a copy of that rotation is the
// same new array the call would return. Any other function (a replacement
// bound in its place) is called every time.
namespace {
// A Python function named align_vectors defined in trimesh.geometry.
bool is_trimesh_align_vectors(Handle function) {
    if (!PyFunction_Check(function.ptr())) return false;
    PyObject* module = PyFunction_GetModule(function.ptr());                          // borrowed
    PyObject* name = reinterpret_cast<PyFunctionObject*>(function.ptr())->func_name;  // borrowed
    return module != nullptr && PyUnicode_Check(module) &&
           PyUnicode_CompareWithASCIIString(module, "trimesh.geometry") == 0 &&
           PyUnicode_CompareWithASCIIString(name, "align_vectors") == 0;
}
}  // namespace

Object z_to_y_rotation(const Frame& f) {
    static const Name align_vectors{"align_vectors"}, copy{"copy"};
    // Strong references kept for the interpreter's lifetime and never
    // released (as Name keeps its strings): a later interpreter starts afresh.
    static PyObject* remembered_function = nullptr;
    static PyObject* remembered_rotation = nullptr;
    static unsigned remembered_generation = 0;
    Object trimesh = f.global(names::trimesh);
    Object function = rt::getattr(rt::getattr(trimesh, names::geometry), align_vectors);
    if (remembered_generation == rt::interpreter_generation && remembered_function == function.ptr()) {
        return rt::call_method(remembered_rotation, copy);
    }
    Object rotation = rt::call(function, rt::tuple_of(0, 0, 1), rt::tuple_of(0, 1, 0));
    // Only a numpy array is known to copy into an equal new array.
    if (is_trimesh_align_vectors(function) &&
        std::strcmp(Py_TYPE(rotation.ptr())->tp_name, "numpy.ndarray") == 0) {
        if (remembered_generation == rt::interpreter_generation) {
            Py_XDECREF(remembered_function);
            Py_XDECREF(remembered_rotation);
        }
        remembered_rotation = rt::call_method(rotation, copy).release();
        remembered_function = function.release();
        remembered_generation = rt::interpreter_generation;
    }
    return rotation;
}

Object tuple_of(std::initializer_list<Handle> items) {
    Object tuple = rt::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (Handle item : items) PyTuple_SET_ITEM(tuple.ptr(), i++, Py_NewRef(item.ptr()));
    return tuple;
}

}  // namespace quarnel::geometry::solids

namespace quarnel::geometry::solids {

Object star_call(Handle callable, Handle iterable) {
    Object arguments = rt::steal(PySequence_Tuple(iterable.ptr()));
    return rt::steal(PyObject_Call(callable.ptr(), arguments.ptr(), nullptr));
}

Object call_with_dict(Handle callable, Handle positional, Handle keywords) {
    return rt::steal(PyObject_Call(callable.ptr(), positional.ptr(), keywords.ptr()));
}

Object keywords_with(std::initializer_list<std::pair<const Name*, Handle>> keywords, Handle extra) {
    Object merged = rt::steal(PyDict_New());
    for (const auto& [name, value] : keywords)
        rt::check(PyDict_SetItem(merged.ptr(), name->get(), value.ptr()));
    if (extra) rt::check(PyDict_Update(merged.ptr(), extra.ptr()));
    return merged;
}

}  // namespace quarnel::geometry::solids
