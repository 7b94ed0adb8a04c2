// Shared by the geometry module's sources: the runtime, the module's
// definition tables and helpers that several classes use.
#pragma once

#include "runtime/definitions.hpp"
#include "runtime/errors.hpp"
#include "runtime/generator.hpp"
#include "runtime/names.hpp"
#include "runtime/unpack.hpp"

namespace quarnel::geometry {

namespace py = pybind11;
namespace rt = quarnel::runtime;
using rt::Frame;
using rt::Name;

// The definitions of the module body, in source order.
const std::vector<rt::Definition>& module_definitions();

// Names used by more than one source file.
namespace names {
inline const Name x{"x"}, y{"y"}, z{"z"};
inline const Name class_{"__class__"};
inline const Name math{"math"}, np{"np"}, isclose{"isclose"}, sqrt{"sqrt"};
inline const Name rel_tol{"rel_tol"}, abs_tol{"abs_tol"};
inline const Name isclose_atol{"ISCLOSE_ATOL"}, isclose_rtol{"ISCLOSE_RTOL"};
inline const Name Vector{"Vector"}, Point{"Point"};
inline const Name transformation{"_transformation"}, identifier{"_identifier"}, to_trimesh{"_to_trimesh"};
}  // namespace names

// The vocabulary of the definition tables.
using rt::cls_parameter;
using rt::keyword_only;
using rt::positional;
using rt::self_parameter;
namespace defaults = rt::defaults;
namespace decorators = rt::decorators;

// `@property def name(self) -> result`, without a setter.
rt::Member read_only_property(const char* name, const char* result, const char* doc, rt::Implementation body);

// A binary operator of the number protocol (PyNumber_Add, ...) on two objects.
inline py::object binary(PyObject* (*operation)(PyObject*, PyObject*), py::handle a, py::handle b) {
    return rt::steal(operation(a.ptr(), b.ptr()));
}

// The truth of an object, as `if value:` takes it.
inline bool is_true(py::handle value) { return rt::check(PyObject_IsTrue(value.ptr())) != 0; }

// The builtin float, which numpy takes as its float64 dtype.
inline py::handle float_type() { return reinterpret_cast<PyObject*>(&PyFloat_Type); }

// math.isclose(a, b, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL), every name
// looked up in the module globals at this call.
bool tolerant_isclose(const Frame& frame, py::handle a, py::handle b);

// The "list indices must be integers" / "list index out of range" rule of
// point and vector indexing: the component position 0, 1 or 2.
int coordinate_index(py::handle index);

// Calls the class of `self` (read as its __class__) with three components.
py::object new_of_class(py::handle self, py::handle x, py::handle y, py::handle z);
// The same; the class of `self` is taken as its type while the frame's type
// memo holds that reading __class__ gives the type (the body must leave the
// memo to this function).
py::object new_of_class(const Frame& frame, py::handle self, py::handle x, py::handle y, py::handle z);

// Recognises the interpreter's own builtin function math.<name>: by its
// module's definition and its name the first time, and from then on by the
// address of its C function (kept for comparison only, never called).
class MathBuiltin {
  public:
    explicit MathBuiltin(const char* name) : name_(name) {}
    bool matches(py::handle callable);

  private:
    const char* name_;
    PyCFunction function_ = nullptr;
};

extern MathBuiltin math_isclose;
extern MathBuiltin math_sqrt;

}  // namespace quarnel::geometry
