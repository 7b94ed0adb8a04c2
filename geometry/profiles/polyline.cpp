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

// Both names serve polyline_to_trimesh: load_path is the attribute looked up on the trimesh
// module, colors the keyword its palette is passed under.
const Name load_path{"load_path"}, colors{"colors"};
// Keys in a Point's instance dict. The array below lists them as x, y, z, and point_coordinates
// relies on that order when it copies values[0..2] into c.x, c.y and c.z.
const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};

// The fields that the fast paths read from instance dicts.
const Name* const point_fields[] = {&stored_x, &stored_y, &stored_z};
// The order is fixed by translated_points, which takes fields[0] as the stored sequence and
// fields[1] as the matrix.
const Name* const polyline_fields[] = {&names::orig_points, &names::transformation};

// `points` made from doubles: the object path iterates each stored item
// (Point.__iter__), reads the polyline's matrix and makes a Point of the
// product.
const rt::FastPath points_fast_path{
    "polyline points",
    {"Polyline.points",
     "Polyline.start_point",
     "Polyline.end_point",
     "Polyline.lines",
     "Polyline.x_min",
     "Polyline.x_max",
     "Polyline.y_min",
     "Polyline.y_max",
     "Polyline.z_min",
     "Polyline.z_max",
     "Polyline.is_equal_to",
     "Polyline.get_reversed_polyline",
     "Polyline.serialize",
     "Polyline.filter_duplicate_points",
     "Polyline.is_monotonic_ascending_x",
     "Polyline.is_monotonic_ascending_y",
     "Polyline.get_polyline_between",
     "Polyline.combine_with",
     "Polyline._concatenate",
     "Polyline.get_lowest_or_highest_profile_x",
     "Polyline._find_lowest_or_highest_profile"},
    {rt::relies_on::class_as_defined(names::Polyline), rt::relies_on::class_as_defined(names::Point)}};

// math.isclose(c, prev) with its default tolerances on doubles, as the
// monotonicity tests call it through the module's math.
const rt::FastPath default_isclose_fast_path{
    "polyline default isclose",
    {"Polyline.is_monotonic_ascending_x", "Polyline.is_monotonic_ascending_y",
     "Polyline.get_lowest_or_highest_profile_x"},
    {rt::relies_on::module_function(names::math, names::isclose)}};

// The module global `name` (borrowed; the module dict holds it), or null,
// looked up without running code (the guard allowed a fast path, so the
// globals hold exact str keys only).
PyObject* global_value(const Frame& f, const Name& name) {
    // A null result has two meanings here: the key is absent (no exception set) or the lookup
    // failed (exception set). The next line tells them apart, so callers see null only for a
    // missing global.
    PyObject* value = PyDict_GetItemWithError(f.globals().ptr(), name.get());
    if (value == nullptr && PyErr_Occurred()) rt::throw_current();
    return value;
}

}  // namespace

// What a walk over consecutive pairs relies on: `_current_next` under its global name, and the
// tee, next and zip that it calls. If any of them is replaced, the pairs have to come from the
// Python function.
const rt::FastPath pairs_fast_path{
    "polyline pairs",
    {"Polyline.lines", "Polyline.intersections_with_x_location", "Polyline.split", "Polyline.find_overlaps"},
    {rt::relies_on::global(names::current_next), rt::relies_on::global(names::tee),
     rt::relies_on::builtin(names::next), rt::relies_on::builtin(names::zip)}};

// ----------------------------------------------------------------- helpers

Object points_of(Handle polyline) { return rt::getattr(polyline, names::points); }

// An exact list comes back as the same object, not a copy, so later changes to it stay visible to
// the caller; anything else is copied into a new list. Either way the result is an exact list, on
// which the PyList macros can be used.
Object as_list(Handle sequence) {
    if (PyList_CheckExact(sequence.ptr())) return rt::borrow(sequence);
    return rt::steal(PySequence_List(sequence.ptr()));
}

// PyObject_RichCompareBool counts an object as equal to itself without calling __eq__, as Python's
// list comparison does, and gives -1 when the comparison raises. The comparison can run Python
// code, so callers must hold both operands.
bool equal(Handle a, Handle b) { return rt::check(PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ)) != 0; }

