#include "geometry/profiles/polygon_fast_paths.hpp"

#include <cmath>
#include <span>
#include <vector>

#include "geometry/kernel/arithmetic.hpp"
#include "geometry/profiles/numeric/ear_clipping.hpp"

namespace quarnel::geometry::polygon_fast {

namespace {

const Name points_name{"points"}, triangle_name{"Triangle"};
const Name fget_name{"fget"}, fset_name{"fset"}, fdel_name{"fdel"}, func_name{"__func__"};
const Name line_name{"Line"}, itertools_name{"itertools"}, tee_name{"tee"};

// ---- is everything as the module body made it? ----

// A native function that this module's definitions made under `qualname`.
bool is_module_function(PyObject* object, Handle globals, Handle qualname) {
    if (object == nullptr || !rt::is_native_function(object)) return false;
    auto* function = reinterpret_cast<rt::NativeFunction*>(object);
    if (function->func_globals != globals.ptr()) return false;
    return function->func_qualname == qualname.ptr() ||
           PyUnicode_Compare(function->func_qualname, qualname.ptr()) == 0;
}

// `accessor.name` when it is set and not None, else null.
Object part_of(Handle accessor, const Name& name) {
    Object part = rt::getattr(accessor, name);
    return part.is_none() ? Object() : part;
}

// An entry of a class dict: a plain value (accepted), or a function, property,
// staticmethod or classmethod, whose functions must all be the module's own.
bool entry_as_defined(Handle value, Handle globals, Handle qualname) {
    PyObject* object = value.ptr();
    if (rt::is_native_function(object)) return is_module_function(object, globals, qualname);
    if (PyFunction_Check(object) || PyCFunction_Check(object) || PyMethod_Check(object)) return false;
    if (PyObject_TypeCheck(object, &PyProperty_Type)) {
        for (const Name* part : {&fget_name, &fset_name, &fdel_name}) {
            Object function = part_of(value, *part);
            if (function && !is_module_function(function.ptr(), globals, qualname)) return false;
        }
        return true;
    }
    if (PyObject_TypeCheck(object, &PyStaticMethod_Type) || PyObject_TypeCheck(object, &PyClassMethod_Type)) {
        return is_module_function(rt::getattr(value, func_name).ptr(), globals, qualname);
    }
    return true;
}

// Every class of `type`'s MRO but object holds, as functions, only the
// module's own, each under the name it was defined with.
bool hierarchy_as_defined(PyTypeObject* type, Handle globals) {
    PyObject* mro = type->tp_mro;  // borrowed; owner is the type
    if (mro == nullptr) return false;
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(mro); ++k) {
        auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, k));
        if (base == &PyBaseObject_Type) continue;
        if (!(base->tp_flags & Py_TPFLAGS_HEAPTYPE)) return false;
        Object dict = rt::steal(PyType_GetDict(base));
        Object base_qualname = rt::steal(PyType_GetQualName(base));
        PyObject *key, *value;  // borrowed; owner is the dict
        Py_ssize_t position = 0;
        while (PyDict_Next(dict.ptr(), &position, &key, &value)) {
            Object qualname = rt::steal(PyUnicode_FromFormat("%U.%U", base_qualname.ptr(), key));
            if (!entry_as_defined(value, globals, qualname)) return false;
        }
    }
    return true;
}

// A class checked once per state of the class: its version tag changes
// whenever it or a base is modified.
class VerifiedClass {
  public:
    explicit VerifiedClass(std::initializer_list<const char*> required) : required_(required) {}

    // `cls` is a class named `name`, defining each required member itself,
    // made by this module's definitions and unchanged since.
    bool matches(Handle cls, const char* name, Handle globals) {
        if (!PyType_Check(cls.ptr())) return false;
        auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
        if (type == type_ && version_ != 0 && type->tp_version_tag == version_ &&
            generation_ == rt::interpreter_generation) {
            return true;
        }
        Object qualname = rt::steal(PyType_GetQualName(type));
        if (PyUnicode_CompareWithASCIIString(qualname.ptr(), name) != 0) return false;
        Object dict = rt::steal(PyType_GetDict(type));
        for (const char* member : required_) {
            if (PyDict_GetItemString(dict.ptr(), member) == nullptr) return false;
        }
        if (!hierarchy_as_defined(type, globals)) return false;
        if (!PyUnstable_Type_AssignVersionTag(type)) return false;
        type_ = type;
        version_ = type->tp_version_tag;
        generation_ = rt::interpreter_generation;
        return true;
    }

