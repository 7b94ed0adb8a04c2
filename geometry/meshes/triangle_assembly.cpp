// TriangleAssembly: a list of triangles meshed with one material, corners
// that compare equal as points sharing one vertex; and the two module
// functions on point lists and triangle lists beside it.
//
// The vertex merge follows one scan per triangle over every vertex stored so
// far (see numeric/vertex_merge.hpp for its rules). When every corner is an
// exact Point of plain numbers, with Point, math.isclose and the tolerances
// as the module defines them, each comparison is math.isclose on doubles, so
// the coordinates are read once and merged in C++ through an exact index;
// everything else runs the scan on the objects themselves.
#include <optional>

#include "geometry/geometry.hpp"
#include "geometry/kernel/arithmetic.hpp"
#include "geometry/meshes/members.hpp"
#include "geometry/meshes/numeric/vertex_merge.hpp"

namespace quarnel::geometry {

namespace {

const Name triangles_name{"_triangles"}, skip_name{"_skip_duplicate_vertices_check"};
const Name profile_name{"profile"};
const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};
const Name default_material_text{"default-material"};
const Name get_vertices_and_faces_name{"_get_vertices_and_faces"};
const Name triangle_assembly_name{"TriangleAssembly"};
const Name skip_keyword{"skip_duplicate_vertices_check"};
const Name eq_name{"__eq__"};

using Corners = std::array<Object, 3>;

// The three corners of a triangle: its profile, unpacked.
Corners corners_of(Handle triangle) { return rt::unpack<3>(rt::getattr(triangle, profile_name)); }

// [float(point.x), float(point.y), float(point.z)]
Object float_coordinates(Handle point) {
    List row(3);
    const Name* components[3] = {&names::x, &names::y, &names::z};
    for (std::size_t k = 0; k < 3; ++k) {
        Object value = rt::getattr(point, *components[k]);
        row.set(static_cast<Py_ssize_t>(k), rt::steal(PyNumber_Float(value.ptr())));
    }
    return row;
}

// The merge on the objects, one comparison at a time: `capacity` slots (three
// per triangle counted at the start), scanned up to the first empty one,
// with the stored point as the left operand of ==.
class ObjectMerge {
  public:
    ObjectMerge(std::size_t capacity, bool merging) : capacity_(capacity), merging_(merging) {
        slots_.reserve(capacity);
    }

    void add(const Corners& corners) {
        std::int64_t found[3] = {-1, -1, -1};
        if (merging_) {
            for (std::size_t index = 0; index < slots_.size(); ++index) {
                Handle point = slots_[index];
                auto vertex = static_cast<std::int64_t>(index);
                if (equal(point, corners[0])) {
                    found[0] = vertex;
                } else if (equal(point, corners[1])) {
                    found[1] = vertex;
                } else if (equal(point, corners[2])) {
                    found[2] = vertex;
                }
            }
        }
        for (std::size_t k = 0; k < 3; ++k) {
            if (found[k] >= 0) continue;
            if (slots_.size() >= capacity_) rt::raise(PyExc_IndexError, "list assignment index out of range");
            found[k] = static_cast<std::int64_t>(slots_.size());
            slots_.push_back(corners[k]);
        }
        faces_.append(rt::list_of(found[0], found[1], found[2]));
    }

    Object result() const {
        List vertices;
        for (const Object& point : slots_) vertices.append(float_coordinates(point));
        return rt::tuple_of(vertices, faces_);
    }

  private:
    static bool equal(Handle stored, Handle corner) {
        return rt::is_true(rt::steal(PyObject_RichCompare(stored.ptr(), corner.ptr(), Py_EQ)));
    }