// An empty list has no last item and gives false. The last item is held for the comparison because
// an __eq__ that shrinks the list would otherwise free it while it is being compared.
bool last_equals(Handle list, Handle value) {
    Py_ssize_t n = length(list);
    if (n == 0) return false;
    Object last = rt::borrow(PyList_GET_ITEM(list.ptr(), n - 1));
    return equal(value, last);
}

// The class is looked up as a module global at each call, not taken from the source polyline, so a
// subclass instance also yields a plain Polyline. Only points are passed: colour and identifier
// fall back to the constructor's defaults.
Object new_polyline(const Frame& f, Handle points) { return rt::call(f.global(names::Polyline), points); }

// A ValueError from the Line constructor, which is how it refuses coinciding ends, means "no line
// here" and is cleared; leaving it set would make a later C API call appear to fail. Every other
// exception goes on to the caller.
std::optional<Object> line_or_nothing(const Frame& f, Handle a, Handle b) {
    PyObject* line = PyObject_CallFunctionObjArgs(f.global(names::Line).ptr(), a.ptr(), b.ptr(), nullptr);
    if (line != nullptr) return rt::adopt(line);
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) rt::throw_current();
    PyErr_Clear();
    return std::nullopt;
}

// ------------------------------------------------------------ fast paths

FastCall::FastCall(const Frame& f, const rt::FastPath& path, bool with_tolerances)
    : guard_(f.guard()), interrupt_(interrupt_on_signals()) {
    // Returning without setting usable_ is how a refusal is reported, so callers test usable()
    // before they rely on anything else in the object.
    if (!guard_.may_run(path)) return;
    // Taken directly after may_run agreed, so the recorded value belongs to the state in which the
    // path was allowed.
    changes_ = rt::Guard::changes;
    if (!with_tolerances) {
        usable_ = true;
        return;
    }
    // The tolerances are read at every call, as the object path reads them.
    PyObject* relative = global_value(f, names::isclose_rtol);
    // Both globals are looked up before either is tested. A missing one leaves the call unusable
    // rather than raising here, so the object path meets the missing name itself. The range test
    // further down is written with comparisons that nan fails, and its upper bound of 1.0 also
    // keeps infinity out.
    PyObject* absolute = global_value(f, names::isclose_atol);
    if (relative == nullptr || absolute == nullptr || !exact_double(relative, tolerances_.relative) ||
        !exact_double(absolute, tolerances_.absolute))
        return;
    // math.isclose refuses negative tolerances: the object path raises that
    usable_ = tolerances_.relative >= 0.0 && tolerances_.absolute >= 0.0 && tolerances_.relative < 1.0 &&
              tolerances_.absolute < 1.0;
}

namespace {

// The coordinates of an exact Point whose class the guard verified, from
// its instance dict; runs no code.
bool point_coordinates(const rt::Guard& guard, PyTypeObject* point_type, PyObject* point,
                       const NumberRange& range, numeric::Coordinates& c) {
    // The type must match exactly: a subclass could override the x, y or z property, and the
    // instance dict would then no longer tell what reading the property gives.
    if (Py_TYPE(point) != point_type) return false;
    PyObject* values[3];
    // The checks stop at the first failure, so c may be partly written when this returns false and
    // must then be discarded.
    return guard.read_fields(point, point_fields, values) && plain_number(values[0], range, c.x) &&
           plain_number(values[1], range, c.y) && plain_number(values[2], range, c.z);
}

}  // namespace

// Turns a list of Points into doubles while keeping the Points themselves in a tuple. One item
// that is not an exact Point, or holds a coordinate outside the range, rejects the whole list; an
// empty list gives an empty snapshot.
std::optional<Snapshot> snapshot(FastCall& fast, Handle points) {
    if (!PyList_CheckExact(points.ptr())) return std::nullopt;
    // `made` stays empty and the class null because the tuple already holds a Point for each
    // index; Snapshot::item tests `items` first and never reaches the other two in this case.
    Snapshot result{rt::steal(PyList_AsTuple(points.ptr())), {}, {}, nullptr};
    PyTypeObject* point_type = fast.original_type(names::Point);
    Py_ssize_t n = PyTuple_GET_SIZE(result.items.ptr());
    result.coordinates.resize(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        // A step may answer a signal, whose handler could change the caller's list. The walk goes
        // over the tuple, so its length and items stay as they were copied.
        fast.step();
        if (!point_coordinates(fast.guard(), point_type, PyTuple_GET_ITEM(result.items.ptr(), i),
                               ranges::polyline_coordinate, result.coordinates[static_cast<std::size_t>(i)]))
            return std::nullopt;
    }
    return result;
}