  private:
    std::vector<const char*> required_;
    PyTypeObject* type_ = nullptr;  // compared only, never used
    unsigned version_ = 0;
    unsigned generation_ = 0;
};

VerifiedClass polygon_class_check{"_verify",
                                  "_check_duplicate_points",
                                  "_is_simple",
                                  "has_clockwise_circumference",
                                  "_get_ear",
                                  "_convex_angle_when_ccw",
                                  "_in_triangle",
                                  "_on_triangle",
                                  "_triangulate_by_earclipping"};
VerifiedClass point_class_check{"__init__", "__iter__", "__eq__", "x", "y", "z", "vector_to"};
VerifiedClass vector_class_check{"__init__",          "__eq__",   "__neg__", "magnitude",
                                 "squared_magnitude", "normalize"};
VerifiedClass line_class_check{"__init__",   "__iter__",  "start_point",
                               "end_point",  "direction", "collinear",
                               "horizontal", "vertical",  "get_line_function_parameters"};

// The methods of Polygon that the ear clipping and the validation call
// through the instance, which an instance attribute would shadow.
const Name polygon_methods[] = {Name{"_check_duplicate_points"},
                                Name{"_is_simple"},
                                Name{"has_clockwise_circumference"},
                                Name{"_get_ear"},
                                Name{"_convex_angle_when_ccw"},
                                Name{"_in_triangle"},
                                Name{"_on_triangle"}};

// The module functions that the object path reaches, directly or through
// the line functions it calls.
const Name ring_functions[] = {Name{"circumference_is_clockwise"}, Name{"_current_next"},
                               Name{"translation_matrix"}};
const Name segment_functions[] = {Name{"point_is_on_bounded_line"}};
const Name crossing_functions[] = {Name{"calculate_intersection_bounded_lines"},
                                   Name{"calculate_intersection_bounded_line_extended_line"},
                                   Name{"calculate_intersection_extended_lines"},
                                   Name{"calculate_intersection_extended_line_with_x"},
                                   Name{"get_line_function_parameters"},
                                   Name{"line_is_vertical"},
                                   Name{"line_is_horizontal"},
                                   Name{"_between_bounds"}};
// Builtins that the module's code calls by name: a module global of the
// same name would take their place.
const Name shadowable_builtins[] = {Name{"next"}, Name{"zip"}, Name{"sum"}};
const Name point_name{"Point"}, vector_name{"Vector"}, numpy_name{"numpy"};

// globals[name], borrowed (the module dict holds it), or null.
PyObject* global_entry(Handle globals, const Name& name) {
    PyObject* value = PyDict_GetItemWithError(globals.ptr(), name.get());
    if (value == nullptr && PyErr_Occurred()) rt::throw_current();
    return value;
}

bool globals_hold(const Frame& f, std::span<const Name> functions) {
    Handle globals = f.globals();
    for (const Name& name : functions) {
        if (!is_module_function(global_entry(globals, name), globals, name)) return false;
    }
    return true;
}

// The classes, modules and names around the line functions are the module's own.
bool surroundings_as_defined(const Frame& f) {
    Handle globals = f.globals();
    for (const Name& name : shadowable_builtins) {
        if (global_entry(globals, name) != nullptr) return false;
    }
    if (!globals_hold(f, ring_functions)) return false;
    PyObject* line = global_entry(globals, line_name);
    PyObject* point = global_entry(globals, point_name);
    PyObject* vector = global_entry(globals, vector_name);
    if (line == nullptr || point == nullptr || vector == nullptr) return false;
    if (!point_class_check.matches(point, "Point", globals) ||
        !vector_class_check.matches(vector, "Vector", globals) ||
        !line_class_check.matches(line, "Line", globals)) {
        return false;
    }
    Object math = f.global(names::math);
    if (!math_isclose.matches(rt::getattr(math, names::isclose)) ||
        !math_sqrt.matches(rt::getattr(math, names::sqrt))) {
        return false;
    }
    PyObject* numpy = PyImport_GetModule(numpy_name.get());  // strong or null
    if (numpy == nullptr) {
        if (PyErr_Occurred()) rt::throw_current();
        return false;
    }
    Object numpy_module = rt::adopt(numpy);
    if (f.global(names::np).ptr() != numpy) return false;
    PyObject* itertools = PyImport_GetModule(itertools_name.get());  // strong or null
    if (itertools == nullptr) {
        if (PyErr_Occurred()) rt::throw_current();
        return false;
    }
    Object itertools_module = rt::adopt(itertools);
    return f.global(tee_name).ptr() == rt::getattr(itertools_module, tee_name).ptr();
}

