// RDWGSConverter: the published approximation series between the Dutch RD
// grid (metres) and WGS84 latitude and longitude (degrees), as two static
// methods of a class without state.
//
// Exact tuples and lists of exact floats and small ints within the domain
// run the series on doubles (numeric/rd_wgs.cpp) while the module global
// RDWGSConverter is the class the module made, unchanged (its reference
// point and its two functions are the module's own); everything else
// performs the same operations on the objects themselves.
#include <span>

#include "geometry/geo/geo.hpp"
#include "geometry/geo/numeric/rd_wgs.hpp"
#include "geometry/kernel/arithmetic.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry {

namespace {

namespace series = numeric;

const Name converter_name{"RDWGSConverter"};
const Name x0_name{"X0"}, y0_name{"Y0"}, phi0_name{"phi0"}, lam0_name{"lam0"};
const Name from_rd_to_wgs_name{"from_rd_to_wgs"}, from_wgs_to_rd_name{"from_wgs_to_rd"};
const Name warnings_name{"warnings"}, warn_name{"warn"};
const Name x_warning{"The given x-coordinate lies outside of the RD coordinate system bounds."};
const Name y_warning{"The given y-coordinate lies outside of the RD coordinate system bounds."};
const Name latitude_warning{"The given latitude lies outside of the RD coordinate system bounds."};
const Name longitude_warning{"The given longitude lies outside of the RD coordinate system bounds."};

// What tells the two conversions apart.
struct Conversion {
    double first_low, first_high, second_low, second_high;  // the domain
    bool integer_bounds;                                    // RD bounds are ints, WGS84 bounds floats
    const Name* first_warning;
    const Name* second_warning;
    double scale;                                 // of the differences to the reference point
    const Name* first_origin;                     // subtracted from the first coordinate
    const Name* second_origin;                    // subtracted from the second coordinate
    std::span<const series::Term> first_series;   // gives the first result
    std::span<const series::Term> second_series;  // gives the second result
    const Name* first_offset;                     // added to the first sum
    const Name* second_offset;                    // added to the second sum
    bool arc_seconds;                             // offset + sum / 3600.0 when set, else sum + offset
    bool (*convert)(double, double, const series::SeriesOrigin&, series::Pair&);
};

const Conversion rd_to_wgs_conversion = {
    series::rd_x_min,
    series::rd_x_max,
    series::rd_y_min,
    series::rd_y_max,
    true,
    &x_warning,
    &y_warning,
    1e-5,
    &x0_name,
    &y0_name,
    series::latitude_terms,
    series::longitude_terms,
    &phi0_name,
    &lam0_name,
    true,
    series::rd_to_wgs,
};

const Conversion wgs_to_rd_conversion = {
    series::wgs_lat_min,
    series::wgs_lat_max,
    series::wgs_lon_min,
    series::wgs_lon_max,
    false,
    &latitude_warning,
    &longitude_warning,
    0.36,
    &phi0_name,
    &lam0_name,
    series::x_terms,
    series::y_terms,
    &x0_name,
    &y0_name,
    false,
    series::wgs_to_rd,
};

void warn(const Frame& f, const Name& message) {
    rt::call(rt::getattr(f.global(warnings_name), warn_name), message.handle());
}

Object bound(const Conversion& c, double value) {
    if (c.integer_bounds) return rt::steal(PyLong_FromDouble(value));
    return rt::steal(PyFloat_FromDouble(value));
}

bool compares(Handle a, Handle b, int operation) {
    return rt::is_true(rt::steal(PyObject_RichCompare(a.ptr(), b.ptr(), operation)));
}

// `coords[index] < low or coords[index] > high`, the item read for each comparison.
bool outside_on_objects(Handle coords, Py_ssize_t index, Handle low, Handle high) {
    if (compares(rt::get_item(coords, index), low, Py_LT)) return true;
    return compares(rt::get_item(coords, index), high, Py_GT);
}

// The first two items of an exact tuple or list, when both are exact floats
// or small ints (item access on those reads them without running code).
bool snapshot(Handle coords, double& first, double& second) {
    PyObject* object = coords.ptr();
    PyObject** items;
    Py_ssize_t size;
    if (PyTuple_CheckExact(object)) {
        items = &PyTuple_GET_ITEM(object, 0);
        size = PyTuple_GET_SIZE(object);
    } else if (PyList_CheckExact(object)) {
        items = &PyList_GET_ITEM(object, 0);
        size = PyList_GET_SIZE(object);
    } else {
        return false;
    }
    return size >= 2 && exact_double(items[0], first) && exact_double(items[1], second);
}

// What the series on doubles and the conversions of GeoPoint rely on: the
// class that the object path reads the reference point from, and whose
// from_rd_to_wgs and from_wgs_to_rd GeoPoint calls.
const rt::FastPath series_on_doubles_path{
    "RD and WGS84 series on doubles",
    {"RDWGSConverter.from_rd_to_wgs", "RDWGSConverter.from_wgs_to_rd", "GeoPoint.from_rd", "GeoPoint.rd"},
    {rt::relies_on::class_as_defined(converter_name)}};

// One reference value of the unchanged class: an exact float or a small
// int, found in its own namespace (such a value has no __get__, and type's
// own attributes have other names).
bool class_number(PyTypeObject* cls, const Name& name, double& value) {
    PyObject* found = _PyType_Lookup(cls, name.get());  // borrowed; owner is the class
    return found != nullptr && exact_double(found, value);
}

// The reference point of the class the module made, as doubles.
bool origin_on_doubles(Handle converter, series::SeriesOrigin& origin) {
    auto* cls = reinterpret_cast<PyTypeObject*>(converter.ptr());
    return class_number(cls, x0_name, origin.x0) && class_number(cls, y0_name, origin.y0) &&
           class_number(cls, phi0_name, origin.phi0) && class_number(cls, lam0_name, origin.lam0);
}

// 0.0 + each term in order: (coefficient * first ** p) * second ** q.
Object sum_on_objects(std::span<const series::Term> terms, Handle first, Handle second) {
    Object sum = rt::floating(0.0);
    for (const series::Term& term : terms) {
        Object p = rt::integer(term.p), q = rt::integer(term.q), coefficient = rt::floating(term.coefficient);
        Object product = rt::binary(PyNumber_Multiply, coefficient,
                                    rt::steal(PyNumber_Power(first.ptr(), p.ptr(), Py_None)));
        product =
            rt::binary(PyNumber_Multiply, product, rt::steal(PyNumber_Power(second.ptr(), q.ptr(), Py_None)));
        sum = rt::binary(PyNumber_Add, sum, product);
    }
    return sum;
}

// The sum placed at the reference point, RDWGSConverter read at this moment.
Object placed(const Frame& f, const Conversion& c, Handle sum, const Name& offset) {
    if (c.arc_seconds) {
        Object reference = rt::getattr(f.global(converter_name), offset);
        Object divisor = rt::floating(3600.0);
        return rt::binary(PyNumber_Add, reference, rt::binary(PyNumber_TrueDivide, sum, divisor));
    }
    return rt::binary(PyNumber_Add, sum, rt::getattr(f.global(converter_name), offset));
}

// scale * (coords[index] - RDWGSConverter.<origin>)
Object difference(const Frame& f, const Conversion& c, Handle coords, Py_ssize_t index, const Name& origin) {
    Object item = rt::get_item(coords, index);
    Object reference = rt::getattr(f.global(converter_name), origin);
    Object scale = rt::floating(c.scale);
    return rt::binary(PyNumber_Multiply, scale, rt::binary(PyNumber_Subtract, item, reference));
}

std::array<Object, 2> series_on_objects(const Frame& f, const Conversion& c, Handle coords) {
    Object first = difference(f, c, coords, 0, *c.first_origin);
    Object second = difference(f, c, coords, 1, *c.second_origin);
    Object a = placed(f, c, sum_on_objects(c.first_series, first, second), *c.first_offset);
    Object b = placed(f, c, sum_on_objects(c.second_series, first, second), *c.second_offset);
    return {std::move(a), std::move(b)};
}

// The differences, the two sums and the results on doubles, when the guard
// allows it (no code runs between the object path's reads of the reference
// point, so the class the module made serves them all); false where the
// objects must take over (the numeric code fails only where a power
// overflows, which the objects then raise).
bool series_on_doubles(const Frame& f, const Conversion& c, double first, double second,
                       std::array<Object, 2>& result) {
    rt::Guard& guard = f.guard();
    if (!guard.may_run(series_on_doubles_path)) return false;
    series::SeriesOrigin origin;
    series::Pair values;
    if (!origin_on_doubles(guard.original(converter_name), origin) ||
        !c.convert(first, second, origin, values))
        return false;
    result = {rt::steal(PyFloat_FromDouble(values.first)), rt::steal(PyFloat_FromDouble(values.second))};
    return true;
}

// The domain warnings, then the two results.
std::array<Object, 2> convert(const Frame& f, const Conversion& c, Handle coords) {
    double first, second;
    bool on_doubles = snapshot(coords, first, second) && !series::outside(first, c.first_low, c.first_high) &&
                      !series::outside(second, c.second_low, c.second_high);
    if (!on_doubles) {
        if (outside_on_objects(coords, 0, bound(c, c.first_low), bound(c, c.first_high))) {
            warn(f, *c.first_warning);
        }
        if (outside_on_objects(coords, 1, bound(c, c.second_low), bound(c, c.second_high))) {
            warn(f, *c.second_warning);
        }
        // a warning may have run code (a filter, showwarning): read anew
        on_doubles = snapshot(coords, first, second);
    }
    std::array<Object, 2> result;
    if (on_doubles && series_on_doubles(f, c, first, second, result)) return result;
    return series_on_objects(f, c, coords);
}

// The same for the coordinates (first, second) of a new tuple, made only
// when the objects' path needs it.
std::array<Object, 2> convert_pair(const Frame& f, const Conversion& c, Handle first, Handle second) {
    double a, b;
    std::array<Object, 2> result;
    if (exact_double(first.ptr(), a) && exact_double(second.ptr(), b) &&
        !series::outside(a, c.first_low, c.first_high) && !series::outside(b, c.second_low, c.second_high) &&
        series_on_doubles(f, c, a, b, result)) {
        return result;
    }
    return convert(f, c, rt::tuple_of(first, second));
}

Object new_list(std::array<Object, 2> values) {
    PyObject* list = PyList_New(2);  // strong
    if (list == nullptr) rt::throw_current();
    PyList_SET_ITEM(list, 0, values[0].release());
    PyList_SET_ITEM(list, 1, values[1].release());
    return rt::adopt(list);
}

constexpr rt::Signature coords_signature{positional("coords", "Tuple[float, float]")};

Object from_rd_to_wgs(const Arguments<coords_signature>& f) {
    return new_list(convert(f, rd_to_wgs_conversion, f["coords"]));
}

Object from_wgs_to_rd(const Arguments<coords_signature>& f) {
    return new_list(convert(f, wgs_to_rd_conversion, f["coords"]));
}

Object x0_value(rt::DefinitionContext&) { return rt::integer(155000); }
Object y0_value(rt::DefinitionContext&) { return rt::integer(463000); }
Object phi0_value(rt::DefinitionContext&) { return rt::floating(52.1551744); }
Object lam0_value(rt::DefinitionContext&) { return rt::floating(5.38720621); }

constexpr const char* converter_doc = R"(
    Translates latitude and longitude between the WGS84 system and the Dutch RD system.

