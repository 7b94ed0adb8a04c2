// The OBJ and MTL readers and the meshes imported with them (_Mesh, one
// vertex and face list with one material; _MeshAssembly, a group of them).
//
// The readers call readlines() once and read nothing but those lines. An
// exact str line of ASCII text is split and converted in C++ (the plain
// decimal forms of float() and int(); any other token goes to the
// interpreter's own conversion, so values and error messages stay its own);
// any other line is handled through its own split() and the interpreter's
// comparisons and conversions.
//
// Face references follow OBJ: 1 is the first vertex of the text, -1 the last
// vertex read so far. 0, and references past either end, would index
// another vertex than the text names (or none at all), so they are refused
// with a ValueError naming the reference and its line.
#include <string_view>

#include "geometry/geometry.hpp"
#include "geometry/kernel/arithmetic.hpp"
#include "geometry/meshes/numeric/obj_text.hpp"

namespace quarnel::geometry {

namespace {

// These names are the interpreter-side spellings the code looks up or compares against. The
// material keys serve twice: text() is compared with a line's keyword and handle() becomes the key
// in the result, so a key always equals the keyword it was read from.
const Name readlines_name{"readlines"}, split_name{"split"};
const Name slash_text{"/"};
const Name ka_key{"Ka"}, kd_key{"Kd"}, ks_key{"Ks"};
const Name ns_key{"Ns"}, d_key{"d"}, tr_key{"Tr"}, ni_key{"Ni"}, illum_key{"illum"};
const Name stored_vertices{"_vertices"}, stored_faces{"_faces"};
const Name default_material_text{"default-material"}, mesh_material_text{"mesh_material"};
const Name color_keyword{"color"}, objects_keyword{"objects"}, meshes_keyword{"meshes"};
const Name mesh_name{"_Mesh"};
// The from_obj class methods fetch the readers through f.global under these names instead of
// calling the C++ functions below, so each string must match the .name in the corresponding
// definition at the end of the namespace.
const Name faces_reader_name{"_parse_vertices_and_faces_from_obj"};
const Name groups_reader_name{"_parse_vertices_and_grouped_faces_from_obj"};
const Name library_reader_name{"_parse_obj_material_library"};

// Uses the exception type and wording of a Python list index, so a short line such as "v 1 2"
// fails on an AsciiLine just as indexing the list from split() would.
[[noreturn, gnu::cold]] void raise_index_error() { rt::raise(PyExc_IndexError, "list index out of range"); }

// One line of ASCII text, split in C++.
class AsciiLine {
  public:
    // Keeps only a reference to the caller's vector, and the views in it point into the characters
    // of the str being read. for_each_statement refills that one vector for each ASCII line, so an
    // AsciiLine is valid only during the statement call that receives it. Whatever must outlive
    // the call has to be copied out, as text() does.
    explicit AsciiLine(std::vector<std::string_view>& tokens) : tokens_(tokens) {}

    std::size_t size() const { return tokens_.size(); }
    // Reads token 0 unchecked. This relies on for_each_statement never passing on a line without
    // tokens.
    bool keyword_is(std::string_view keyword) const { return tokens_[0] == keyword; }

    // float(tokens[i])
    double real(std::size_t i) const {
        if (i >= tokens_.size()) raise_index_error();
        double value;
        if (numeric::parse_decimal_float(tokens_[i], value)) return value;
        // `value` means nothing once the fast parser has declined the token. The token then
        // becomes a str and goes through PyNumber_Float, which either yields the number or sets
        // the ValueError that Python code would see.
        Object number = rt::steal(PyNumber_Float(text(i).ptr()));
        return PyFloat_AS_DOUBLE(number.ptr());
    }

