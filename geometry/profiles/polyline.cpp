// Polyline: an open chain of points joined by straight segments. It keeps the
// caller's point sequence itself and applies its matrix on every read of
// `points`; every member that looks at the geometry reads it through
// `points`, and every polyline it returns is a new plain Polyline over new
// points in world coordinates.
#include "geometry/profiles/polyline.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "geometry/kernel/plain_numbers.hpp"
#include "geometry/lines/numeric/line.hpp"

namespace quarnel::geometry::polyline {

namespace {

const Name load_path{"load_path"}, colors{"colors"};
const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};
const Name fget{"fget"}, fset{"fset"}, func{"__func__"};

}  // namespace

// ----------------------------------------------------------------- helpers

Object points_of(Handle polyline) { return rt::getattr(polyline, names::points); }

Object as_list(Handle sequence) {
    if (PyList_CheckExact(sequence.ptr())) return rt::borrow(sequence);
    return rt::steal(PySequence_List(sequence.ptr()));
}

bool equal(Handle a, Handle b) { return rt::check(PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ)) != 0; }

Object new_polyline(const Frame& f, Handle points) { return rt::call(f.global(names::Polyline), points); }

std::optional<Object> line_or_nothing(const Frame& f, Handle a, Handle b) {
    PyObject* line = PyObject_CallFunctionObjArgs(f.global(names::Line).ptr(), a.ptr(), b.ptr(), nullptr);
    if (line != nullptr) return rt::adopt(line);
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) rt::throw_current();
    PyErr_Clear();
    return std::nullopt;
}

namespace {

// A coordinate or value the pruning tests may take as a double.
bool plain_value(PyObject* value, double& out) { return plain_number(value, ranges::exact_or_float64, out); }

// Every function in the class's own namespace (plain, static, class method
// or property accessor) is a native function of this module: nothing was
// replaced on the class since the module made it.
bool own_function_object(const Frame& f, Handle value) {
    if (value.is_none()) return true;
    if (!rt::is_native_function(value)) return false;
    return reinterpret_cast<rt::NativeFunction*>(value.ptr())->func_globals == f.globals().ptr();
}

bool own_namespace(const Frame& f, PyTypeObject* type) {
    PyObject* dict = type->tp_dict;  // borrowed
    PyObject *key, *value;
    Py_ssize_t position = 0;
    while (PyDict_Next(dict, &position, &key, &value)) {
        if (PyFunction_Check(value) || PyCFunction_Check(value) || PyMethod_Check(value)) return false;
        if (rt::is_native_function(value)) {
            if (!own_function_object(f, value)) return false;
        } else if (PyObject_TypeCheck(value, &PyProperty_Type)) {
            if (!own_function_object(f, rt::getattr(value, fget)) ||
                !own_function_object(f, rt::getattr(value, fset)))
                return false;
        } else if (PyObject_TypeCheck(value, &PyStaticMethod_Type) ||
                   PyObject_TypeCheck(value, &PyClassMethod_Type)) {
            if (!own_function_object(f, rt::getattr(value, func))) return false;
        }
    }
    return true;
}

// What own_class last verified of one class, for the interpreter lifetime
// in which it did (version tags start again in a new interpreter).
struct ClassMemo {
    rt::TypeMemo memo;
    unsigned generation = 0;
};

// The module global `name` is a class that the module made and nobody has
// changed since (remembered by the class's version tag).
bool own_class(const Frame& f, const Name& name, ClassMemo& verified) {
    Object value = f.global(name);
    if (!PyType_Check(value.ptr())) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(value.ptr());
    if (verified.generation == rt::interpreter_generation && verified.memo.holds(type)) return true;
    Object init = rt::steal(PyObject_GetAttrString(value.ptr(), "__init__"));
    if (!own_function_object(f, init) || !own_namespace(f, type)) return false;
    verified.memo.remember(type);
    verified.generation = rt::interpreter_generation;
    return true;
}

ClassMemo point_memo, vector_memo, line_memo;

}  // namespace

std::optional<numeric::Coordinates> coordinates_of(const Frame& f, Handle point) {
    Object point_class = f.global(names::Point);
    if (reinterpret_cast<PyObject*>(Py_TYPE(point.ptr())) != point_class.ptr()) return std::nullopt;
    numeric::Coordinates c;
    Object x = rt::getattr(point, stored_x), y = rt::getattr(point, stored_y),
           z = rt::getattr(point, stored_z);
    if (!plain_value(x.ptr(), c.x) || !plain_value(y.ptr(), c.y) || !plain_value(z.ptr(), c.z))
        return std::nullopt;
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
    return c;
}