    RD is a Cartesian grid in metres, placed so that x and y are positive, and y larger than x, over the whole
    of the Netherlands. It is valid for:

    - x: [-7000, 300000]
    - y: [289000, 629000]

    Input outside these bounds is converted all the same, after a warning.
    )";

}  // namespace

namespace geo {

// While the class is the module's own, RDWGSConverter.from_rd_to_wgs is the
// function above, which gives a new list of two: unpacking it is taking both.
std::array<Object, 2> rd_to_wgs_unpacked(const Frame& frame, Handle coords) {
    if (frame.guard().may_run(series_on_doubles_path)) return convert(frame, rd_to_wgs_conversion, coords);
    Object function = rt::getattr(frame.global(converter_name), from_rd_to_wgs_name);
    return rt::unpack<2>(rt::call(function, coords));
}

std::array<Object, 2> wgs_to_rd_unpacked(const Frame& frame, Handle latitude, Handle longitude) {
    if (frame.guard().may_run(series_on_doubles_path))
        return convert_pair(frame, wgs_to_rd_conversion, latitude, longitude);
    Object function = rt::getattr(frame.global(converter_name), from_wgs_to_rd_name);
    return rt::unpack<2>(rt::call(function, rt::tuple_of(latitude, longitude)));
}

}  // namespace geo

extern const rt::ClassDefinition rdwgs_converter_class = {
    .name = "RDWGSConverter",
    .doc = converter_doc,
    .members =
        {
            rt::attribute("X0", x0_value),
            rt::attribute("Y0", y0_value),
            rt::attribute("phi0", phi0_value),
            rt::attribute("lam0", lam0_value),
            rt::method<from_rd_to_wgs>({.name = "from_rd_to_wgs",
                                        .return_annotation = "List[float]",
                                        .doc = R"(Converts RD coordinates to WGS84 latitude and longitude.

        :param coords: RD coordinates (x, y) in metres.
        :returns: [latitude, longitude] in degrees.
        )"},
                                       {decorators::staticmethod()}),
            rt::method<from_wgs_to_rd>({.name = "from_wgs_to_rd",
                                        .return_annotation = "List[float]",
                                        .doc = R"(Converts WGS84 latitude and longitude to RD coordinates.

        :param coords: WGS84 coordinates (latitude, longitude) in degrees.
        :returns: [x, y] in metres.
        )"},
                                       {decorators::staticmethod()}),
        },
};

}  // namespace quarnel::geometry