    // int(tokens[i].split("/")[0]), as an int object when it does not fit
    // in 64 bits (`overflow` set).
    std::int64_t reference(std::size_t i, Object& overflow) const {
        // There is no bounds check here, unlike in real() and text(): add_face asks only for
        // tokens 1 to size() - 1. A corner written "7/1/3" is cut down to "7" before conversion.
        std::string_view piece = numeric::position_reference(tokens_[i]);
        std::int64_t value;
        if (numeric::parse_decimal_int(piece, value)) return value;
        Object text =
            rt::steal(PyUnicode_FromStringAndSize(piece.data(), static_cast<Py_ssize_t>(piece.size())));
        return as_reference(rt::steal(PyNumber_Long(text.ptr())), overflow);
    }

    Object text(std::size_t i) const {
        if (i >= tokens_.size()) raise_index_error();
        return rt::steal(
            PyUnicode_FromStringAndSize(tokens_[i].data(), static_cast<Py_ssize_t>(tokens_[i].size())));
    }

    // Shared by both line classes, so that a huge reference behaves the same whichever way its
    // line was split.
    static std::int64_t as_reference(Object number, Object& overflow) {
        int overflowed = 0;
        long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflowed);
        // -1 is both a legitimate value (the last vertex) and the error return, so only
        // PyErr_Occurred() tells them apart. An int too large for 64 bits sets `overflowed`
        // instead and leaves no exception behind.
        if (value == -1 && PyErr_Occurred()) rt::throw_current();
        if (overflowed != 0) overflow = std::move(number);
        // Clamping keeps the sign, which is what index() branches on. For example 2**70 comes back
        // as INT64_MAX and is treated as a forward reference, while the int object itself is kept
        // in `overflow` so that the error message can show the number as written.
        return overflowed > 0 ? INT64_MAX : overflowed < 0 ? INT64_MIN : value;
    }

  private:
    std::vector<std::string_view>& tokens_;
};

// Any other line: its own split(), the interpreter's == and conversions.
class ObjectLine {
  public:
    explicit ObjectLine(Object tokens) : tokens_(std::move(tokens)) {
        // The length is taken once, and -1 signals that an exception is already set. It has to be
        // caught before the cast, which would turn it into an enormous size.
        Py_ssize_t n = PyObject_Length(tokens_.ptr());
        if (n < 0) rt::throw_current();
        size_ = static_cast<std::size_t>(n);
    }

    std::size_t size() const { return size_; }
    bool keyword_is(std::string_view keyword) const {
        Object expected =
            rt::steal(PyUnicode_FromStringAndSize(keyword.data(), static_cast<Py_ssize_t>(keyword.size())));
        // The comparison returns 1, 0 or -1 for an exception. The result passes through rt::check
        // before the test against 0, because -1 would otherwise count as a match.
        return rt::check(PyObject_RichCompareBool(text(0).ptr(), expected.ptr(), Py_EQ)) != 0;
    }
    // No size test is needed: text() indexes the token object itself, so a missing token raises
    // whatever that object raises for a bad index.
    double real(std::size_t i) const {
        Object number = rt::steal(PyNumber_Float(text(i).ptr()));
        return PyFloat_AS_DOUBLE(number.ptr());
    }
    std::int64_t reference(std::size_t i, Object& overflow) const {
        Object piece = rt::get_item(rt::call_method(text(i), split_name, slash_text.handle()), 0);
        return AsciiLine::as_reference(rt::steal(PyNumber_Long(piece.ptr())), overflow);
    }
    Object text(std::size_t i) const { return rt::get_item(tokens_, static_cast<Py_ssize_t>(i)); }