std::optional<Snapshot> snapshot(const Frame& f, Handle points) {
    if (!PyList_CheckExact(points.ptr())) return std::nullopt;
    Object point_class = f.global(names::Point);
    Snapshot result;
    Py_ssize_t n = length(points);
    result.coordinates.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        Handle point = item(points, i);
        if (reinterpret_cast<PyObject*>(Py_TYPE(point.ptr())) != point_class.ptr()) return std::nullopt;
        // The instance dict holds the coordinates; a point without a dict is
        // not one the constructor made.
        PyObject* dict = PyObject_GenericGetDict(point.ptr(), nullptr);
        if (dict == nullptr) rt::throw_current();
        Object owned = rt::adopt(dict);
        numeric::Coordinates c;
        PyObject* x = PyDict_GetItemWithError(dict, stored_x.get());
        PyObject* y = x ? PyDict_GetItemWithError(dict, stored_y.get()) : nullptr;
        PyObject* z = y ? PyDict_GetItemWithError(dict, stored_z.get()) : nullptr;
        if (PyErr_Occurred()) rt::throw_current();
        const NumberRange& range = ranges::polyline_coordinate;
        if (z == nullptr || !plain_number(x, range, c.x) || !plain_number(y, range, c.y) ||
            !plain_number(z, range, c.z))
            return std::nullopt;
        result.coordinates.push_back(c);
    }
    return result;
}

std::optional<double> plain_value(Handle value) {
    double result;
    if (!plain_value(value.ptr(), result)) return std::nullopt;
    return result;
}

std::optional<numeric::Tolerances> tolerances(const Frame& f) {
    Object relative = f.global(names::isclose_rtol), absolute = f.global(names::isclose_atol);
    numeric::Tolerances t;
    if (!exact_double(relative.ptr(), t.relative) || !exact_double(absolute.ptr(), t.absolute))
        return std::nullopt;
    // math.isclose refuses negative tolerances: the object path raises that
    if (!(t.relative >= 0.0 && t.absolute >= 0.0 && t.relative < 1.0 && t.absolute < 1.0))
        return std::nullopt;
    return t;
}

bool inherits_own_member(const Frame& f, Handle object, const Name& name) {
    PyObject* member = _PyType_Lookup(Py_TYPE(object.ptr()), name.get());  // borrowed
    if (member == nullptr) return false;
    if (PyObject_TypeCheck(member, &PyProperty_Type)) {
        Object getter = rt::getattr(member, fget);
        return rt::is_native_function(getter) && own_function_object(f, getter);
    }
    return rt::is_native_function(member) && own_function_object(f, member);
}

bool own_function(const Frame& f, const Name& name) {
    Object value = f.global(name);
    if (!rt::is_native_function(value) || !own_function_object(f, value)) return false;
    PyObject* qualname = reinterpret_cast<rt::NativeFunction*>(value.ptr())->func_qualname;
    return PyUnicode_CompareWithASCIIString(qualname, name.text()) == 0;
}

bool own_pairs(const Frame& f) { return own_function(f, names::current_next); }

bool own_line_algebra(const Frame& f) {
    if (!math_isclose.matches(rt::getattr(f.global(names::math), names::isclose))) return false;
    return own_class(f, names::Point, point_memo) && own_class(f, names::Vector, vector_memo) &&
           own_class(f, names::Line, line_memo) && own_pairs(f) && tolerances(f).has_value();
}

