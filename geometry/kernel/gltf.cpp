// _GLTF: assembles scene objects into one trimesh scene and exports it as a
// binary glTF file whose node names come from the objects' identifiers.
#include "kernel.hpp"

namespace quarnel::geometry {

namespace {

const Name trimesh{"trimesh"}, Scene{"Scene"}, base_frame{"base_frame"}, graph{"graph"};
const Name geometry_attribute{"geometry"}, update{"update"}, from_edgelist{"from_edgelist"};
const Name to_edgelist{"to_edgelist"}, add_geometry{"add_geometry"};
const Name frame_to{"frame_to"}, matrix{"matrix"}, metadata_keyword{"metadata"};
const Name node_name{"node_name"}, geom_name{"geom_name"}, transform_keyword{"transform"};
const Name uuid_module{"uuid"}, uuid4{"uuid4"}, hex{"hex"};
const Name name_attribute{"__name__"};
const Name add_geometry_to_scene{"add_geometry_to_scene"};
const Name default_identifier{"default-identifier"}, explicit_identifier{"explicit-identifier"};
const Name File{"File"}, open_binary{"open_binary"}, write{"write"};
const Name exchange{"exchange"}, gltf{"gltf"}, export_glb{"export_glb"},
    tree_postprocessor{"tree_postprocessor"};
const Name trimesh_logger{"trimesh_logger"}, disabled{"disabled"};
const Name enter_name{"__enter__"}, exit_name{"__exit__"};
const Name nodes{"nodes"}, extras{"extras"}, name_key{"name"}, pop{"pop"};

// uuid.uuid4().hex: 32 lowercase hexadecimal digits.
py::object fresh_frame_name(const Frame& f) {
    py::object value = rt::call(rt::getattr(f.global(uuid_module), uuid4));
    return rt::getattr(value, hex);
}

constexpr rt::Signature gltf_add_geometry_to_scene_signature{
    positional("scene", "trimesh.Scene"), positional("geometry", "trimesh.parent.Geometry3D"),
    keyword_only("transform", "np.ndarray", defaults::none()), rt::var_keyword("metadata", "Any")};
py::object gltf_add_geometry_to_scene(const Arguments<gltf_add_geometry_to_scene_signature>& f) {
    py::handle scene = f["scene"], geometry = f["geometry"], transform = f["transform"],
               metadata = f["metadata"];
    py::object scene_class = rt::getattr(f.global(trimesh), Scene);
    if (rt::check(PyObject_IsInstance(geometry.ptr(), scene_class.ptr()))) {
        // Merge the sub-scene by reference: its geometries and edges join this
        // scene under their own names, then its root hangs under ours.
        py::object sub_graph = rt::getattr(geometry, graph);
        py::object node = rt::getattr(sub_graph, base_frame);
        rt::call_method(rt::getattr(scene, geometry_attribute), update,
                        rt::getattr(geometry, geometry_attribute));
        py::object target_graph = rt::getattr(scene, graph);
        rt::call_method(target_graph, from_edgelist, rt::call_method(sub_graph, to_edgelist));
        rt::call_with_keywords(rt::getattr(target_graph, update), {},
                               {{&frame_to, node}, {&matrix, transform}, {&metadata_keyword, metadata}});
        return node;
    }
    // A single geometry: its node and its geometry share one fresh name.
    py::object node = fresh_frame_name(f);
    rt::call_with_keywords(rt::getattr(scene, add_geometry), {geometry},
                           {{&node_name, node},
                            {&geom_name, node},
                            {&transform_keyword, transform},
                            {&metadata_keyword, metadata}});
    return node;
}

// cls.add_geometry_to_scene(scene, o._to_trimesh(), transform=o._transformation,
//                           **{"default-identifier": ..., "explicit-identifier": ...})
void add_object(py::handle cls, py::handle scene, py::handle object) {
    py::object class_name = rt::getattr(rt::getattr(object, names::class_), name_attribute);
    py::object label = rt::getattr(object, names::identifier);
    bool labelled = rt::check(PyObject_IsTrue(label.ptr())) != 0;
    py::object adder = rt::getattr(cls, add_geometry_to_scene);
    py::object geometry = rt::call_method(object, names::to_trimesh);
    py::object transform = rt::getattr(object, names::transformation);

    PyObject* arguments[] = {nullptr,         scene.ptr(),      geometry.ptr(),
                             transform.ptr(), class_name.ptr(), label.ptr()};
    py::object keywords =
        rt::steal(labelled ? PyTuple_Pack(3, transform_keyword.get(), default_identifier.get(),
                                          explicit_identifier.get())
                           : PyTuple_Pack(2, transform_keyword.get(), default_identifier.get()));
    rt::steal(
        PyObject_Vectorcall(adder.ptr(), arguments + 1, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, keywords.ptr()));
}

// Step 1 of the naming: true unless some node's extras hold an explicit
// names::identifier (whatever its value).
bool uses_default_identifiers(py::handle tree) {
    py::object iterator =
        rt::steal(PyObject_GetIter(rt::steal(PyObject_GetItem(tree.ptr(), nodes.get())).ptr()));
    while (PyObject* item = PyIter_Next(iterator.ptr())) {
        py::object node = py::reinterpret_steal<py::object>(item);
        if (!rt::check(PySequence_Contains(node.ptr(), extras.get()))) continue;
        py::object node_extras = rt::steal(PyObject_GetItem(node.ptr(), extras.get()));
        if (rt::check(PySequence_Contains(node_extras.ptr(), explicit_identifier.get()))) return false;
    }
    if (PyErr_Occurred()) rt::throw_current();
    return true;
}

// Step 2 for one node: the labels leave the extras and become its name.
void name_node(py::handle node, bool use_default_identifiers) {
    rt::check(PyObject_DelItem(node.ptr(), name_key.get()));
    if (!rt::check(PySequence_Contains(node.ptr(), extras.get()))) return;
    py::object node_extras = rt::steal(PyObject_GetItem(node.ptr(), extras.get()));
    py::object explicit_label = rt::call_method(node_extras, pop, explicit_identifier, py::none());
    py::object default_label = rt::call_method(node_extras, pop, default_identifier, py::none());
    if (use_default_identifiers && rt::is_true(default_label)) {
        rt::check(PyObject_SetItem(node.ptr(), name_key.get(), default_label.ptr()));
    } else if (rt::is_true(explicit_label)) {
        rt::check(PyObject_SetItem(node.ptr(), name_key.get(), explicit_label.ptr()));
    }
    if (!rt::is_true(node_extras)) rt::check(PyObject_DelItem(node.ptr(), extras.get()));
}

constexpr rt::Signature gltf_postprocess_tree_signature{rt::positional("tree", "dict")};
py::object gltf_postprocess_tree(const Arguments<gltf_postprocess_tree_signature>& f) {
    py::handle tree = f["tree"];
    bool use_default_identifiers = uses_default_identifiers(tree);
    py::object iterator =
        rt::steal(PyObject_GetIter(rt::steal(PyObject_GetItem(tree.ptr(), nodes.get())).ptr()));
    while (PyObject* item = PyIter_Next(iterator.ptr())) {
        py::object node = py::reinterpret_steal<py::object>(item);
        name_node(node, use_default_identifiers);
    }
    if (PyErr_Occurred()) rt::throw_current();
    return py::reinterpret_borrow<py::object>(tree);
}

const rt::FunctionSpec postprocess_tree_function = rt::function_spec<gltf_postprocess_tree>(
    {.name = "postprocess_tree",
     .return_annotation = "dict",
     .doc = R"(Name the nodes of the exported tree after their identifiers.

            If no node carries an explicit names::identifier, every labelled node is
            named by its default names::identifier (its class name); otherwise only
            the nodes with a truthy explicit names::identifier are named, by that
            names::identifier, and all others have no name. The names::identifier keys are
            removed from the node extras, and extras left empty are dropped.
            )"});

// The type lookup of a `with` statement: the context manager's __exit__,
// then its __enter__, as unbound attributes of its class.
py::object special_method(py::handle manager, const Name& name) {
    py::handle type = reinterpret_cast<PyObject*>(Py_TYPE(manager.ptr()));
    PyObject* method = PyObject_GetAttr(type.ptr(), name.get());  // strong
    if (method != nullptr) return py::reinterpret_steal<py::object>(method);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) rt::throw_current();
    PyErr_Clear();
    rt::raise(PyExc_TypeError, "'%s' object does not support the context manager protocol (missed %s method)",
              Py_TYPE(manager.ptr())->tp_name, name.text());
}

// with file.open_binary() as stream: stream.write(content)
void write_content(py::handle file, py::handle content) {
    py::object manager = rt::call_method(file, open_binary);
    py::object exit = special_method(manager, exit_name);
    py::object enter = special_method(manager, enter_name);
    py::object stream = rt::call(enter, manager);
    try {
        rt::call_method(stream, write, content);
    } catch (...) {
        rt::set_python_error_from_current_exception();
        py::object error = rt::steal(PyErr_GetRaisedException());
        py::handle error_type = reinterpret_cast<PyObject*>(Py_TYPE(error.ptr()));
        PyObject* traceback = PyException_GetTraceback(error.ptr());  // strong or null
        py::object trace = traceback ? py::reinterpret_steal<py::object>(traceback) : py::none();
        PyObject* suppress =
            PyObject_CallFunctionObjArgs(exit.ptr(), manager.ptr(), error_type.ptr(), error.ptr(),
                                         trace.ptr(), nullptr);  // strong or null
        if (suppress == nullptr) {
            // An exception raised by __exit__ replaces the one it was handling
            // and keeps it as its context, unless it is that very exception.
            PyObject* replacement = PyErr_GetRaisedException();  // strong
            if (replacement != error.ptr()) PyException_SetContext(replacement, error.release().ptr());
            PyErr_SetRaisedException(replacement);
            rt::throw_current();
        }
        if (rt::is_true(py::reinterpret_steal<py::object>(suppress))) return;
        PyErr_SetRaisedException(error.release().ptr());
        rt::throw_current();
    }
    rt::call(exit, manager, py::none(), py::none(), py::none());
}

// Steps 2 to 7 of the export; the caller owns the logger switch.
py::object export_objects(const Frame& f, py::handle cls, py::handle objects) {
    py::object scene = rt::call_with_keywords(rt::getattr(f.global(trimesh), Scene), {},
                                              {{&base_frame, fresh_frame_name(f)}});
    for (py::handle object : py::reinterpret_borrow<py::tuple>(objects)) add_object(cls, scene, object);

    py::object postprocess_tree = f.make_nested_function(postprocess_tree_function);
    py::object file = rt::call(f.global(File));
    py::object exporter =
        rt::getattr(rt::getattr(rt::getattr(f.global(trimesh), exchange), gltf), export_glb);
    py::object content = rt::call_with_keywords(exporter, {scene}, {{&tree_postprocessor, postprocess_tree}});
    write_content(file, content);
    return file;
}

constexpr rt::Signature gltf_to_gltf_signature{rt::cls_parameter(),
                                               rt::var_positional("objects", "'TransformableObject'")};
py::object gltf_to_gltf(const Arguments<gltf_to_gltf_signature>& f) {
    py::object logger = f.global(trimesh_logger);
    rt::setattr(logger, disabled, py::bool_(true));
    py::object file;
    try {
        file = export_objects(f, f.self(), f["objects"]);
    } catch (...) {
        // The library's logger is never left switched off, whatever failed.
        rt::setattr(logger, disabled, py::bool_(false));
        throw;
    }
    rt::setattr(logger, disabled, py::bool_(false));
    return file;
}

}  // namespace

extern const rt::ClassSpec gltf_class = {
    .name = "_GLTF",
    .members =
        {
            rt::method<gltf_add_geometry_to_scene>({.name = "add_geometry_to_scene",
                                                    .return_annotation = "str",
                                                    .doc = " Method to add geometry to an existing scene. "},
                                                   {decorators::staticmethod()}),
            rt::method<gltf_to_gltf>({.name = "to_gltf", .return_annotation = "File"},
                                     {decorators::classmethod()}),
        },
};

}  // namespace quarnel::geometry