  private:
    Object tokens_;
    std::size_t size_ = 0;
};

// Runs `statement(line)` for each line of `file.readlines()` that has
// tokens, with its number counting from 1.
template <class Statement>
void for_each_statement(Handle file, Statement&& statement) {
    Object lines = rt::call_method(file, readlines_name);
    std::vector<std::string_view> tokens;
    long number = 0;
    rt::for_each(lines, [&](Handle line) {
        // Counted before blank lines are skipped, so the number in an error message is the line's
        // position in the text and not its rank among the statements.
        ++number;
        PyObject* object = line.ptr();
        // The exact type check keeps out str subclasses, which may define their own split(). ASCII
        // strings store one byte per character, so the data can be viewed as char and the length
        // in characters is also the length in bytes.
        if (PyUnicode_CheckExact(object) && PyUnicode_IS_ASCII(object)) {
            auto* data = static_cast<const char*>(PyUnicode_DATA(object));
            numeric::split_tokens(
                std::string_view(data, static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))), tokens);
            // A blank line ends here. This is what guarantees keyword_is() a token 0 to read, and
            // add_face a size() of at least 1.
            if (!tokens.empty()) statement(AsciiLine(tokens), number);
        } else {
            Object split = rt::call_method(line, split_name);
            if (rt::is_true(split)) statement(ObjectLine(std::move(split)), number);
        }
    });
}

// The vertices of an OBJ text and the resolution of its face references.
class ObjGeometry {
  public:
    // "v x y z ...": the three coordinates, converted in order.
    template <class Line>
    void add_vertex(const Line& line) {
        // Declarators are evaluated left to right, so the first bad coordinate is the one
        // reported, and nothing is appended when a conversion fails. Tokens after the third
        // coordinate are ignored: "v 1 2 3 0.5" stores [1.0, 2.0, 3.0].
        double x = line.real(1), y = line.real(2), z = line.real(3);
        rt::check(PyList_Append(vertices_.ptr(), rt::list_of(x, y, z).ptr()));
        // Must stay equal to the length of vertices_ and therefore rises only after the append.
        // Negative references are resolved against it at the moment their line is read.
        ++vertex_count_;
    }

    // "f c0 c1 ... c(n-1)": the fan [c0, ci, c(i+1)], references converted
    // in that order, appended to `faces`.
    template <class Line>
    void add_face(const Line& line, long number, Handle faces) {
        std::size_t corners = line.size() - 1;
        // "f 1 2 3 4" has 4 corners, so i takes 1 and 2 and gives [0, 1, 2] and [0, 2, 3]. With
        // fewer than three corners the loop does not run, so the line adds no face and its
        // references are not even converted. The bound is written as i + 1 because corners is
        // unsigned and can be 0, where corners - 1 would wrap around.
        for (std::size_t i = 1; i + 1 < corners; ++i) {
            signals_.step();  // one line may hold a fan of any size
            // The corners are converted again for each triangle of the fan, so one forward
            // reference can enter pending_ several times. The check afterwards tolerates the
            // repeats and reports the earliest failing entry.
            std::int64_t a = index(line, 1, number), b = index(line, i + 1, number),
                         c = index(line, i + 2, number);
            rt::check(PyList_Append(faces.ptr(), rt::list_of(a, b, c).ptr()));
        }
    }

    // Forward references (to vertices the text gives later) are allowed;
    // those the whole text does not reach are refused here, the first first.
    void check_forward_references() {
        // Call this only after the last line has been read, when vertex_count_ is the final count.
        // Entries stand in reading order, which makes the reported reference the first offending
        // one in the text.
        for (const Pending& pending : pending_) {
            signals_.step();
            if (pending.reference <= vertex_count_ && !pending.overflow) continue;
            Object reference =
                pending.overflow ? pending.overflow : rt::steal(PyLong_FromLongLong(pending.reference));
            rt::raise(PyExc_ValueError,
                      "face reference %S on line %ld is out of range: the text has %lld vertices",
                      reference.ptr(), pending.line, static_cast<long long>(vertex_count_));
        }
    }

    Handle vertices() const { return vertices_; }

  private:
    // `reference` stays as written, counting from 1, so it compares directly with the vertex count
    // and can be printed unchanged. The line number is stored because the check runs long after
    // that line is gone. `overflow` is null when the reference fits in 64 bits.
    struct Pending {
        std::int64_t reference;
        long line;
        Object overflow;
    };

