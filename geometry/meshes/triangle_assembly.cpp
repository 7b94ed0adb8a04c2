// TriangleAssembly: a list of triangles meshed with one material, corners
// that compare equal as points sharing one vertex; and the two module
// functions on point lists and triangle lists beside it.
//
// The vertex merge follows one scan per triangle over every vertex stored so
// far (see numeric/vertex_merge.hpp for its rules). Where the guard allows
// it, each comparison is math.isclose on doubles: the triangles of an exact
// list or tuple are read without running code (exact Triangles whose
// profile holds three exact Points of plain numbers), and their coordinates
// are merged in C++ through an exact index. The object merge takes over
// from the first triangle that is not so, and from the point where anything
// the comparisons read may have changed; everything else runs the scan on
// the objects themselves.
#include <optional>

#include "geometry/geometry.hpp"
#include "geometry/kernel/arithmetic.hpp"
#include "geometry/meshes/meshes.hpp"
#include "geometry/meshes/numeric/vertex_merge.hpp"

namespace quarnel::geometry {

namespace {

const Name triangles_name{"_triangles"}, skip_name{"_skip_duplicate_vertices_check"};
const Name default_material_text{"default-material"};
const Name get_vertices_and_faces_name{"_get_vertices_and_faces"};
const Name skip_keyword{"skip_duplicate_vertices_check"};

// What the merge's object path reaches: each triangle's profile (Triangle),
// the corners' == and x, y, z (Point, whose __eq__ also looks up the global
// Point) and math.isclose. The tolerances are read at every call.
const rt::FastPath merge_fast_path{
    "TriangleAssembly vertex merge",
    {"TriangleAssembly._get_vertices_and_faces", "TriangleAssembly._to_trimesh", "get_vertices_faces"},
    {rt::relies_on::class_as_defined(mesh_names::Triangle), rt::relies_on::class_as_defined(names::Point),
     rt::relies_on::module_function(names::math, names::isclose)}};

// A triangle's profile, read with its vertices (unused): naming every field
// that a triangle's dict holds spares read_fields the look for a key that
// hides a class member.
const Name* const triangle_fields[] = {&mesh_names::profile, &mesh_names::vertices};
const Name* const point_fields[] = {&mesh_names::stored_x, &mesh_names::stored_y, &mesh_names::stored_z};

using Corners = std::array<Object, 3>;

// The three corners of a triangle: its profile, unpacked.
Corners corners_of(Handle triangle) { return rt::unpack<3>(rt::getattr(triangle, mesh_names::profile)); }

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

// A list of `items`, taken over. The list is made and filled with no call in
// between that could run code, so that none sees its empty slots.
Object list_of_all(std::vector<Object>& items) {
    List list(static_cast<Py_ssize_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) list.set(static_cast<Py_ssize_t>(i), std::move(items[i]));
    return list;
}

// [a, b, c] of three vertex indices.
Object face_of(const std::int64_t* indices) { return rt::list_of(indices[0], indices[1], indices[2]); }

// The merge on the objects, one comparison at a time: `capacity` slots (three
// per triangle counted at the start), scanned up to the first empty one,
// with the stored point as the left operand of ==.
class ObjectMerge {
  public:
    ObjectMerge(std::size_t capacity, bool merging) : capacity_(capacity), merging_(merging) {}

    // Carries on from the first triangles merged on doubles: `corners` holds
    // the corner objects of those triangles, three each.
    void take_over(const std::vector<Object>& corners, const numeric::MergedMesh& mesh) {
        slots_.reserve(mesh.stored_corners.size());
        for (std::size_t corner : mesh.stored_corners) slots_.push_back(corners[corner]);
        for (std::size_t t = 0; 3 * t < mesh.faces.size(); ++t) {
            signals_.step();
            faces_.append(face_of(&mesh.faces[3 * t]));
        }
    }