// A snapshot has two forms. With `items` set, the original Point is returned; otherwise the Point
// is made from the doubles on first request and kept in `made`, so asking twice for an index gives
// the same object. The handle is borrowed: it lives as long as the snapshot does.
Handle Snapshot::item(std::size_t i) {
    if (items) return PyTuple_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i));
    Object& point = made[i];
    if (!point) {
        const numeric::Coordinates& c = coordinates[i];
        // The coordinates are wrapped as numpy float64 because a read of `points` takes them from
        // a numpy product; plain floats would give Points whose coordinates have another type.
        point = rt::call(point_class, numpy::float64_scalar(c.x), numpy::float64_scalar(c.y),
                         numpy::float64_scalar(c.z));
    }
    return point;
}

// Tries the doubles first, which makes no Point until one is asked for. When the matrix does more
// than translate, or the stored items do not qualify, it reads `points` in full and takes the
// snapshot of that list.
std::optional<Snapshot> snapshot_of(FastCall& fast, Handle polyline) {
    if (auto world = translated_points(fast, polyline)) {
        // `items` is left null on purpose, which sends Snapshot::item to the lazily made Points;
        // `made` gets one empty slot per point for it.
        Snapshot result{Object(), {}, std::vector<Object>(world->size()), fast.original(names::Point)};
        result.coordinates.reserve(world->size());
        for (const numeric::Point3& p : *world) {
            // what snapshot() accepts of the Points that `points` would make
            double values[] = {p.x, p.y, p.z};
            // The limit is tested after translating, since a stored value within range can leave
            // it once the offset is added. The negated `<=` also rejects nan, which a plain `>`
            // would let through.
            for (double value : values) {
                if (!(std::fabs(value) <= ranges::polyline_coordinate.largest)) return std::nullopt;
            }
            result.coordinates.push_back({p.x, p.y, p.z});
        }
        return result;
    }
    // Reading `points` can run Python code, such as an overriding property, so the conditions of
    // the fast path are checked again on the next lines before the result is handed out.
    auto result = snapshot(fast, points_of(polyline));
    fast.check();
    return result;
}

// Reads a point given by the caller as either a tuple of two or three numbers or an exact Point.
// The tuple (1.5, 2.0) gives {1.5, 2.0, 0.0}; a tuple of another length, a subclass of Point or a
// list gives nothing, and the caller has to take the object path.
std::optional<numeric::Coordinates> point_argument(const FastCall& fast, Handle point) {
    numeric::Coordinates c{0.0, 0.0, 0.0};  // Point's default z, the int 0
    if (PyTuple_CheckExact(point.ptr())) {
        Py_ssize_t n = PyTuple_GET_SIZE(point.ptr());
        if (n != 2 && n != 3) return std::nullopt;
        double* out[] = {&c.x, &c.y, &c.z};
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (!exact_double(PyTuple_GET_ITEM(point.ptr(), i), *out[i])) return std::nullopt;
        }
    } else if (!point_coordinates(fast.guard(), fast.original_type(names::Point), point.ptr(),
                                  ranges::exact_or_float64, c)) {
        return std::nullopt;
    }
    // Applies to both forms: an infinite or nan coordinate counts as no usable point.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
    return c;
}

// `result` is uninitialised until plain_number accepts the value, so it is returned only after
// that test.
std::optional<double> plain_value(Handle value) {
    double result;
    if (!plain_number(value.ptr(), ranges::exact_or_float64, result)) return std::nullopt;
    return result;
}