    template <class Line>
    std::int64_t index(const Line& line, std::size_t token, long number) {
        Object overflow;
        std::int64_t reference = line.reference(token, overflow);
        if (reference > 0) {
            // The returned index is already final even if the vertex has not been read: with 5
            // vertices so far, 7 gives index 6 and is noted for the later check. Only the
            // existence of the vertex remains open, not its number.
            if (reference > vertex_count_) pending_.push_back({reference, number, overflow});
            return reference - 1;
        }
        if (reference < 0) {
            // Negative references count back from the vertices read so far, so later lines cannot
            // make them valid and they are refused at once. With 5 vertices read, -1 gives 4, -5
            // gives 0 and -6 raises.
            if (overflow || -reference > vertex_count_) {
                Object shown = overflow ? overflow : rt::steal(PyLong_FromLongLong(reference));
                rt::raise(PyExc_ValueError,
                          "face reference %S on line %ld is out of range: %lld vertices read so far",
                          shown.ptr(), number, static_cast<long long>(vertex_count_));
            }
            return vertex_count_ + reference;
        }
        // Only 0 gets this far, because a clamped overflow value is always positive or negative.
        rt::raise(PyExc_ValueError, "face reference 0 on line %ld is invalid: references count from 1",
                  number);
    }

    List vertices_;
    std::int64_t vertex_count_ = 0;
    std::vector<Pending> pending_;
    rt::SignalCheck signals_;
};

constexpr rt::Signature faces_reader_signature{positional("file", "TextIO")};
Object read_vertices_and_faces(const Arguments<faces_reader_signature>& f) {
    ObjGeometry geometry;
    List faces;
    // The generic lambda is instantiated for both AsciiLine and ObjectLine, so the two classes
    // must offer the same members. Keywords other than those tested are skipped without an error.
    for_each_statement(f["file"], [&](const auto& line, long number) {
        if (line.keyword_is("v")) {
            geometry.add_vertex(line);
        } else if (line.keyword_is("f")) {
            geometry.add_face(line, number, faces);
        }
    });
    // Has to follow the loop: a face may name vertices that come after it in the text.
    geometry.check_forward_references();
    return rt::tuple_of(geometry.vertices(), faces);
}

constexpr rt::Signature groups_reader_signature{positional("file", "TextIO")};
Object read_vertices_and_grouped_faces(const Arguments<groups_reader_signature>& f) {
    ObjGeometry geometry;
    List groups;
    List faces;
    Object material_name = rt::none();
    auto close_group = [&] {
        // The tuple holds the very list the faces were gathered in, so `faces` is then bound to a
        // new list. Clearing it instead would empty the group just stored. The material name
        // returns to None, so the next group does not inherit it.
        groups.append(rt::tuple_of(faces, material_name));
        faces = List();
        material_name = rt::none();
    };
    for_each_statement(f["file"], [&](const auto& line, long number) {
        if (line.keyword_is("v")) {
            geometry.add_vertex(line);
        } else if (line.keyword_is("f")) {
            geometry.add_face(line, number, faces);
        } else if (line.keyword_is("g")) {
            // A "g" before any face closes nothing, so no empty groups are produced and a material
            // named earlier stays in force. The lines "usemtl red", "g a", "f 1 2 3" yield one
            // group with the material "red".
            if (PyList_GET_SIZE(faces.ptr()) > 0) close_group();
        } else if (line.keyword_is("usemtl")) {
            // Only the name is recorded here. A group is paired with the name that stands when it
            // is closed, and "usemtl" itself does not close one.
            material_name = line.text(1);
        }
    });
    // The last group has no "g" after it to close it, nor do the faces of a text without any "g"
    // line.
    if (PyList_GET_SIZE(faces.ptr()) > 0) close_group();
    geometry.check_forward_references();
    return rt::tuple_of(geometry.vertices(), groups);
}

