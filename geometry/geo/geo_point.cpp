// GeoPoint: a WGS84 latitude and longitude in degrees, kept as the very
// objects given, in the ordinary instance attributes lat and lon.
#include <cmath>
#include <optional>

#include "geometry/geo/geo.hpp"
#include "geometry/kernel/arithmetic.hpp"
#include "geometry/kernel/numeric/isclose.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry {

namespace {

const Name lat_name{"lat"}, lon_name{"lon"}, latitude_name{"latitude"}, longitude_name{"longitude"};
const Name geo_point_name{"GeoPoint"};
const Name scientific_format{".3e"};
const Name empty_format{""};

// A float that is NaN, or another number convertible to float (a numpy
// scalar, say) that is unequal to itself.
bool is_nan(Handle magnitude) {
    PyObject* object = magnitude.ptr();
    if (PyFloat_Check(object)) return std::isnan(PyFloat_AS_DOUBLE(object));
    PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
    if (PyLong_Check(object) || number == nullptr || number->nb_float == nullptr) return false;
    return rt::is_true(rt::steal(PyObject_RichCompare(object, object, Py_NE)));
}

// Refuses a value whose absolute value exceeds `limit`. NaN passes the
// comparison (it is false), so a NaN absolute value is refused as well: a
// point without a position is no point.
void check_range(Handle value, double limit, const char* message) {
    PyObject* object = value.ptr();
    if (PyFloat_CheckExact(object)) {
        double magnitude = std::fabs(PyFloat_AS_DOUBLE(object));
        if (magnitude > limit || std::isnan(magnitude)) rt::raise(PyExc_ValueError, "%s", message);
        return;
    }
    Object magnitude = rt::steal(PyNumber_Absolute(object));
    Object bound = rt::steal(PyLong_FromDouble(limit));
    if (rt::is_true(rt::steal(PyObject_RichCompare(magnitude.ptr(), bound.ptr(), Py_GT)))) {
        rt::raise(PyExc_ValueError, "%s", message);
    }
    if (is_nan(magnitude)) rt::raise(PyExc_ValueError, "%s", message);
}

constexpr rt::Signature init_signature{self_parameter(), positional("lat", "float"),
                                       positional("lon", "float")};
Object geo_point_init(const Arguments<init_signature>& f) {
    check_range(f["lat"], 90.0, "GeoPoint latitude should be between -90 and 90 degrees");
    check_range(f["lon"], 180.0, "GeoPoint longitude should be between -180 and 180 degrees");
    rt::setattr(f.self(), lat_name, f["lat"]);
    rt::setattr(f.self(), lon_name, f["lon"]);
    return rt::none();
}

// math.isclose(a, b, abs_tol=ISCLOSE_ATOL) computed in place while `math` is
// the module that the body imported and its isclose the interpreter's
// builtin, which reads a float (numpy's float64 is one) as its double and a
// compact int exactly; a negative tolerance is its own error, which the call
// reports.
const rt::FastPath builtin_isclose{
    "math.isclose with ISCLOSE_ATOL",
    {"GeoPoint.__eq__"},
    {rt::relies_on::global(names::math), rt::relies_on::module_function(names::math, names::isclose)}};

// Whether a and b are close by the builtin's rule, when both are plain numbers.
std::optional<bool> close_in_place(Handle a, Handle b, double tolerance) {
    double u, v;
    if (!math_operand(a.ptr(), u) || !math_operand(b.ptr(), v)) return std::nullopt;
    return numeric::isclose(u, v, numeric::default_relative_tolerance, tolerance);
}

// The tolerance, when it is a plain non-negative number.
std::optional<double> plain_tolerance(Handle abs_tol) {
    double tolerance;
    if (!exact_double(abs_tol.ptr(), tolerance) || tolerance < 0.0) return std::nullopt;
    return tolerance;
}

// math.isclose(a, b, abs_tol=ISCLOSE_ATOL), math and the tolerance read now.
Object isclose(const Frame& f, Handle a, Handle b) {
    rt::Guard& guard = f.guard();
    if (!guard.may_run(builtin_isclose)) {
        Object function = rt::getattr(f.global(names::math), names::isclose);
        Object abs_tol = f.global(names::isclose_atol);
        return rt::call_with_keywords(function, {a, b}, {{&names::abs_tol, abs_tol}});
    }
    Object abs_tol = f.global(names::isclose_atol);
    if (std::optional<double> tolerance = plain_tolerance(abs_tol)) {
        if (std::optional<bool> close = close_in_place(a, b, *tolerance)) return rt::boolean(*close);
    }
    Object function = rt::borrow(guard.original(names::math, names::isclose));
    return rt::call_with_keywords(function, {a, b}, {{&names::abs_tol, abs_tol}});
}

constexpr rt::Signature eq_signature{self_parameter(), positional("other", "Any")};
Object geo_point_eq(const Arguments<eq_signature>& f) {
    Handle self = f.self(), other = f["other"];
    if (!rt::is_instance(other, f.global(geo_point_name))) {
        return rt::borrow(Py_NotImplemented);
    }
    // `isclose(lats) and isclose(lons)`: the first result when it is false
    Object latitudes = isclose(f, rt::getattr(self, lat_name), rt::getattr(other, lat_name));
    if (!rt::is_true(latitudes)) return latitudes;
    return isclose(f, rt::getattr(self, lon_name), rt::getattr(other, lon_name));
}

Object scientific(Handle value) { return rt::steal(PyObject_Format(value.ptr(), scientific_format.get())); }

constexpr rt::Signature self_signature{self_parameter()};
Object geo_point_repr(const Arguments<self_signature>& f) {
    Object lat = scientific(rt::getattr(f.self(), lat_name));
    Object lon = scientific(rt::getattr(f.self(), lon_name));
    return rt::steal(PyUnicode_FromFormat("GeoPoint(lat=%U, lon=%U)", lat.ptr(), lon.ptr()));
}

bool key_is(const Name& name, Handle key) {
    return rt::check(PyObject_RichCompareBool(name.get(), key.ptr(), Py_EQ)) != 0;
}

constexpr rt::Signature getitem_signature{self_parameter(), positional("key", "str")};
Object geo_point_getitem(const Arguments<getitem_signature>& f) {
    Handle key = f["key"];
    if (!PyUnicode_Check(key.ptr())) {
        Object type_name = rt::steal(PyType_GetName(Py_TYPE(key.ptr())));
        rt::raise(PyExc_TypeError, "GeoPoint keys must be strings, not %U", type_name.ptr());
    }
    if (key_is(lat_name, key) || key_is(latitude_name, key)) return rt::getattr(f.self(), lat_name);
    if (key_is(lon_name, key) || key_is(longitude_name, key)) return rt::getattr(f.self(), lon_name);
    Object text = rt::steal(PyObject_Format(key.ptr(), empty_format.get()));
    rt::raise(PyExc_KeyError, "GeoPoint has no key '%U' (valid: 'lat', 'latitude', 'lon', 'longitude')",
              text.ptr());
}

constexpr rt::Signature from_rd_signature{cls_parameter(), positional("coords", "Tuple[float, float]")};
Object geo_point_from_rd(const Arguments<from_rd_signature>& f) {
    auto [lat, lon] = geo::rd_to_wgs_unpacked(f, f["coords"]);
    return rt::call(f.self(), lat, lon);
}

Object geo_point_rd(const Arguments<self_signature>& f) {
    Object lat = rt::getattr(f.self(), lat_name), lon = rt::getattr(f.self(), lon_name);
    auto [x, y] = geo::wgs_to_rd_unpacked(f, lat, lon);
    return rt::tuple_of(x, y);
}

Object geo_point_latitude(const Arguments<self_signature>& f) { return rt::getattr(f.self(), lat_name); }
Object geo_point_longitude(const Arguments<self_signature>& f) { return rt::getattr(f.self(), lon_name); }

constexpr const char* geo_point_doc = R"(
    Geographical point on the Earth's surface, given by a latitude and longitude pair in degrees (WGS84).