    std::size_t capacity_;
    bool merging_;
    std::vector<Object> slots_;
    List faces_;
};

// The global Point when it is the module's class with its own coordinate
// properties, so that float(point.x) is float of the stored _x.
PyTypeObject* plain_point_type(const Frame& f) {
    Object point = f.global(names::Point);
    if (!PyType_Check(point.ptr())) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(point.ptr());
    bool plain = has_module_property(type, names::x, f, "Point.x") &&
                 has_module_property(type, names::y, f, "Point.y") &&
                 has_module_property(type, names::z, f, "Point.z");
    return plain ? type : nullptr;
}

// The tolerances when point equality is math.isclose on doubles: Point's own
// __eq__, the interpreter's math.isclose, plain non-negative tolerances.
std::optional<numeric::Tolerance> double_equality(const Frame& f, PyTypeObject* point_type) {
    if (!has_module_method(point_type, eq_name, f, "Point.__eq__")) return std::nullopt;
    if (!math_isclose.matches(rt::getattr(f.global(names::math), names::isclose))) return std::nullopt;
    Object relative = f.global(names::isclose_rtol), absolute = f.global(names::isclose_atol);
    double rel, abs;
    if (!exact_double(relative.ptr(), rel) || !exact_double(absolute.ptr(), abs) || rel < 0.0 || abs < 0.0) {
        return std::nullopt;
    }
    return numeric::Tolerance{rel, abs};
}

// The stored coordinates of an exact Point of plain numbers.
bool snapshot(Handle corner, PyTypeObject* point_type, numeric::Corner& out) {
    if (Py_TYPE(corner.ptr()) != point_type) return false;
    Object x = rt::getattr(corner, stored_x), y = rt::getattr(corner, stored_y),
           z = rt::getattr(corner, stored_z);
    return exact_double(x.ptr(), out.x) && exact_double(y.ptr(), out.y) && exact_double(z.ptr(), out.z);
}

Object merged_result(const std::vector<numeric::Corner>& corners, const numeric::MergedMesh& mesh) {
    List vertices(mesh.stored_corners.size());
    for (std::size_t v = 0; v < mesh.stored_corners.size(); ++v) {
        const numeric::Corner& c = corners[mesh.stored_corners[v]];
        List row(3);
        PyList_SET_ITEM(row.ptr(), 0, rt::steal(PyFloat_FromDouble(c.x)).release());
        PyList_SET_ITEM(row.ptr(), 1, rt::steal(PyFloat_FromDouble(c.y)).release());
        PyList_SET_ITEM(row.ptr(), 2, rt::steal(PyFloat_FromDouble(c.z)).release());
        PyList_SET_ITEM(vertices.ptr(), v, row.release());
    }
    std::size_t triangles = mesh.faces.size() / 3;
    List faces(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        PyList_SET_ITEM(
            faces.ptr(), t,
            rt::list_of(mesh.faces[3 * t], mesh.faces[3 * t + 1], mesh.faces[3 * t + 2]).release());
    }
    return rt::tuple_of(vertices, faces);
}

// (vertices, faces) of `triangles`. The triangles are read in order; while
// every corner so far snapshots to doubles the comparisons (if any) are left
// to the numeric code (they run no Python code, so doing them after the reads changes
// nothing), and at the first corner that does not, the object merge takes
// over from the triangles read so far.
Object vertices_and_faces(const Frame& f, Handle triangles, bool merging) {
    Py_ssize_t count = PyObject_Length(triangles.ptr());
    if (count < 0) rt::throw_current();
    auto capacity = static_cast<std::size_t>(3 * count);
    PyTypeObject* point_type = plain_point_type(f);
    std::optional<numeric::Tolerance> tolerance =
        merging && point_type != nullptr ? double_equality(f, point_type) : std::nullopt;

    std::vector<Corners> read;
    std::vector<numeric::Corner> coordinates;
    Object iterator = rt::iterate(triangles);
    bool on_doubles = point_type != nullptr && (!merging || tolerance.has_value());
    while (on_doubles) {
        Object triangle = rt::next_item(iterator);
        if (!triangle) break;
        Corners corners = corners_of(triangle);
        for (const Object& corner : corners) {
            numeric::Corner c;
            on_doubles = on_doubles && snapshot(corner, point_type, c);
            coordinates.push_back(c);
        }
        read.push_back(std::move(corners));
        on_doubles = on_doubles && 3 * read.size() <= capacity;
    }
    if (on_doubles) {
        return merged_result(
            coordinates, merging ? numeric::merge(coordinates, *tolerance) : numeric::separate(read.size()));
    }

    ObjectMerge merge(capacity, merging);
    for (const Corners& corners : read) merge.add(corners);
    while (Object triangle = rt::next_item(iterator)) merge.add(corners_of(triangle));
    return merge.result();
}

constexpr rt::Signature assembly_init_signature{
    self_parameter(), positional("triangles", "List[Triangle]"),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("skip_duplicate_vertices_check", "bool", defaults::boolean(false)),
    keyword_only("identifier", "str", defaults::none())};
Object assembly_init(const Arguments<assembly_init_signature>& f) {
    Handle self = f.self(), material = f["material"];
    rt::setattr(self, triangles_name, f["triangles"]);
    if (rt::is_true(material)) {
        rt::setattr(self, names::material, material);
    } else {
        rt::setattr(self, names::material,
                    rt::call(f.global(names::Material), default_material_text.handle()));
    }
    rt::setattr(self, skip_name, f["skip_duplicate_vertices_check"]);
    rt::call_with_keywords(rt::getattr(f.super(self), names::init), {},
                           {{&names::identifier_keyword, f["identifier"]}});
    return rt::none();
}

constexpr rt::Signature assembly_vertices_and_faces_signature{self_parameter()};
Object assembly_vertices_and_faces(const Arguments<assembly_vertices_and_faces_signature>& f) {
    Object triangles = rt::getattr(f.self(), triangles_name);
    bool skip = rt::is_true(rt::getattr(f.self(), skip_name));
    return vertices_and_faces(f, triangles, !skip);
}

constexpr rt::Signature assembly_to_trimesh_signature{self_parameter()};
Object assembly_to_trimesh(const Arguments<assembly_to_trimesh_signature>& f) {
    auto [vertices, faces] = rt::unpack<2>(rt::call_method(f.self(), get_vertices_and_faces_name));
    Py_ssize_t count = PyObject_Length(vertices.ptr());
    if (count < 0) rt::throw_current();
    Object material = rt::getattr(f.self(), names::material);
    Object visual = rt::call_method(material, names::to_trimesh, rt::steal(PyLong_FromSsize_t(count)));
    Object mesh_class = rt::getattr(f.global(names::trimesh), names::Trimesh);
    return rt::call_with_keywords(mesh_class, {},
                                  {{&names::vertices, vertices},
                                   {&names::faces, faces},
                                   {&names::visual, visual},
                                   {&names::process, Handle(Py_False)}});
}

// A new list holding `unique_points` and, unless an item already equals it
// (the first such item wins), `point` at its end; with the point's index.
constexpr rt::Signature add_point_signature{positional("unique_points", "List[Point]"),
                                            positional("point", "Point")};
Object add_point(const Arguments<add_point_signature>& f) {
    Handle point = f["point"];
    Object points = rt::steal(PySequence_List(f["unique_points"].ptr()));
    for (Py_ssize_t index = 0; index < PyList_GET_SIZE(points.ptr()); ++index) {
        Object existing = rt::borrow(PyList_GET_ITEM(points.ptr(), index));
        if (rt::is_true(rt::steal(PyObject_RichCompare(existing.ptr(), point.ptr(), Py_EQ)))) {
            return rt::tuple_of(points, rt::steal(PyLong_FromSsize_t(index)));
        }
    }
    rt::check(PyList_Append(points.ptr(), point.ptr()));
    return rt::tuple_of(points, rt::steal(PyLong_FromSsize_t(PyList_GET_SIZE(points.ptr()) - 1)));
}

constexpr rt::Signature get_vertices_faces_signature{positional("triangles", "List[Triangle]")};
Object get_vertices_faces(const Arguments<get_vertices_faces_signature>& f) {
    Object assembly = rt::call_with_keywords(f.global(triangle_assembly_name), {f["triangles"]},
                                             {{&skip_keyword, Handle(Py_False)}});
    return rt::call_method(assembly, get_vertices_and_faces_name);
}

}  // namespace