    void add(const Corners& corners) {
        std::int64_t found[3] = {-1, -1, -1};
        if (merging_) {
            for (std::size_t index = 0; index < slots_.size(); ++index) {
                signals_.step();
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
        faces_.append(face_of(found));
    }

    Object result() {
        List vertices;
        for (const Object& point : slots_) {
            signals_.step();
            vertices.append(float_coordinates(point));
        }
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
    rt::SignalCheck signals_;
};

// The module global `name` (strong), or null where the module does not bind
// it. After the guard allowed a fast path, the globals hold exact str keys
// only, so the lookup runs no code.
Object module_global(const Frame& f, const Name& name) {
    PyObject* value = nullptr;  // strong
    if (PyDict_GetItemRef(f.globals().ptr(), name.get(), &value) < 0) rt::throw_current();
    return rt::adopt(value);
}

// The tolerances of the point equality where math.isclose takes them as
// doubles: plain numbers, neither negative (math.isclose refuses those).
std::optional<numeric::Tolerance> plain_tolerance(const Frame& f) {
    Object relative = module_global(f, names::isclose_rtol), absolute = module_global(f, names::isclose_atol);
    numeric::Tolerance tolerance;
    if (!relative || !absolute || !exact_double(relative.ptr(), tolerance.relative) ||
        !exact_double(absolute.ptr(), tolerance.absolute) || tolerance.relative < 0.0 ||
        tolerance.absolute < 0.0) {
        return std::nullopt;
    }
    return tolerance;
}

// Guard::changes when the running merge on doubles of this thread began,
// for its polls (an Interrupt's poll takes no arguments). Each merge sets it
// and puts the previous value back, so that a merge run by a signal handler
// within another leaves the outer one's as it was.
thread_local std::uint64_t changes_at_merge = 0;

class MergeChanges {
  public:
    explicit MergeChanges(std::uint64_t changes) : outer_(changes_at_merge) { changes_at_merge = changes; }
    ~MergeChanges() { changes_at_merge = outer_; }
    MergeChanges(const MergeChanges&) = delete;
    MergeChanges& operator=(const MergeChanges&) = delete;

  private:
    std::uint64_t outer_;
};

// A poll of the merge on doubles: it stops for a signal handler that raised
// (KeyboardInterrupt) and for any change the guard watches, made by a
// handler or a finalizer that the poll ran (a rebound tolerance, say), after
// which the object merge carries on.
bool signals_or_changes() { return PyErr_CheckSignals() < 0 || rt::Guard::changes != changes_at_merge; }

// The triangles of an exact list or tuple, merged on doubles as far as they
// can be.
class DoublesMerge {
  public:
    // Checks the guard and the tolerances at this call; usable() tells.
    DoublesMerge(const Frame& f, bool merging) : guard_(f.guard()), merging_(merging) {
        if (!guard_.may_run(merge_fast_path)) return;
        if (merging) {
            std::optional<numeric::Tolerance> tolerance = plain_tolerance(f);
            if (!tolerance) return;
            tolerance_ = *tolerance;
        }
        triangle_type_ = reinterpret_cast<PyTypeObject*>(guard_.original(mesh_names::Triangle));
        point_type_ = reinterpret_cast<PyTypeObject*>(guard_.original(names::Point));
        changes_ = rt::Guard::changes;
        usable_ = true;
    }

    bool usable() const { return usable_; }

    // Merges the triangles of `sequence` from the first on. Returns the
    // result where every triangle was merged on doubles and nothing the
    // merge reads changed; otherwise hands the triangles merged so far to
    // `merge` and returns nothing, with `next` the index of the triangle
    // from which the object merge goes on.
    std::optional<Object> run(Handle sequence, std::size_t capacity, ObjectMerge& merge, Py_ssize_t& next) {
        corners_.reserve(capacity);
        coordinates_.reserve(capacity);
        Py_ssize_t read = read_triangles(sequence, capacity);
        numeric::MergedMesh mesh = merge_read(read);
        auto merged = static_cast<Py_ssize_t>(mesh.faces.size() / 3);
        if (merged == PySequence_Fast_GET_SIZE(sequence.ptr()) && rt::Guard::changes == changes_) {
            return vertices_and_faces(mesh);
        }
        merge.take_over(corners_, mesh);
        next = merged;
        return std::nullopt;
    }

  private:
    // Reads triangles from the first on while each one's corners are plain
    // and no code that the guard saw change anything has run; returns how
    // many. No code runs but at the polls for Ctrl-C (signal handlers, and
    // the collector's finalizers).
    Py_ssize_t read_triangles(Handle sequence, std::size_t capacity) {
        constexpr unsigned poll_interval = 4096;
        unsigned steps = 0;
        Py_ssize_t read = 0;
        while (read < PySequence_Fast_GET_SIZE(sequence.ptr()) &&
               3 * static_cast<std::size_t>(read + 1) <= capacity) {
            Object triangle = rt::borrow(PySequence_Fast_GET_ITEM(sequence.ptr(), read));
            if (!read_corners(triangle)) break;
            ++read;
            if (++steps < poll_interval) continue;
            steps = 0;
            if (PyErr_CheckSignals() < 0) rt::throw_current();
            recent_.forget();  // what ran may have changed any point
            if (rt::Guard::changes != changes_) break;
        }
        return read;
    }

    // Appends the corners of an exact Triangle whose profile field is an
    // exact list or tuple of three exact Points of plain numbers (held, and
    // as doubles); false, appending nothing, for any other.
    bool read_corners(Handle triangle) {
        if (Py_TYPE(triangle.ptr()) != triangle_type_) return false;
        PyObject* fields[2];  // borrowed; the triangle's dict holds them
        if (!guard_.read_fields(triangle, triangle_fields, fields)) return false;
        PyObject* profile = fields[0];
        if (!(PyList_CheckExact(profile) || PyTuple_CheckExact(profile)) ||
            PySequence_Fast_GET_SIZE(profile) != 3)
            return false;
        Corners corners;
        numeric::Corner values[3];
        for (Py_ssize_t k = 0; k < 3; ++k) corners[k] = rt::borrow(PySequence_Fast_GET_ITEM(profile, k));
        for (std::size_t k = 0; k < 3; ++k) {
            if (!stored_coordinates(corners[k], values[k])) return false;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            corners_.push_back(std::move(corners[k]));
            coordinates_.push_back(values[k]);
        }
        return true;
    }

    // The stored coordinates of an exact Point of plain numbers (exact floats
    // or compact ints, which float() and math.isclose take exactly).
    bool stored_coordinates(Handle corner, numeric::Corner& out) {
        if (recent_.find(corner.ptr(), out)) return true;
        if (Py_TYPE(corner.ptr()) != point_type_) return false;
        PyObject* values[3];  // borrowed; the point's dict holds them
        if (!guard_.read_fields(corner, point_fields, values) || !exact_double(values[0], out.x) ||
            !exact_double(values[1], out.y) || !exact_double(values[2], out.z)) {
            return false;
        }
        recent_.keep(corner.ptr(), out);
        return true;
    }

    // The coordinates of points read lately: the triangles of a mesh share
    // their corners, and between two polls no code runs that could change a
    // point. A point is known by its address, which no other object takes
    // while the read goes on: corners_ holds the points of the triangles
    // taken, and the read ends at the first triangle not taken.
    class RecentPoints {
      public:
        bool find(PyObject* point, numeric::Corner& out) const {
            const Entry& entry = entries_[slot(point)];
            if (entry.point != point) return false;
            out = entry.coordinates;
            return true;
        }
        void keep(PyObject* point, const numeric::Corner& coordinates) {
            entries_[slot(point)] = {point, coordinates};
        }
        void forget() { entries_.fill({}); }

      private:
        struct Entry {
            PyObject* point = nullptr;
            numeric::Corner coordinates{};
        };
        static std::size_t slot(PyObject* point) {
            return (reinterpret_cast<std::uintptr_t>(point) >> 4) % size;
        }
        static constexpr std::size_t size = 512;
        std::array<Entry, size> entries_{};
    };

    // The first `read` triangles merged, up to where a poll stopped it.
    numeric::MergedMesh merge_read(Py_ssize_t read) {
        if (!merging_) return numeric::separate(static_cast<std::size_t>(read));
        MergeChanges since(changes_);
        numeric::Interrupt interrupt(signals_or_changes);
        numeric::MergedMesh mesh = numeric::merge(coordinates_, tolerance_, interrupt);
        if (interrupt.stopped() && PyErr_Occurred()) rt::throw_current();
        return mesh;
    }

    // (vertices, faces) of the merged mesh: a vertex's coordinates are those
    // of the corner stored for it, as floats. Should a poll see a change, the
    // remaining vertices are read from their points as the object path reads
    // them.
    Object vertices_and_faces(const numeric::MergedMesh& mesh) const {
        rt::SignalCheck signals;
        std::vector<Object> vertices;
        vertices.reserve(mesh.stored_corners.size());
        bool changed = false;
        for (std::size_t corner : mesh.stored_corners) {
            signals.step();
            changed = changed || rt::Guard::changes != changes_;
            if (changed) {
                vertices.push_back(float_coordinates(corners_[corner]));
                continue;
            }
            const numeric::Corner& c = coordinates_[corner];
            vertices.push_back(rt::list_of(c.x, c.y, c.z));
        }
        std::vector<Object> faces;
        faces.reserve(mesh.faces.size() / 3);
        for (std::size_t t = 0; 3 * t < mesh.faces.size(); ++t) {
            signals.step();
            faces.push_back(face_of(&mesh.faces[3 * t]));
        }
        return rt::tuple_of(list_of_all(vertices), list_of_all(faces));
    }

    rt::Guard& guard_;
    bool merging_;
    bool usable_ = false;
    numeric::Tolerance tolerance_{};
    PyTypeObject* triangle_type_ = nullptr;
    PyTypeObject* point_type_ = nullptr;
    std::uint64_t changes_ = 0;
    std::vector<Object> corners_;               // three per triangle read
    std::vector<numeric::Corner> coordinates_;  // the same, as doubles
    RecentPoints recent_;
};

// (vertices, faces) of `triangles`, read in order. The triangles of an exact
// list or tuple are walked by index, as their iterators walk them.
Object vertices_and_faces(const Frame& f, Handle triangles, bool merging) {
    Py_ssize_t count = PyObject_Length(triangles.ptr());
    if (count < 0) rt::throw_current();
    auto capacity = static_cast<std::size_t>(3 * count);
    ObjectMerge merge(capacity, merging);
    PyObject* sequence = triangles.ptr();
    if (!PyList_CheckExact(sequence) && !PyTuple_CheckExact(sequence)) {
        rt::for_each(triangles, [&](Handle triangle) { merge.add(corners_of(triangle)); });
        return merge.result();
    }
    Py_ssize_t next = 0;
    if (DoublesMerge doubles(f, merging); doubles.usable()) {
        if (std::optional<Object> result = doubles.run(triangles, capacity, merge, next)) return *result;
    }
    rt::SignalCheck signals;
    while (next < PySequence_Fast_GET_SIZE(sequence)) {
        Object triangle = rt::borrow(PySequence_Fast_GET_ITEM(sequence, next++));
        signals.step();
        merge.add(corners_of(triangle));
    }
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
    rt::SignalCheck signals;
    for (Py_ssize_t index = 0; index < PyList_GET_SIZE(points.ptr()); ++index) {
        signals.step();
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
    Object assembly = rt::call_with_keywords(f.global(mesh_names::TriangleAssembly), {f["triangles"]},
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