    Made directly, or handed to applications by the geographic point parameter field.
    )";

}  // namespace

extern const rt::ClassDefinition geo_point_class = {
    .name = "GeoPoint",
    .doc = geo_point_doc,
    .members =
        {
            rt::method<geo_point_init>({.name = "__init__", .doc = R"(
        :param lat: Latitude in degrees, from -90 to 90.
        :param lon: Longitude in degrees, from -180 to 180.
        :raises ValueError: if the latitude or the longitude is out of range.
        )"}),
            rt::method<geo_point_eq>({.name = "__eq__", .return_annotation = "bool"}),
            rt::method<geo_point_repr>({.name = "__repr__", .return_annotation = "str"}),
            rt::method<geo_point_getitem>({.name = "__getitem__", .return_annotation = "float"}),
            rt::method<geo_point_from_rd>({.name = "from_rd",
                                           .return_annotation = "'GeoPoint'",
                                           .doc = R"(Instantiates a GeoPoint from RD coordinates.

        :param coords: RD coordinates (x, y) in metres.
        )"},
                                          {decorators::classmethod()}),
            rt::property<geo_point_rd>({.name = "rd",
                                        .return_annotation = "Tuple[float, float]",
                                        .doc = "RD coordinates (x, y) of the GeoPoint, in metres."}),
            rt::property<geo_point_latitude>(
                {.name = "latitude", .return_annotation = "float", .doc = "Latitude in degrees."}),
            rt::property<geo_point_longitude>(
                {.name = "longitude", .return_annotation = "float", .doc = "Longitude in degrees."}),
        },
};

}  // namespace quarnel::geometry