namespace {

// ------------------------------------------------------------ construction

constexpr rt::Signature polyline_init_signature{
    self_parameter(), positional("points", "List[Point]"),
    keyword_only("color", "Color", defaults::expression(black_color)),
    keyword_only("identifier", "str", defaults::none())};
// The base initialiser runs first and receives only the identifier, by keyword. Points and colour
// are set afterwards through ordinary attribute assignment, and nothing is checked or converted
// here: an unsuitable item shows up only when `points` is read.
Object polyline_init(const Arguments<polyline_init_signature>& f) {
    Handle self = f.self();
    rt::call_with_keywords(rt::getattr(f.super(self), names::init), {},
                           {{&names::identifier_keyword, f["identifier"]}});
    rt::setattr(self, names::orig_points, f["points"]);
    rt::setattr(self, names::color, f["color"]);
    return rt::none();
}

// ------------------------------------------------------------ the points

// Reads the matrix for one point: (x, y, z, 1), multiplied as a column, the
// fourth component dropped, the first three (numpy doubles) made a Point.
Object transformed_point(const Frame& f, Handle self, Handle stored) {
    // Iterating the item into a new list keeps the stored point unchanged when the 1 is appended.
    // With a matrix that translates by (10, 0, 0), the item (1, 2, 3) becomes (1, 2, 3, 1), the
    // product is (11, 2, 3, 1), and the result is Point(11, 2, 3).
    Object values = rt::steal(PySequence_List(stored.ptr()));
    Object one = rt::steal(PyLong_FromLong(1));
    rt::check(PyList_Append(values.ptr(), one.ptr()));
    Object homogeneous = rt::steal(PyList_AsTuple(values.ptr()));
    // Read again for each point, so code that replaces the matrix during the walk affects the
    // points still to come. translated_points differs here: it reads the matrix once.
    Object matrix = rt::getattr(self, names::transformation);
    Object product = rt::call_method(matrix, names::dot, homogeneous);
    Object first_three = rt::steal(PySequence_GetSlice(product.ptr(), 0, 3));
    Object arguments = rt::steal(PySequence_Tuple(first_three.ptr()));
    return rt::steal(PyObject_Call(f.global(names::Point).ptr(), arguments.ptr(), nullptr));
}

// The matrix as 16 doubles in row order, when it is an exact numpy array of
// 4x4 float64 values.
std::optional<std::array<double, 16>> matrix_values(Handle matrix) {
    // The array is filled only when read_doubles succeeds, so it must not be used before that
    // test. In row order the entry for row r and column c is values[4 * r + c], which puts the
    // translation of x, y and z at 3, 7 and 11.
    std::array<double, 16> values;
    constexpr Py_ssize_t shape[] = {4, 4};
    if (!numpy::read_doubles(matrix, shape, values.data())) return std::nullopt;
    return values;
}

// The stored coordinates of one item, when iterating it gives them without
// running code: an exact tuple of three plain numbers, or an exact Point
// holding them in its instance dict.
bool stored_coordinates(const rt::Guard& guard, PyTypeObject* point_type, PyObject* item,
                        numeric::Coordinates& c) {
    if (PyTuple_CheckExact(item)) {
        // A pair would give only three components once the 1 is appended, which a 4x4 matrix
        // cannot multiply. Such an item is left to transformed_point, so that the error comes from
        // there.
        if (PyTuple_GET_SIZE(item) != 3) return false;
        double* out[] = {&c.x, &c.y, &c.z};
        for (Py_ssize_t i = 0; i < 3; ++i) {
            if (!plain_number(PyTuple_GET_ITEM(item, i), ranges::exact_or_float64, *out[i])) return false;
        }
    } else if (!point_coordinates(guard, point_type, item, ranges::exact_or_float64, c)) {
        return false;
    }
    // Plain addition matches the matrix product only for finite values. With x infinite, the
    // product for y contains 0 * inf, which is nan, whereas adding the offset would leave y an
    // ordinary number.
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
}

// `points` on doubles: for an exact Polyline whose matrix only translates
// (every product then exact, see numeric::translate_point) and items whose
// coordinates are plain numbers, the Points are made at once from the
// doubles numpy would give. `which` picks the points to make: all of them
// (-1), or only the first (0) or the last (1) for start_point and end_point,
// every item still checked so that an item `points` would fail on still
// makes the object path fail.
std::optional<List> points_on_doubles(const Frame& f, Handle self, int which = -1) {
    // No tolerances are asked for, as nothing is compared here; unusual values in the two
    // tolerance globals therefore do not block this path.
    FastCall fast(f, points_fast_path, false);
    if (!fast.usable()) return std::nullopt;
    auto world = translated_points(fast, self);
    if (!world) return std::nullopt;
    if (which >= 0) {
        // The whole vector is replaced by the one point wanted. The braces copy that point before
        // the assignment, so reading from the vector being overwritten is valid. The loop below
        // then makes a single Point.
        if (world->empty()) return std::nullopt;  // the general read raises IndexError
        *world = {which == 0 ? world->front() : world->back()};
    }
    PyObject* point_class = fast.original(names::Point);
    List result;
    for (const numeric::Point3& p : *world) {
        fast.step();
        result.append(rt::call(point_class, numpy::float64_scalar(p.x), numpy::float64_scalar(p.y),
                               numpy::float64_scalar(p.z)));
    }
    return result;
}

}  // namespace