namespace {

// ------------------------------------------------------------ construction

constexpr rt::Signature polyline_init_signature{
    self_parameter(), positional("points", "List[Point]"),
    keyword_only("color", "Color", defaults::expression(black_color)),
    keyword_only("identifier", "str", defaults::none())};
Object polyline_init(const Arguments<polyline_init_signature>& f) {
    Handle self = f.self();
    rt::call_with_keywords(rt::getattr(f.super(self), names::init), {},
                           {{&names::identifier_keyword, f["identifier"]}});
    rt::setattr(self, names::orig_points, f["points"]);
    rt::setattr(self, names::color, f["color"]);
    return rt::none();
}

// ------------------------------------------------------------ the points

const Name dot_name{"dot"};

// Reads the matrix for one point: (x, y, z, 1), multiplied as a column, the
// fourth component dropped, the first three (numpy doubles) made a Point.
Object transformed_point(const Frame& f, Handle self, Handle stored) {
    Object values = rt::steal(PySequence_List(stored.ptr()));
    Object one = rt::steal(PyLong_FromLong(1));
    rt::check(PyList_Append(values.ptr(), one.ptr()));
    Object homogeneous = rt::steal(PyList_AsTuple(values.ptr()));
    Object matrix = rt::getattr(self, names::transformation);
    Object product = rt::call_method(matrix, dot_name, homogeneous);
    Object first_three = rt::steal(PySequence_GetSlice(product.ptr(), 0, 3));
    Object arguments = rt::steal(PySequence_Tuple(first_three.ptr()));
    return rt::steal(PyObject_Call(f.global(names::Point).ptr(), arguments.ptr(), nullptr));
}

// The matrix as 16 doubles in row order, when it is an exact numpy array of
// 4x4 float64 values.
std::optional<std::array<double, 16>> matrix_values(Handle matrix) {
    std::array<double, 16> values;
    constexpr Py_ssize_t shape[] = {4, 4};
    if (!numpy::read_doubles(matrix, shape, values.data())) return std::nullopt;
    return values;
}

// The stored coordinates of one item, when iterating it would give them
// directly: an exact tuple of three plain numbers, or a point of the
// module's own, unchanged Point class.
bool stored_coordinates(Handle stored, Handle point_class, numeric::Coordinates& c) {
    PyObject* item = stored.ptr();
    PyObject *x, *y, *z;
    Object dict;
    if (PyTuple_CheckExact(item)) {
        if (PyTuple_GET_SIZE(item) != 3) return false;
        x = PyTuple_GET_ITEM(item, 0), y = PyTuple_GET_ITEM(item, 1), z = PyTuple_GET_ITEM(item, 2);
    } else if (reinterpret_cast<PyObject*>(Py_TYPE(item)) == point_class.ptr()) {
        PyObject* instance_dict = PyObject_GenericGetDict(item, nullptr);
        if (instance_dict == nullptr) rt::throw_current();
        dict = rt::adopt(instance_dict);
        x = PyDict_GetItemWithError(instance_dict, stored_x.get());
        y = x ? PyDict_GetItemWithError(instance_dict, stored_y.get()) : nullptr;
        z = y ? PyDict_GetItemWithError(instance_dict, stored_z.get()) : nullptr;
        if (PyErr_Occurred()) rt::throw_current();
        if (z == nullptr) return false;
    } else {
        return false;
    }
    for (auto [value, out] : {std::pair{x, &c.x}, std::pair{y, &c.y}, std::pair{z, &c.z}}) {
        if (!plain_value(value, *out) || !std::isfinite(*out)) return false;
    }
    return true;
}

// `points` on doubles: for a matrix that only translates (every product then
// exact, see numeric::translate_point) and items whose coordinates are plain
// numbers, the Points are made at once from the doubles numpy would give.
// `which` picks the points to make: all of them (-1), or only the first (0)
// or the last (1) for start_point and end_point, every item still checked
// so that an item `points` would fail on still makes the object path fail.
std::optional<List> points_on_doubles(const Frame& f, Handle self, int which = -1) {
    auto matrix = matrix_values(rt::getattr(self, names::transformation));
    if (!matrix || !numeric::is_translation(matrix->data())) return std::nullopt;
    Object stored = rt::getattr(self, names::orig_points);
    if (!PyList_CheckExact(stored.ptr()) && !PyTuple_CheckExact(stored.ptr())) return std::nullopt;
    if (!own_class(f, names::Point, point_memo)) return std::nullopt;
    // The object path's products are numpy's float64 scalars.
    if (rt::getattr(f.global(names::np), names::float64).ptr() !=
        reinterpret_cast<PyObject*>(numpy::float64_type()))
        return std::nullopt;
    Object point_class = f.global(names::Point);
    Py_ssize_t n = PySequence_Fast_GET_SIZE(stored.ptr());
    PyObject** items = PySequence_Fast_ITEMS(stored.ptr());
    std::vector<numeric::Point3> world(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        numeric::Coordinates c;
        if (!stored_coordinates(items[i], point_class, c)) return std::nullopt;
        world[static_cast<std::size_t>(i)] = numeric::translate_point(matrix->data(), {c.x, c.y, c.z});
    }
    if (which >= 0) {
        if (world.empty()) return std::nullopt;  // the general read raises IndexError
        world = {which == 0 ? world.front() : world.back()};
    }
    List result;
    for (const numeric::Point3& p : world) {
        result.append(rt::call(point_class, numpy::float64_scalar(p.x), numpy::float64_scalar(p.y),
                               numpy::float64_scalar(p.z)));
    }
    return result;
}

constexpr rt::Signature polyline_points_signature{self_parameter()};
Object polyline_points(const Arguments<polyline_points_signature>& f) {
    Handle self = f.self();
    if (auto points = points_on_doubles(f, self)) return std::move(*points);
    Object stored = rt::getattr(self, names::orig_points);
    List result;
    rt::for_each(stored, [&](Handle p) { result.append(transformed_point(f, self, p)); });
    return result;
}

const Name x_key{"x"}, y_key{"y"};

constexpr rt::Signature polyline_deserialize_signature{cls_parameter(), positional("points", "List[dict]")};
Object polyline_deserialize(const Arguments<polyline_deserialize_signature>& f) {
    List result;
    rt::for_each(f["points"], [&](Handle entry) {
        Object x = rt::get_item(entry, x_key.handle());
        Object y = rt::get_item(entry, y_key.handle());
        result.append(rt::call(f.global(names::Point), x, y));
    });
    return rt::call(f.self(), result);
}

constexpr rt::Signature polyline_from_lines_signature{cls_parameter(), positional("lines", "Sequence[Line]")};
Object polyline_from_lines(const Arguments<polyline_from_lines_signature>& f) {
    List collected;
    long i = 0;
    rt::for_each(f["lines"], [&](Handle line) {
        if (i == 0) {
            collected.append(rt::getattr(line, names::start_point));
        } else {
            Handle last = item(collected, length(collected) - 1);
            if (!equal(last, rt::getattr(line, names::start_point))) {
                rt::raise(PyExc_ValueError,
                          "Start point of line %ld does not coincide with end point of previous line.", i);
            }
        }
        collected.append(rt::getattr(line, names::end_point));
        ++i;
    });
    return rt::call(f.self(), collected);
}

constexpr rt::Signature polyline_is_equal_to_signature{self_parameter(), positional("other", "'Polyline'")};
Object polyline_is_equal_to(const Arguments<polyline_is_equal_to_signature>& f) {
    Object mine = points_of(f.self()), theirs = points_of(f["other"]);
    Py_ssize_t n = PyObject_Size(mine.ptr());
    if (n < 0) rt::throw_current();
    Py_ssize_t m = PyObject_Size(theirs.ptr());
    if (m < 0) rt::throw_current();
    if (n != m) return rt::boolean(false);
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!equal(rt::get_item(mine, i), rt::get_item(theirs, i))) return rt::boolean(false);
    }
    return rt::boolean(true);
}

