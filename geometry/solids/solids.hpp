// Shared by the solid bodies: Python arithmetic written as C++ expressions,
// and the steps that several solids take alike (the super constructor, the
// default material, the hidden children, part sub-scenes).
#pragma once

#include "geometry/geometry.hpp"

namespace quarnel::geometry::solids {

// A Python number (any object) whose C++ operators are the interpreter's
// number protocol: `a * b` is PyNumber_Multiply(a, b), and so on. C++ gives
// + - * / the precedence and left-to-right grouping that Python gives them,
// so a formula written with them evaluates the same operations, in the same
// order, as the same formula in Python would, on the same operand types (ints stay ints, numpy scalars stay
// numpy scalars, every error is the operator's own).
class Number {
  public:
    Number(Object value) : value_(std::move(value)) {}
    Number(Handle value) : value_(rt::borrow(value)) {}
    static Number integer(long value) { return Number(rt::steal(PyLong_FromLong(value))); }
    static Number real(double value) { return Number(rt::steal(PyFloat_FromDouble(value))); }

    const Object& object() const { return value_; }
    PyObject* ptr() const { return value_.ptr(); }

  private:
    Object value_;
};

inline Number operator+(const Number& a, const Number& b) {
    return rt::binary(PyNumber_Add, a.object(), b.object());
}
inline Number operator-(const Number& a, const Number& b) {
    return rt::binary(PyNumber_Subtract, a.object(), b.object());
}
inline Number operator*(const Number& a, const Number& b) {
    return rt::binary(PyNumber_Multiply, a.object(), b.object());
}
inline Number operator/(const Number& a, const Number& b) {
    return rt::binary(PyNumber_TrueDivide, a.object(), b.object());
}
inline Number operator-(const Number& a) { return rt::steal(PyNumber_Negative(a.ptr())); }
// a ** b
inline Number power(const Number& a, const Number& b) {
    return rt::steal(PyNumber_Power(a.ptr(), b.ptr(), Py_None));
}
// abs(a)
inline Number absolute(const Number& a) { return rt::steal(PyNumber_Absolute(a.ptr())); }

// Rich comparisons as `if` takes them.
bool compare(const Number& a, const Number& b, int operation);
inline bool operator<(const Number& a, const Number& b) { return compare(a, b, Py_LT); }
inline bool operator<=(const Number& a, const Number& b) { return compare(a, b, Py_LE); }
inline bool operator>(const Number& a, const Number& b) { return compare(a, b, Py_GT); }
inline bool operator>=(const Number& a, const Number& b) { return compare(a, b, Py_GE); }

// math.<name>(arguments...), with `math` looked up as a module global now.
template <class... Args>
Number math_call(const Frame& f, const Name& name, const Args&... arguments) {
    return rt::call(rt::getattr(f.global(names::math), name), Handle(arguments.object())...);
}
// math.pi, read at this call.
Number math_pi(const Frame& f);
// math.isclose(a, b) with its default tolerances.
bool default_isclose(const Frame& f, const Number& a, const Number& b);

// super().__init__ of the class that defined the running method, bound to self.
Object super_init(const Frame& f, Handle self);
// super().__init__(identifier=identifier)
void init_transformable(const Frame& f, Handle self, Handle identifier);

// `material if material else Material("default-material")`
Object material_or_default(const Frame& f, Handle material);

// The getter of a hidden `children`: AttributeError naming the object's class.
[[noreturn]] void raise_hidden_children(Handle self);

// A new trimesh Scene with a fresh random root frame, holding each part's
// _to_trimesh() placed with the part's _transformation and no labels.
Object parts_scene(const Frame& f, Handle parts);

// Point(*matrix.dot((*point, 1))[:-1]): a stored local point placed by a
// 4x4 matrix, the homogeneous component dropped without dividing.
Object transformed_point(const Frame& f, Handle matrix, Handle point);

// trimesh.geometry.align_vectors((0, 0, 1), (0, 1, 0)): a new 4x4 rotation
// turning +z onto +y, with `trimesh` looked up as a module global now.
Object z_to_y_rotation(const Frame& f);

// A new tuple of the given items.
Object tuple_of(std::initializer_list<Handle> items);

// The names the solids share.
namespace solid_names {
inline const Name line{"_line"}, start_point{"start_point"}, end_point{"end_point"}, length{"length"};
inline const Name Line{"Line"}, Arc{"Arc"}, ArcRevolve{"ArcRevolve"}, LineRevolve{"LineRevolve"};
inline const Name Extrusion{"Extrusion"}, Polygon{"Polygon"}, Triangle{"Triangle"};
inline const Name TriangleAssembly{"TriangleAssembly"};
using names::current_next;
inline const Name CircularExtrusion{"CircularExtrusion"}, rotation_matrix{"rotation_matrix"};
inline const Name children{"_children"}, material_field{"_material"}, uuid_field{"_uuid"};
inline const Name rotation_angle{"rotation_angle"}, rotation_angle_field{"_rotation_angle"};
inline const Name radius{"radius"}, centre_point{"centre_point"}, translate{"translate"}, rotate{"rotate"};
inline const Name revolve{"revolve"}, discretize{"discretize"}, short_arc{"short_arc"};
inline const Name short_arc_field{"_short_arc"}, n_segments{"n_segments"}, color{"color"};
inline const Name align_vectors{"align_vectors"}, creation{"creation"}, density{"density"};
using names::acos, names::atan2, names::cos, names::sin;
inline const Name radians{"radians"};
inline const Name vector_to{"vector_to"}, magnitude{"magnitude"}, squared_magnitude{"squared_magnitude"};
inline const Name logger{"logger"}, warning{"warning"}, profile_rotation{"profile_rotation"};
inline const Name normalize{"normalize"}, cross{"cross"}, dot{"dot"}, direction{"direction"};
}  // namespace solid_names

}  // namespace quarnel::geometry::solids

namespace quarnel::geometry::solids {
// callable(*iterable)
Object star_call(Handle callable, Handle iterable);
// callable(*positional, **keywords), `keywords` a dict (it is not changed).
Object call_with_dict(Handle callable, Handle positional, Handle keywords);
// A new dict of the given keywords followed by the items of `extra`.
Object keywords_with(std::initializer_list<std::pair<const Name*, Handle>> keywords, Handle extra);
}  // namespace quarnel::geometry::solids