// The stored sequence is copied into a tuple first and the matrix read once:
// the walk answers signals, and a handler that changed the list or the matrix
// meanwhile leaves this read to finish on what it copied.
std::optional<std::vector<numeric::Point3>> translated_points(FastCall& fast, Handle self) {
    // A subclass may define `points` differently, so only an exact Polyline qualifies.
    if (Py_TYPE(self.ptr()) != fast.original_type(names::Polyline)) return std::nullopt;
    PyObject* fields[2];
    if (!fast.guard().read_fields(self, polyline_fields, fields)) return std::nullopt;
    Object stored = rt::borrow(fields[0]);  // held: allocating may run a finalizer
    auto matrix = matrix_values(fields[1]);
    // A rotation, a scaling or an array that is not 4x4 float64 ends the attempt before any item
    // is looked at.
    if (!matrix || !numeric::is_translation(matrix->data())) return std::nullopt;
    if (!PyList_CheckExact(stored.ptr()) && !PyTuple_CheckExact(stored.ptr())) return std::nullopt;
    Object items = rt::steal(PySequence_Tuple(stored.ptr()));  // runs no code for a list or tuple
    Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
    PyTypeObject* point_type = fast.original_type(names::Point);
    std::vector<numeric::Point3> world(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        fast.step();
        numeric::Coordinates c;
        // One unsuitable item rejects the whole read, so the result is either complete or absent
        // and never mixes doubles with points made the general way.
        if (!stored_coordinates(fast.guard(), point_type, PyTuple_GET_ITEM(items.ptr(), i), c))
            return std::nullopt;
        world[static_cast<std::size_t>(i)] = numeric::translate_point(matrix->data(), {c.x, c.y, c.z});
    }
    return world;
}