constexpr rt::Signature polyline_start_point_signature{self_parameter()};
Object polyline_start_point(const Arguments<polyline_start_point_signature>& f) {
    if (inherits_own_member(f, f.self(), names::points)) {
        if (auto first = points_on_doubles(f, f.self(), 0)) return rt::get_item(*first, 0);
    }
    return rt::get_item(points_of(f.self()), 0);
}

constexpr rt::Signature polyline_end_point_signature{self_parameter()};
Object polyline_end_point(const Arguments<polyline_end_point_signature>& f) {
    if (inherits_own_member(f, f.self(), names::points)) {
        if (auto last = points_on_doubles(f, f.self(), 1)) return rt::get_item(*last, 0);
    }
    return rt::get_item(points_of(f.self()), -1);
}

constexpr rt::Signature polyline_lines_signature{self_parameter()};
Object polyline_lines(const Arguments<polyline_lines_signature>& f) {
    Object points = as_list(points_of(f.self()));
    List result;
    for_each_pair(f, points, [&](Py_ssize_t, Handle a, Handle b) {
        if (auto line = line_or_nothing(f, a, b)) result.append(*line);
    });
    return result;
}

// The first extreme met of one coordinate; a value that compares neither
// way (nan) never replaces it.
Object extreme(Handle self, const Name& coordinate, int comparison) {
    Object result = rt::none();
    rt::for_each(points_of(self), [&](Handle point) {
        Object value = rt::getattr(point, coordinate);
        if (result.is_none() || rt::check(PyObject_RichCompareBool(value.ptr(), result.ptr(), comparison))) {
            result = value;
        }
    });
    return result;
}