extern const rt::FunctionDefinition add_point_function = rt::function_definition<add_point>(
    {.name = "add_point",
     .return_annotation = "Tuple[List[Point], int]",
     .doc =
         R"(Adds a Point object to a unique list of Point objects. The point is only added when not already present in the list.

    :param unique_points: List of point objects.
    :param point: Point object which has to be added.
    )"});

extern const rt::FunctionDefinition get_vertices_faces_function = rt::function_definition<get_vertices_faces>(
    {.name = "get_vertices_faces",
     .return_annotation = "Tuple[list, list]",
     .doc = R"( Returns the vertices and faces of a list of Triangle objects.

    :param triangles: List of triangle objects.
    )"});

extern const rt::ClassDefinition triangle_assembly_class = {
    .name = "TriangleAssembly",
    .bases = {"TransformableObject"},
    .members =
        {
            rt::method<assembly_init>(
                {.name = "__init__", .doc = R"(Fundamental visualisation geometry, built up from triangles.
        Right hand rule on triangle circumference determines the surface direction.

        :param triangles: List of Triangle objects.
        :param material: Optionally a Material object.
        :param skip_duplicate_vertices_check: if True, duplicate vertices are not filtered on serialization of the
            triangles. This may boost performance (default: False).
        :param identifier: object identifier
        )"}),
            rt::method<assembly_vertices_and_faces>(
                {.name = "_get_vertices_and_faces",
                 .return_annotation = "Tuple[List[List[float]], List[List[int]]]",
                 .doc = " Returns the vertices and faces of a list of Triangle objects. "}),
            rt::method<assembly_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

}  // namespace quarnel::geometry