namespace {

constexpr rt::Signature polyline_points_signature{self_parameter()};
// Tries the doubles, then falls back to transforming the stored items one by one. A Restart thrown
// during the attempt is swallowed because nothing has been handed out yet: the general read starts
// afresh from the stored sequence.
Object polyline_points(const Arguments<polyline_points_signature>& f) {
    Handle self = f.self();
    try {
        if (auto points = points_on_doubles(f, self)) return std::move(*points);
    } catch (const Restart&) {
    }
    Object stored = rt::getattr(self, names::orig_points);
    List result;
    rt::for_each(stored, [&](Handle p) { result.append(transformed_point(f, self, p)); });
    return result;
}
// Shared by _deserialize and serialize, so the mappings that one writes have the keys that the
// other reads.
const Name x_key{"x"}, y_key{"y"};

constexpr rt::Signature polyline_deserialize_signature{cls_parameter(), positional("points", "List[dict]")};
// Only x and y are read, so z takes Point's default: a point (1, 2, 5) that was serialised comes
// back as (1, 2, 0). A missing key raises, and further keys are ignored.
Object polyline_deserialize(const Arguments<polyline_deserialize_signature>& f) {
    List result;
    rt::for_each(f["points"], [&](Handle entry) {
        Object x = rt::get_item(entry, x_key.handle());
        Object y = rt::get_item(entry, y_key.handle());
        result.append(rt::call(f.global(names::Point), x, y));
    });
    // As a classmethod, f.self() is the class, so calling this on a subclass builds that subclass.
    // new_polyline, in contrast, makes a plain Polyline.
    return rt::call(f.self(), result);
}

constexpr rt::Signature polyline_from_lines_signature{cls_parameter(), positional("lines", "Sequence[Line]")};
// Each shared corner is stored once: the lines A-B and B-C give the points A, B, C. After the
// first line a start point is only compared with the last collected point, never added. No lines
// at all give a polyline without points.
Object polyline_from_lines(const Arguments<polyline_from_lines_signature>& f) {
    List collected;
    long i = 0;
    rt::for_each(f["lines"], [&](Handle line) {
        if (i == 0) {
            collected.append(rt::getattr(line, names::start_point));
        } else {
            // points[-1], held while line.start_point is read and compared
            Object last = rt::get_item(collected, -1);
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
// Both `points` are read once, before the lengths are compared, so each is transformed once
// however many items follow. Two polylines without points are equal.
Object polyline_is_equal_to(const Arguments<polyline_is_equal_to_signature>& f) {
    Object mine = points_of(f.self()), theirs = points_of(f["other"]);
    Py_ssize_t n = PyObject_Size(mine.ptr());
    if (n < 0) rt::throw_current();
    Py_ssize_t m = PyObject_Size(theirs.ptr());
    if (m < 0) rt::throw_current();
    // Settles unequal lengths before any Point is compared, and lets a single index serve both
    // sequences below.
    if (n != m) return rt::boolean(false);
    rt::SignalCheck signals;
    for (Py_ssize_t i = 0; i < n; ++i) {
        signals.step();
        if (!equal(rt::get_item(mine, i), rt::get_item(theirs, i))) return rt::boolean(false);
    }
    return rt::boolean(true);
}

constexpr rt::Signature polyline_start_point_signature{self_parameter()};
// The fast attempt makes one Point instead of the whole list. The general read makes all of them
// and raises IndexError when there are none.
Object polyline_start_point(const Arguments<polyline_start_point_signature>& f) {
    try {
        if (auto first = points_on_doubles(f, f.self(), 0)) return rt::get_item(*first, 0);
    } catch (const Restart&) {
    }
    return rt::get_item(points_of(f.self()), 0);
}

constexpr rt::Signature polyline_end_point_signature{self_parameter()};
Object polyline_end_point(const Arguments<polyline_end_point_signature>& f) {
    try {
        // Index 0 is right for the last point too: points_on_doubles returns a list that holds
        // only the point selected by `which`.
        if (auto last = points_on_doubles(f, f.self(), 1)) return rt::get_item(*last, 0);
    } catch (const Restart&) {
    }
    return rt::get_item(points_of(f.self()), -1);
}

constexpr rt::Signature polyline_lines_signature{self_parameter()};
// Joins each point to the next, so n points give at most n - 1 lines, and the last is not joined
// back to the first. For A, B, B, C the middle pair yields no line and the result is A-B, B-C.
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
    // None marks "nothing seen yet" and is also the answer for a polyline without points. It is
    // tested before the comparison, because ordering a number against None raises TypeError.
    Object result = rt::none();
    rt::for_each(points_of(self), [&](Handle point) {
        Object value = rt::getattr(point, coordinate);
        // The comparison is strict, so among equal values the first object is kept: for 3, 1, 1, 2
        // with Py_LT the result is the first 1. A nan in first place stays, since no later value
        // compares below or above it.
        if (result.is_none() || rt::check(PyObject_RichCompareBool(value.ptr(), result.ptr(), comparison))) {
            result = value;
        }
    });
    return result;
}

// One signature serves all six extents. They differ only in the coordinate and the direction of
// the comparison, and each access reads `points` again, so a caller that needs several of them
// pays for the transformation each time.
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
    // The reversal below works in place, so it is done on a copy; an overriding `points` may
    // return a list that is still in use elsewhere.
    Object points = rt::steal(PySequence_List(points_of(f.self()).ptr()));
    rt::check(PyList_Reverse(points.ptr()));
    return new_polyline(f, points);
}

constexpr rt::Signature polyline_serialize_signature{self_parameter()};
// The coordinates written are the transformed ones, so the matrix is already applied in the output
// and is not stored separately; z is left out. PyDict_SetItem takes its own reference, so the
// temporary values may be dropped at once.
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
// Only neighbours are compared: A, A, B, A becomes A, B, A. Each point is tested against its
// predecessor in the source list, not against the last one kept, so a run of points that each
// equal the one before shrinks to its first point, even if the run's ends differ.
Object polyline_filter_duplicate_points(const Arguments<polyline_filter_duplicate_points_signature>& f) {
    Object points = as_list(points_of(f.self()));
    List result;
    result.append(rt::get_item(points, 0));  // IndexError for no points
    // for i in range(1, len(points)): each item read by index when used, as
    // a comparison may have changed the list
    Py_ssize_t n = length(points);
    rt::SignalCheck signals;
    for (Py_ssize_t i = 1; i < n; ++i) {
        signals.step();
        Object current = rt::get_item(points, i), previous = rt::get_item(points, i - 1);
        if (!equal(current, previous)) result.append(rt::get_item(points, i));
    }
    return new_polyline(f, result);
}

// math.isclose(c, prev) with its default tolerances, through the module's math.
bool default_isclose(const Frame& f, Handle a, Handle b) {
    // Plain numbers are compared directly as long as math.isclose is still the original. Other
    // values, or a replaced function, go through the Python call. The absolute tolerance is 0, so
    // near zero only equality counts: 1e-12 and 0 are not close, while 1.0 and 1.0 + 1e-10 are.
    double x, y;
    // the builtin takes a float (numpy's float64 is one) by its double
    if (plain_number(a.ptr(), ranges::exact_or_float64, x) &&
        plain_number(b.ptr(), ranges::exact_or_float64, y) && f.guard().may_run(default_isclose_fast_path))
        return numeric::isclose(x, y, numeric::default_relative, 0.0);
    Object isclose = rt::getattr(f.global(names::math), names::isclose);
    return rt::is_true(rt::call(isclose, a, b));
}

Object monotonic(const Frame& f, Handle self, const Name& coordinate, Handle strict) {
    // Null until the first point has been seen, so that point is compared with nothing; polylines
    // of no points or one point count as monotonic.
    Object previous;
    bool monotonic = true;
    rt::for_each(points_of(self), [&](Handle point) {
        Object c = rt::getattr(point, coordinate);
        if (previous) {
            if (rt::is_true(strict)) {
                // Strict: the step fails when the value is close to the previous one or below it,
                // so 1.0 followed by 1.0 is rejected.
                monotonic = !(default_isclose(f, c, previous) ||
                              rt::check(PyObject_RichCompareBool(c.ptr(), previous.ptr(), Py_LT)));
            } else {
                // Not strict: the step fails only when the value is below the previous one and not
                // close to it. A drop from 1.0 to 1.0 - 1e-12 passes, and isclose is called only
                // when there is a drop.
                bool below = rt::check(PyObject_RichCompareBool(c.ptr(), previous.ptr(), Py_LT)) != 0;
                monotonic = !(below && !default_isclose(f, c, previous));
            }
        }
        // Moves on after every step, so each value is measured against its direct neighbour; small
        // drops that each pass as close are not added up.
        previous = c;
        // Returning false ends the walk at the first failing pair, and the points after it are not
        // read.
        return monotonic;
    });
    return rt::boolean(monotonic);
}

// Strict is the default, so a caller that accepts level stretches has to pass strict=False.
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
// Reads the stored sequence directly, not `points`: with transformed points here, the matrix would
// be applied twice in the scene.
Object polyline_to_trimesh(const Arguments<polyline_to_trimesh_signature>& f) {
    Handle self = f.self();
    List vertices;
    rt::for_each(rt::getattr(self, names::orig_points),
                 [&](Handle p) { vertices.append(rt::steal(PySequence_Tuple(p.ptr()))); });
    // A new list, so that appending the opacity leaves the polyline's own colour untouched: (10,
    // 20, 30) becomes (10, 20, 30, 255). The palette then holds this one tuple, for the single
    // path being loaded.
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

// `extern` is needed because a const at namespace scope is otherwise visible only within its own
// source file. The table binds Python names to the functions above: properties are read without a
// call, and the two classmethods receive the class where other members receive the instance.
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