bool tolerances_of(const Frame& f, numeric::Tolerances& tolerances) {
    Object relative = f.global(names::isclose_rtol), absolute = f.global(names::isclose_atol);
    return exact_double(relative.ptr(), tolerances.relative) &&
           exact_double(absolute.ptr(), tolerances.absolute) && std::isfinite(tolerances.relative) &&
           std::isfinite(tolerances.absolute) && tolerances.relative >= 0.0 && tolerances.absolute >= 0.0;
}

// `self` is an exact, unchanged Polygon whose methods no instance attribute shadows.
bool polygon_as_defined(const Frame& f, Handle self) {
    Handle cls = f.defining_class();
    if (reinterpret_cast<PyObject*>(Py_TYPE(self.ptr())) != cls.ptr()) return false;
    if (!polygon_class_check.matches(cls, "Polygon", f.globals())) return false;
    PyObject* dict = PyObject_GenericGetDict(self.ptr(), nullptr);  // strong
    if (dict == nullptr) rt::throw_current();
    Object instance_dict = rt::adopt(dict);
    for (const Name& name : polygon_methods) {
        if (global_entry(instance_dict, name) != nullptr) return false;
    }
    return true;
}

// A coordinate on which double arithmetic is the object arithmetic.
bool plain_coordinate(PyObject* value, double& out) {
    return plain_number(value, ranges::ring_coordinate, out);
}

// The corners of `points` (an exact list of exact Points) on doubles.
bool snapshot(const Frame& f, Handle points, std::vector<numeric::Corner>& corners) {
    if (!PyList_CheckExact(points.ptr())) return false;
    PyObject* point_class = global_entry(f.globals(), point_name);  // borrowed; checked above
    Py_ssize_t n = PyList_GET_SIZE(points.ptr());
    corners.resize(static_cast<std::size_t>(n));
    for (Py_ssize_t k = 0; k < n; ++k) {
        Handle point = PyList_GET_ITEM(points.ptr(), k);  // the list is not changed while we read
        if (reinterpret_cast<PyObject*>(Py_TYPE(point.ptr())) != point_class) return false;
        numeric::Corner& corner = corners[static_cast<std::size_t>(k)];
        Object x = rt::getattr(point, names::x), y = rt::getattr(point, names::y),
               z = rt::getattr(point, names::z);
        if (!plain_coordinate(x.ptr(), corner.x) || !plain_coordinate(y.ptr(), corner.y) ||
            !plain_coordinate(z.ptr(), corner.z)) {
            return false;
        }
    }
    return true;
}

// A polygon's ring for a fast path: a private copy of its point list (so
// nothing that runs later can change the items it holds), their doubles and
// the tolerances.
struct Ring {
    Object points;
    std::vector<numeric::Corner> corners;
    numeric::Tolerances tolerances;
};

// Fills `ring` when the polygon, its surroundings and the line functions the
// caller relies on are the module's own; false otherwise.
bool take_ring(const Frame& f, Handle self, std::span<const Name> functions, Ring& ring) {
    if (!polygon_as_defined(f, self) || !surroundings_as_defined(f) || !globals_hold(f, functions) ||
        !tolerances_of(f, ring.tolerances)) {
        return false;
    }
    Object points = rt::getattr(self, points_name);
    if (!PyList_CheckExact(points.ptr())) return false;
    ring.points = rt::steal(PySequence_List(points.ptr()));
    return snapshot(f, ring.points, ring.corners);
}

}  // namespace

