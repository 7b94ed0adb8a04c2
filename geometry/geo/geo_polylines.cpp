// GeoPolyline and GeoPolygon: ordered chains of GeoPoints (an open line of
// at least two, a ring of at least three closed implicitly), holding the
// tuple of the constructor's positional arguments in `_points`.
#include "geometry/geo/geo.hpp"

namespace quarnel::geometry {

namespace {

// Builds two Python classes from one set of templates, with a constant Chain record as the
// template argument supplying what differs between them. Construction checks the argument count
// and stores the tuple on the instance; equality, text, iteration and the points property all read
// that attribute back at call time, so they need a completed __init__. Equality reads the other
// operand through its public points property instead.
const Name stored_points{"_points"}, points_name{"points"};
const Name geo_polyline_name{"GeoPolyline"}, geo_polygon_name{"GeoPolygon"};
const Name separator{", "};

// What tells the twins apart.
struct Chain {
    const Name* class_name;  // the module global that equality accepts
    Py_ssize_t minimum;
    const char* too_few;
    const char* prefix;  // of the text form
};

// Passed to the templates by reference, which needs an object with static storage; it holds the
// address of the Name because an address is a constant expression whatever the Name holds.
constexpr Chain polyline{&geo_polyline_name, 2, "GeoPolyline should have at least two points.",
                         "GeoPolyline("};
constexpr Chain polygon{&geo_polygon_name, 3, "GeoPolygon should have at least three points.", "GeoPolygon("};

constexpr rt::Signature init_signature{self_parameter(), var_positional("points", "GeoPoint")};
template <const Chain& chain>
Object chain_init(const Arguments<init_signature>& f) {
    Handle points = f["points"];
    // PyTuple_GET_SIZE does no type check and relies on the variadic parameter arriving as a
    // tuple. Raising before the store leaves the instance's attribute untouched: two points pass
    // for a polyline but raise ValueError for a polygon.
    if (PyTuple_GET_SIZE(points.ptr()) < chain.minimum) rt::raise(PyExc_ValueError, "%s", chain.too_few);
    rt::setattr(f.self(), stored_points, points);
    return rt::none();
}

Py_ssize_t length(Handle object) {
    Py_ssize_t size = PyObject_Length(object.ptr());
    // A negative size means that PyObject_Length has already set a Python exception, which is
    // passed on.
    if (size < 0) rt::throw_current();
    return size;
}

constexpr rt::Signature eq_signature{self_parameter(), positional("other", "Any")};
template <const Chain& chain>
Object chain_eq(const Arguments<eq_signature>& f) {
    Handle self = f.self(), other = f["other"];
    if (!rt::is_instance(other, f.global(*chain.class_name))) {
        // NotImplemented lets Python try the reflected comparison and then fall back to identity,
        // so a polyline == a polygon ends as False rather than an error.
        return rt::borrow(Py_NotImplemented);
    }
    // The pairwise loop stops at the shorter side, so without this test the line (a, b) would
    // equal (a, b, c).
    if (length(rt::getattr(self, stored_points)) != length(rt::getattr(other, points_name))) {
        return rt::boolean(false);
    }
    // zip(self._points, other.points), the point of self on the left
    Object mine = rt::iterate(rt::getattr(self, stored_points));
    Object theirs = rt::iterate(rt::getattr(other, points_name));
    rt::SignalCheck signals;
    for (;;) {
        signals.step();
        Object a = rt::next_item(mine);
        if (!a) break;
        Object b = rt::next_item(theirs);
        if (!b) break;
        // PyObject_RichCompare calls the points' own comparison even when both are the same
        // object, a shortcut that PyObject_RichCompareBool would take.
        if (!rt::is_true(rt::steal(PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ)))) return rt::boolean(false);
    }
    return rt::boolean(true);
}

constexpr rt::Signature self_signature{self_parameter()};
template <const Chain& chain>
Object chain_repr(const Arguments<self_signature>& f) {
    Object texts = rt::steal(PyList_New(0));
    rt::for_each(rt::getattr(f.self(), stored_points), [&](Handle point) {
        Object text = rt::steal(PyObject_Repr(point.ptr()));
        rt::check(PyList_Append(texts.ptr(), text.ptr()));
    });
    Object joined = rt::steal(PyUnicode_Join(separator.get(), texts.ptr()));
    // Two points with texts P and Q give "GeoPolyline(P, Q)"; the prefix is fixed, so a subclass
    // prints the same name.
    return rt::steal(PyUnicode_FromFormat("%s%U)", chain.prefix, joined.ptr()));
}

Object chain_iter(const Arguments<self_signature>& f) {
    return rt::steal(PyObject_GetIter(rt::getattr(f.self(), stored_points).ptr()));
}

Object chain_points(const Arguments<self_signature>& f) {
    // The copy keeps callers from changing the stored tuple through the result.
    return rt::steal(PySequence_List(rt::getattr(f.self(), stored_points).ptr()));
}

// The members of either class, in source order.
template <const Chain& chain>
std::vector<rt::Member> chain_members() {
    return {
        rt::method<chain_init<chain>>({.name = "__init__", .doc = R"(
        :param points: The GeoPoints, in order (as separate arguments).
        )"}),
        rt::method<chain_eq<chain>>({.name = "__eq__", .return_annotation = "bool"}),
        rt::method<chain_repr<chain>>({.name = "__repr__", .return_annotation = "str"}),
        rt::method<chain_iter>({.name = "__iter__", .return_annotation = "Iterator['GeoPoint']"}),
        rt::property<chain_points>({.name = "points",
                                    .return_annotation = "List['GeoPoint']",
                                    .doc = "A new list of the GeoPoints, in order."}),
    };
}

constexpr const char* geo_polyline_doc = R"(
    Geographical polyline on the Earth's surface, given by a list of GeoPoint objects.

    Made directly, or handed to applications by the geographic polyline parameter field.
    )";

constexpr const char* geo_polygon_doc = R"(
    Geographical polygon on the Earth's surface, given by a list of GeoPoint objects; the last point connects
    back to the first, so the start point is not repeated at the end.

    Made directly, or handed to applications by the geographic polygon parameter field.
    )";

}  // namespace

// A const object at namespace scope has internal linkage by default; extern makes it visible to
// other translation units.
extern const rt::ClassDefinition geo_polyline_class = {
    .name = "GeoPolyline",
    .doc = geo_polyline_doc,
    .members = chain_members<polyline>(),
};

extern const rt::ClassDefinition geo_polygon_class = {
    .name = "GeoPolygon",
    .doc = geo_polygon_doc,
    .members = chain_members<polygon>(),
};

}  // namespace quarnel::geometry