constexpr rt::Signature polyline_extent_signature{self_parameter()};
Object polyline_x_min(const Arguments<polyline_extent_signature>& f) {
    return extreme(f.self(), names::x, Py_LT);
}
Object polyline_x_max(const Arguments<polyline_extent_signature>& f) {
    return extreme(f.self(), names::x, Py_GT);
}
Object polyline_y_min(const Arguments<polyline_extent_signature>& f) {
    return extreme(f.self(), names::y, Py_LT);
}
Object polyline_y_max(const Arguments<polyline_extent_signature>& f) {
    return extreme(f.self(), names::y, Py_GT);
}
Object polyline_z_min(const Arguments<polyline_extent_signature>& f) {
    return extreme(f.self(), names::z, Py_LT);
}
Object polyline_z_max(const Arguments<polyline_extent_signature>& f) {
    return extreme(f.self(), names::z, Py_GT);
}

constexpr rt::Signature polyline_get_reversed_polyline_signature{self_parameter()};
Object polyline_get_reversed_polyline(const Arguments<polyline_get_reversed_polyline_signature>& f) {
    Object points = rt::steal(PySequence_List(points_of(f.self()).ptr()));
    rt::check(PyList_Reverse(points.ptr()));
    return new_polyline(f, points);
}

constexpr rt::Signature polyline_serialize_signature{self_parameter()};
Object polyline_serialize(const Arguments<polyline_serialize_signature>& f) {
    List result;
    rt::for_each(points_of(f.self()), [&](Handle point) {
        Object entry = rt::steal(PyDict_New());
        rt::check(PyDict_SetItem(entry.ptr(), x_key.get(), rt::getattr(point, names::x).ptr()));
        rt::check(PyDict_SetItem(entry.ptr(), y_key.get(), rt::getattr(point, names::y).ptr()));
        result.append(entry);
    });
    return result;
}

constexpr rt::Signature polyline_filter_duplicate_points_signature{self_parameter()};
Object polyline_filter_duplicate_points(const Arguments<polyline_filter_duplicate_points_signature>& f) {
    Object points = as_list(points_of(f.self()));
    List result;
    result.append(rt::get_item(points, 0));  // IndexError for no points
    for (Py_ssize_t i = 1; i < length(points); ++i) {
        if (!equal(item(points, i), item(points, i - 1))) result.append(item(points, i));
    }
    return new_polyline(f, result);
}

// math.isclose(c, prev) with its default tolerances, through the module's math.
bool default_isclose(const Frame& f, Handle a, Handle b) {
    Object isclose = rt::getattr(f.global(names::math), names::isclose);
    double x, y;
    if (math_isclose.matches(isclose) && exact_double(a.ptr(), x) && exact_double(b.ptr(), y)) {
        return numeric::isclose(x, y, numeric::default_relative, 0.0);
    }
    return rt::is_true(rt::call(isclose, a, b));
}

Object monotonic(const Frame& f, Handle self, const Name& coordinate, Handle strict) {
    Object previous;
    bool monotonic = true;
    rt::for_each(points_of(self), [&](Handle point) {
        Object c = rt::getattr(point, coordinate);
        if (previous) {
            if (rt::is_true(strict)) {
                monotonic = !(default_isclose(f, c, previous) ||
                              rt::check(PyObject_RichCompareBool(c.ptr(), previous.ptr(), Py_LT)));
            } else {
                bool below = rt::check(PyObject_RichCompareBool(c.ptr(), previous.ptr(), Py_LT)) != 0;
                monotonic = !(below && !default_isclose(f, c, previous));
            }
        }
        previous = c;
        return monotonic;
    });
    return rt::boolean(monotonic);
}

constexpr rt::Signature polyline_monotonic_signature{self_parameter(),
                                                     positional("strict", "bool", defaults::boolean(true))};
Object polyline_is_monotonic_ascending_x(const Arguments<polyline_monotonic_signature>& f) {
    return monotonic(f, f.self(), names::x, f["strict"]);
}
Object polyline_is_monotonic_ascending_y(const Arguments<polyline_monotonic_signature>& f) {
    return monotonic(f, f.self(), names::y, f["strict"]);
}