constexpr rt::Signature library_reader_signature{positional("file", "TextIO")};
Object read_material_library(const Arguments<library_reader_signature>& f) {
    Object result = rt::steal(PyDict_New());
    Object material_name = rt::none();
    Object properties = rt::steal(PyDict_New());
    auto real = [](const auto& line, std::size_t i) { return rt::steal(PyFloat_FromDouble(line.real(i))); };
    for_each_statement(f["file"], [&](const auto& line, long) {
        if (line.keyword_is("newmtl")) {
            // A material followed by another "newmtl" is stored only if it has a name and gathered
            // at least one property. The final material is handled after the loop under a
            // different condition.
            if (rt::is_true(material_name) && PyDict_GET_SIZE(properties.ptr()) > 0) {
                rt::set_item(result, material_name, properties);
            }
            material_name = line.text(1);
            // A new dict is needed rather than a cleared one, because the result may now hold the
            // previous dict.
            properties = rt::steal(PyDict_New());
            return;
        }
        for (const Name* colour : {&ka_key, &kd_key, &ks_key}) {
            if (line.keyword_is(colour->text())) {
                // All three values are converted before the entry is set, so a bad component
                // leaves no partial colour. A repeated keyword within one material replaces the
                // earlier value.
                Object r = real(line, 1), g = real(line, 2), b = real(line, 3);
                rt::set_item(properties, colour->handle(), rt::tuple_of(r, g, b));
                return;
            }
        }
        for (const Name* scalar : {&ns_key, &d_key, &tr_key, &ni_key, &illum_key}) {
            if (line.keyword_is(scalar->text())) {
                // Every scalar goes through real(), "illum" included, so "illum 2" is stored as
                // 2.0.
                rt::set_item(properties, scalar->handle(), real(line, 1));
                return;
            }
        }
    });
    // Stores the last material, which no further "newmtl" closes. It is kept even with an empty
    // dict. The name is still None, and nothing is stored, when the text had no "newmtl" line.
    if (!material_name.is_none()) rt::set_item(result, material_name, properties);
    return result;
}

constexpr rt::Signature mesh_init_signature{self_parameter(), positional("vertices", "List[List[float]]"),
                                            positional("faces", "List[List[int]]"),
                                            positional("material", "Material", defaults::none()),
                                            keyword_only("identifier", "str", defaults::none())};
Object mesh_init(const Arguments<mesh_init_signature>& f) {
    Handle self = f.self(), material = f["material"];
    rt::call_with_keywords(rt::getattr(f.super(self), names::init), {},
                           {{&names::identifier_keyword, f["identifier"]}});
    // The lists are bound as they are, not copied. Meshes of one assembly share a single vertex
    // list this way, so changing it in place through one mesh changes the others too.
    rt::setattr(self, stored_vertices, f["vertices"]);
    rt::setattr(self, stored_faces, f["faces"]);
    // This is a test of truth, not of None, so any falsy material is replaced. The default is
    // created for each mesh separately.
    if (rt::is_true(material)) {
        rt::setattr(self, names::material, material);
    } else {
        rt::setattr(self, names::material,
                    rt::call(f.global(names::Material), default_material_text.handle()));
    }
    return rt::none();
}

constexpr rt::Signature mesh_from_obj_signature{cls_parameter(), positional("file", "TextIO"),
                                                positional("material", "Material", defaults::none()),
                                                keyword_only("identifier", "str", defaults::none())};
Object mesh_from_obj(const Arguments<mesh_from_obj_signature>& f) {
    auto [vertices, faces] = rt::unpack<2>(rt::call(f.global(faces_reader_name), f["file"]));
    // f.self() is the class the method was called on, so calling from_obj on a subclass builds an
    // instance of that subclass.
    return rt::call_with_keywords(f.self(), {},
                                  {{&names::vertices, vertices},
                                   {&names::faces, faces},
                                   {&names::material, f["material"]},
                                   {&names::identifier_keyword, f["identifier"]}});
}