bool verify(const Frame& f, Handle self) {
    Ring ring;
    if (!take_ring(f, self, crossing_functions, ring)) return false;
    const Object& points = ring.points;
    const std::vector<numeric::Corner>& corners = ring.corners;
    const numeric::Tolerances& tolerances = ring.tolerances;
    numeric::Validation validation = numeric::verify(corners, tolerances);
    switch (validation.verdict) {
        case numeric::Verdict::valid:
            return true;
        case numeric::Verdict::object_path:
            return false;
        case numeric::Verdict::duplicate:
            raise_ring_error(
                validation.verdict,
                PyList_GET_ITEM(points.ptr(), static_cast<Py_ssize_t>(validation.duplicate_index)));
        default:
            raise_ring_error(validation.verdict);
    }
}

bool triangulate(const Frame& f, Handle self, Handle triangles) {
    Ring ring;
    if (!take_ring(f, self, segment_functions, ring) || ring.corners.empty()) return false;
    const Object& points = ring.points;
    const std::vector<numeric::Corner>& corners = ring.corners;
    const numeric::Tolerances& tolerances = ring.tolerances;
    for (const numeric::Corner& corner : corners) {
        if (corner.z != 0.0) return false;  // the orientation test raises: leave it to the object path
    }
    std::vector<std::array<std::size_t, 3>> ears;
    numeric::Outcome outcome = numeric::clip_ears(corners, tolerances, ears);
    if (outcome == numeric::Outcome::object_path) return false;
    // The ears cut before a failure are made as the object path makes them,
    // so a failing Triangle raises first, as it would there.
    Object triangle = f.global(triangle_name);
    for (const auto& ear : ears) {
        Handle a = PyList_GET_ITEM(points.ptr(), static_cast<Py_ssize_t>(ear[0]));
        Handle b = PyList_GET_ITEM(points.ptr(), static_cast<Py_ssize_t>(ear[1]));
        Handle c = PyList_GET_ITEM(points.ptr(), static_cast<Py_ssize_t>(ear[2]));
        rt::check(PyList_Append(triangles.ptr(), rt::call(triangle, a, b, c).ptr()));
    }
    if (outcome != numeric::Outcome::done) raise_ring_error(outcome);
    return true;
}

bool orientation(const Frame& f, Handle circumference, bool& clockwise) {
    numeric::Tolerances tolerances;
    if (!PyList_CheckExact(circumference.ptr()) || PyList_GET_SIZE(circumference.ptr()) == 0 ||
        !surroundings_as_defined(f) || !tolerances_of(f, tolerances)) {
        return false;
    }
    std::vector<numeric::Corner> corners;
    if (!snapshot(f, circumference, corners)) return false;
    if (!numeric::corners_equal(corners.front(), corners.back(), tolerances)) {
        raise_ring_error(numeric::Outcome::not_closed);
    }
    for (const numeric::Corner& corner : corners) {
        // math.isclose(z, 0) with its default tolerances lets only an exact zero pass
        if (corner.z != 0.0) raise_ring_error(numeric::Outcome::not_planar);
    }
    clockwise = numeric::chain_orientation_sum(corners) >= 0;
    return true;
}

void raise_ring_error(numeric::Verdict verdict, Handle duplicate) {
    switch (verdict) {
        case numeric::Verdict::duplicate: {
            Object text = rt::steal(PyObject_Format(duplicate.ptr(), rt::string("").ptr()));
            rt::raise(PyExc_ValueError, "Duplicate points are not supported (%U)", text.ptr());
        }
        case numeric::Verdict::self_intersecting:
            rt::raise(PyExc_ValueError,
                      "Constructed polygon has self-intersecting lines, which is not supported.");
        case numeric::Verdict::collinear:
            rt::raise(PyExc_ValueError, "All points of the polygon are collinear.");
        default:
            rt::raise(PyExc_SystemError, "no error for this polygon verdict");
    }
}

void raise_ring_error(numeric::Outcome outcome) {
    switch (outcome) {
        case numeric::Outcome::not_counter_clockwise:
            rt::raise(PyExc_ValueError, "Circumference should be counter clockwise");
        case numeric::Outcome::no_ear_found:
            rt::raise(PyExc_ValueError, "No ear found, unexpected error");
        case numeric::Outcome::not_closed:
            rt::raise(PyExc_ValueError, "Startpoint is not equal to endpoint");
        case numeric::Outcome::not_planar:
            rt::raise(PyExc_ValueError, "Points should line in x,y-plane");
        default:
            rt::raise(PyExc_SystemError, "no error for this ring outcome");
    }
}

}  // namespace quarnel::geometry::polygon_fast