// trimesh.load_path(points as tuples, colors=[(*color, 255)]) on the stored,
// untransformed points: the exporter applies the matrix as the node transform.
constexpr rt::Signature polyline_to_trimesh_signature{self_parameter()};
Object polyline_to_trimesh(const Arguments<polyline_to_trimesh_signature>& f) {
    Handle self = f.self();
    List vertices;
    rt::for_each(rt::getattr(self, names::orig_points),
                 [&](Handle p) { vertices.append(rt::steal(PySequence_Tuple(p.ptr()))); });
    Object components = rt::steal(PySequence_List(rt::getattr(self, names::color).ptr()));
    Object opaque = rt::steal(PyLong_FromLong(255));
    rt::check(PyList_Append(components.ptr(), opaque.ptr()));
    List palette;
    palette.append(rt::steal(PyList_AsTuple(components.ptr())));
    Object loader = rt::getattr(f.global(names::trimesh), load_path);
    return rt::call_with_keywords(loader, {vertices}, {{&colors, palette}});
}

constexpr const char* polyline_init_doc = R"(
        Polyline: a sequence of points joined by straight line segments. A polyline is immutable:
        every operation that changes it returns a changed copy.

        :param points: The points of the polyline, in order.
        :param color: Colour of the polyline in the scene (default: black).
        :param identifier: Identifier of the object in the scene.
        )";

}  // namespace

}  // namespace quarnel::geometry::polyline

namespace quarnel::geometry {

using namespace polyline;

extern const rt::ClassDefinition polyline_class =
    {
        .name = "Polyline",
        .bases = {"TransformableObject"},
        .members =
            {
                rt::method<polyline_init>({.name = "__init__", .doc = polyline_init_doc}),
                rt::property<polyline_points>(
                    {.name = "points",
                     .return_annotation = "List[Point]",
                     .doc = "The points of the polyline, transformed: new points on every read."}),
                rt::method<polyline_deserialize>({.name = "_deserialize",
                                                  .return_annotation = "'Polyline'",
                                                  .doc = "Reads a polyline from its serialised form, a list "
                                                         "of mappings with \"x\" and \"y\"."},
                                                 {decorators::classmethod()}),
                rt::method<polyline_from_lines>(
                    {.name = "from_lines",
                     .return_annotation = "'Polyline'",
                     .doc = "Builds a polyline from lines that each start where the previous one ends."},
                    {decorators::classmethod()}),
                rt::method<polyline_is_equal_to>(
                    {.name = "is_equal_to",
                     .return_annotation = "bool",
                     .doc = "True when both polylines have equal points in the same order."}),
                rt::property<polyline_start_point>({.name = "start_point", .return_annotation = "Point"}),
                rt::property<polyline_end_point>({.name = "end_point", .return_annotation = "Point"}),
                rt::property<polyline_lines>(
                    {.name = "lines",
                     .return_annotation = "List[Line]",
                     .doc = "The segments between consecutive points; coinciding neighbours give none."}),
                rt::property<polyline_x_min>({.name = "x_min", .return_annotation = "Optional[float]"}),
                rt::property<polyline_x_max>({.name = "x_max", .return_annotation = "Optional[float]"}),
                rt::property<polyline_y_min>({.name = "y_min", .return_annotation = "Optional[float]"}),
                rt::property<polyline_y_max>({.name = "y_max", .return_annotation = "Optional[float]"}),
                rt::property<polyline_z_min>({.name = "z_min", .return_annotation = "Optional[float]"}),
                rt::property<polyline_z_max>({.name = "z_max", .return_annotation = "Optional[float]"}),
                rt::method<polyline_get_reversed_polyline>(
                    {.name = "get_reversed_polyline", .return_annotation = "'Polyline'"}),
                rt::method<polyline_serialize>(
                    {.name = "serialize",
                     .return_annotation = "List[dict]",
                     .doc =
                         "The serialisable form: one mapping with \"x\" and \"y\" per transformed point."}),
                rt::method<polyline_filter_duplicate_points>({.name = "filter_duplicate_points",
                                                              .return_annotation = "'Polyline'",
                                                              .doc = "A polyline without points that equal "
                                                                     "their predecessor."}),
                rt::method<polyline_is_monotonic_ascending_x>(
                    {.name = "is_monotonic_ascending_x", .return_annotation = "bool"}),
                rt::method<polyline_is_monotonic_ascending_y>(
                    {.name = "is_monotonic_ascending_y", .return_annotation = "bool"}),
                intersections_with_polyline_member(),
                intersections_with_x_location_member(),
                point_is_on_polyline_member(),
                get_polyline_between_member(),
                find_overlaps_member(),
                combine_with_member(),
                concatenate_member(),
                split_member(),
                get_lowest_or_highest_profile_x_member(),
                find_lowest_or_highest_profile_member(),
                rt::method<polyline_to_trimesh>(
                    {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
            },
};

}  // namespace quarnel::geometry