constexpr rt::Signature mesh_to_trimesh_signature{self_parameter()};
Object mesh_to_trimesh(const Arguments<mesh_to_trimesh_signature>& f) {
    Handle self = f.self();
    Object vertices = rt::getattr(self, stored_vertices);
    Py_ssize_t count = PyObject_Length(vertices.ptr());
    if (count < 0) rt::throw_current();
    // The material is told the number of vertices, so the visual it returns belongs to exactly
    // this vertex list.
    Object visual = rt::call_method(rt::getattr(self, names::material), names::to_trimesh,
                                    rt::steal(PyLong_FromSsize_t(count)));
    Object mesh_class = rt::getattr(f.global(names::trimesh), names::Trimesh);
    // process=False stops trimesh from merging or dropping vertices when it builds the mesh.
    // Otherwise the vertex count could differ from the one the visual was made for.
    return rt::call_with_keywords(mesh_class, {},
                                  {{&names::vertices, vertices},
                                   {&names::faces, rt::getattr(self, stored_faces)},
                                   {&names::visual, visual},
                                   {&names::process, Handle(Py_False)}});
}

constexpr rt::Signature assembly_init_signature{self_parameter(), positional("meshes", "List[_Mesh]"),
                                                keyword_only("identifier", "str", defaults::none())};
Object assembly_init(const Arguments<assembly_init_signature>& f) {
    rt::call_with_keywords(rt::getattr(f.super(f.self()), names::init), {},
                           {{&objects_keyword, f["meshes"]}, {&names::identifier_keyword, f["identifier"]}});
    return rt::none();
}

// The library colour of a group: Material("mesh_material", color=Color(...))
// from its "Kd" values times 255, truncated toward zero; null when the
// library has no such material or the material no "Kd".
Object library_material(const Frame& f, Handle materials, Handle material_name) {
    // None is tested first, so a group without a material never reaches the dictionary lookup.
    if (material_name.is_none() || !rt::contains(materials, material_name)) return {};
    Object properties = rt::get_item(materials, material_name);
    if (!rt::contains(properties, kd_key.handle())) return {};
    Object kd = rt::get_item(properties, kd_key.handle());
    Object full = rt::steal(PyLong_FromLong(255));
    Object channel[3];
    for (Py_ssize_t k = 0; k < 3; ++k) {
        // The int conversion truncates: a component of 0.5 gives 127.5 and then 127, while 1.0
        // gives 255.
        channel[k] = rt::steal(PyNumber_Long(arithmetic::multiply(rt::get_item(kd, k), full).ptr()));
    }
    Object color = rt::call(f.global(names::Color), channel[0], channel[1], channel[2]);
    return rt::call_with_keywords(f.global(names::Material), {mesh_material_text.handle()},
                                  {{&color_keyword, color}});
}

constexpr rt::Signature assembly_from_obj_signature{
    cls_parameter(), positional("file", "TextIO"), positional("material_library", "TextIO", defaults::none()),
    positional("default_material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none())};
Object assembly_from_obj(const Arguments<assembly_from_obj_signature>& f) {
    auto [vertices, groups] = rt::unpack<2>(rt::call(f.global(groups_reader_name), f["file"]));
    Handle library = f["material_library"], default_material = f["default_material"];
    Object materials;
    // Without a library `materials` stays null, which is different from an empty dict and skips
    // the lookup for every group.
    if (rt::is_true(library)) materials = rt::call(f.global(library_reader_name), library);
    List meshes;
    rt::for_each(groups, [&](Handle group) {
        auto [faces, material_name] = rt::unpack<2>(group);
        // A group that the library does not colour takes the default material.
        Object material = materials ? library_material(f, materials, material_name) : Object();
        // The default can itself be None. In that case _Mesh creates its own default material.
        if (!material) material = rt::borrow(default_material);
        // Each mesh receives the complete vertex list, because the face indices of a group count
        // through the whole text and not from the start of the group.
        meshes.append(rt::call_with_keywords(
            f.global(mesh_name), {},
            {{&names::vertices, vertices}, {&names::faces, faces}, {&names::material, material}}));
    });
    return rt::call_with_keywords(f.self(), {},
                                  {{&meshes_keyword, meshes}, {&names::identifier_keyword, f["identifier"]}});
}

}  // namespace

// `extern` is required for use from other source files: a const object at namespace scope would
// otherwise have internal linkage.
extern const rt::ClassDefinition mesh_class = {
    .name = "_Mesh",
    .bases = {"TransformableObject"},
    .members =
        {
            rt::method<mesh_init>(
                {.name = "__init__",
                 .doc =
                     R"(Fundamental visualisation geometry, built up from a list of vertices and a list of faces.

        :param vertices: List of vertices, each a list of three coordinates.
        :param faces: List of faces, each a list of three vertex indices (counting from 0).
        :param material: optionally a Material object.
        :param identifier: object identifier
        )"}),
            rt::method<mesh_from_obj>(
                {.name = "from_obj",
                 .return_annotation = "'_Mesh'",
                 .doc = R"(Creates a mesh from the text of an .obj file; all its faces form the one mesh.

        :param file: TextIO of the obj file
        :param material: optionally a Material object
        :param identifier: object identifier
        )"},
                {decorators::classmethod()}),
            rt::method<mesh_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

extern const rt::FunctionDefinition parse_vertices_and_faces_function = rt::function_definition<
    read_vertices_and_faces>(
    {.name = "_parse_vertices_and_faces_from_obj",
     .return_annotation = "Tuple[list, list]",
     .doc =
         R"(Method to parse vertices and faces from .obj file. All vertices and faces are returned in single lists;
    the groups of the file are not taken into account.

    :param file: TextIO of the obj file to be parsed
    :returns: Tuple containing a list of vertices and faces of the obj object
    )"});

extern const rt::ClassDefinition mesh_assembly_class = {
    .name = "_MeshAssembly",
    .bases = {"Group"},
    .members =
        {
            rt::method<assembly_init>({.name = "__init__", .doc = R"(A group of mesh objects.

        :param meshes: list of _Mesh objects
        :param identifier: object identifier
        )"}),
            rt::method<assembly_from_obj>(
                {.name = "from_obj",
                 .return_annotation = "'_MeshAssembly'",
                 .doc =
                     R"(Creates a group of meshes from the text of an .obj file, one mesh per group of faces, each coloured
        from the material library when the library defines the group's material.

        :param file: TextIO of the obj file
        :param material_library: TextIO of the material library (mtl file)
        :param default_material: Material of the groups that the library does not colour
        :param identifier: object identifier
        )"},
                {decorators::classmethod()}),
        },
};

extern const rt::FunctionDefinition parse_vertices_and_grouped_faces_function = rt::function_definition<
    read_vertices_and_grouped_faces>(
    {.name = "_parse_vertices_and_grouped_faces_from_obj",
     .return_annotation = "Tuple[List[List[float]], List[Tuple[List[List[int]], Optional[str]]]]",
     .doc =
         R"(Method to parse vertices and faces from .obj file. The groups of the file are returned as separate
    entries of the face-group list, each with the name of its material (or None).

    :param file: TextIO of the obj file to be parsed
    :returns: Tuple containing a list of vertices and faces of the obj object
    )"});

extern const rt::FunctionDefinition parse_material_library_function =
    rt::function_definition<read_material_library>(
        {.name = "_parse_obj_material_library",
         .return_annotation = "dict",
         .doc = R"(This method parses the material library of an obj file (mtllib, extension .mtl)

    :param file: TextIO of the material library to be parsed
    :returns: Dictionary containing the material names as key and properties as values
    )"});

}  // namespace quarnel::geometry
