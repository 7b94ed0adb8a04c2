// _GLTF: assembles scene objects into one trimesh scene and exports it as a
// binary glTF file whose node names come from the objects' identifiers.
#include "geometry/geometry.hpp"

namespace quarnel::geometry {

namespace {

const Name graph{"graph"};
const Name update{"update"}, from_edgelist{"from_edgelist"};
const Name to_edgelist{"to_edgelist"}, add_geometry{"add_geometry"};
const Name frame_to{"frame_to"}, matrix{"matrix"};
const Name node_name{"node_name"}, geom_name{"geom_name"};
const Name File{"File"}, open_binary{"open_binary"}, write{"write"};
const Name exchange{"exchange"}, gltf{"gltf"}, export_glb{"export_glb"},
    tree_postprocessor{"tree_postprocessor"};
const Name trimesh_logger{"trimesh_logger"}, disabled{"disabled"};
// The first three are keys of the glTF JSON tree: the list of nodes, a node's free-form data and
// its display name. pop is the dict method that name_node uses.
const Name nodes{"nodes"}, extras{"extras"}, name_key{"name"}, pop{"pop"};

// uuid.uuid4().hex: 32 lowercase hexadecimal digits.
Object fresh_frame_name(const Frame& f) {
    // Random names keep nodes from different objects apart once they share one scene graph.
    Object value = rt::call(rt::getattr(f.global(names::uuid), names::uuid4));
    return rt::getattr(value, names::hex);
}

// transform can only be given by keyword, and any other keyword lands in metadata. That is how
// identifiers with a hyphen in their name, which Python syntax does not allow as written keywords,
// reach the node.
constexpr rt::Signature gltf_add_geometry_to_scene_signature{
    positional("scene", "trimesh.Scene"), positional("geometry", "trimesh.parent.Geometry3D"),
    keyword_only("transform", "np.ndarray", defaults::none()), rt::var_keyword("metadata", "Any")};
Object gltf_add_geometry_to_scene(const Arguments<gltf_add_geometry_to_scene_signature>& f) {
    Handle scene = f["scene"], geometry = f["geometry"], transform = f["transform"], metadata = f["metadata"];
    Object scene_class = rt::getattr(f.global(names::trimesh), names::Scene);
    if (rt::check(PyObject_IsInstance(geometry.ptr(), scene_class.ptr()))) {
        // Merge the sub-scene by reference: its geometries and edges join this
        // scene under their own names, then its root hangs under ours.
        Object sub_graph = rt::getattr(geometry, graph);
        // The sub-scene's own root frame. It is both the node attached to the target below and the
        // name returned to the caller.
        Object node = rt::getattr(sub_graph, names::base_frame);
        // A dict update: a geometry name already present in the target would have its entry
        // replaced, so names must differ between sub-scenes.
        rt::call_method(rt::getattr(scene, names::geometry), update, rt::getattr(geometry, names::geometry));
        Object target_graph = rt::getattr(scene, graph);
        rt::call_method(target_graph, from_edgelist, rt::call_method(sub_graph, to_edgelist));
        // Names only the child frame, so the graph attaches it to its base frame. The transform
        // and metadata then sit on this one edge and apply to the whole sub-scene.
        rt::call_with_keywords(rt::getattr(target_graph, update), {},
                               {{&frame_to, node}, {&matrix, transform}, {&names::metadata, metadata}});
        return node;
    }
    // A single geometry: its node and its geometry share one fresh name.
    Object node = fresh_frame_name(f);
    rt::call_with_keywords(rt::getattr(scene, add_geometry), {geometry},
                           {{&node_name, node},
                            {&geom_name, node},
                            {&names::transform, transform},
                            {&names::metadata, metadata}});
    return node;
}

// cls.add_geometry_to_scene(scene, o._to_trimesh(), transform=o._transformation,
//                           **{"default-identifier": ..., "explicit-identifier": ...})
void add_object(Handle cls, Handle scene, Handle object) {
    // The class name always travels as the default identifier, even when the object has a label of
    // its own.
    Object class_name = rt::getattr(rt::getattr(object, names::class_), names::name);
    Object label = rt::getattr(object, names::identifier);
    // An empty or None label is left out altogether. uses_default_identifiers tests only whether
    // the key is present, so passing an empty label would turn off default naming for the whole
    // scene.
    bool labelled = rt::check(PyObject_IsTrue(label.ptr())) != 0;
    // Looked up on cls, so a subclass that overrides the method is respected.
    Object adder = rt::getattr(cls, names::add_geometry_to_scene);
    Object geometry = rt::call_method(object, names::to_trimesh);
    Object transform = rt::getattr(object, names::transformation);

    // Slot 0 is spare room that PY_VECTORCALL_ARGUMENTS_OFFSET lets the callee overwrite for a
    // moment, for instance to put self in front. After it come two positional arguments, then the
    // keyword values in the order of the names tuple.
    PyObject* arguments[] = {nullptr,         scene.ptr(),      geometry.ptr(),
                             transform.ptr(), class_name.ptr(), label.ptr()};
    // The length of this tuple decides how many values are read. Without a label there are two
    // names, and the last slot of the array is ignored.
    Object keywords =
        rt::steal(labelled ? PyTuple_Pack(3, names::transform.get(), names::default_identifier.get(),
                                          names::explicit_identifier.get())
                           : PyTuple_Pack(2, names::transform.get(), names::default_identifier.get()));
    rt::steal(
        PyObject_Vectorcall(adder.ptr(), arguments + 1, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, keywords.ptr()));
}

// Step 1 of the naming: true unless some node's extras hold an explicit
// identifier (whatever its value).
bool uses_default_identifiers(Handle tree) {
    // Stays true for an empty node list. The callback returns false at the first explicit
    // identifier to end the walk; if it went on, a later node without one would set the result
    // back to true.
    bool defaults = true;
    rt::for_each(rt::get_item(tree, nodes), [&](Handle node) {
        if (!rt::contains(node, extras)) return true;
        Object node_extras = rt::get_item(node, extras);
        defaults = !rt::contains(node_extras, names::explicit_identifier);
        return defaults;
    });
    return defaults;
}

// Step 2 for one node: the labels leave the extras and become its name.
void name_node(Handle node, bool use_default_identifiers) {
    // Comes before the extras test so that nodes without labels, such as the root with its random
    // hex name, end up nameless too. A node lacking the key raises KeyError.
    rt::check(PyObject_DelItem(node.ptr(), name_key.get()));
    if (!rt::check(PySequence_Contains(node.ptr(), extras.get()))) return;
    Object node_extras = rt::steal(PyObject_GetItem(node.ptr(), extras.get()));
    // Both labels are popped whichever is used, so neither stays in the exported file. A missing
    // key yields None, which counts as no label.
    Object explicit_label = rt::call_method(node_extras, pop, names::explicit_identifier, rt::none());
    Object default_label = rt::call_method(node_extras, pop, names::default_identifier, rt::none());
    // Suppose a Sphere has no identifier and a Cone has "tip". The flag is false, so the Sphere
    // stays nameless and the Cone becomes "tip". Without "tip" the flag is true and they are named
    // "Sphere" and "Cone".
    if (use_default_identifiers && rt::is_true(default_label)) {
        rt::check(PyObject_SetItem(node.ptr(), name_key.get(), default_label.ptr()));
    } else if (rt::is_true(explicit_label)) {
        rt::check(PyObject_SetItem(node.ptr(), name_key.get(), explicit_label.ptr()));
    }
    // Other metadata keeps the extras alive; only an empty dict is removed.
    if (!rt::is_true(node_extras)) rt::check(PyObject_DelItem(node.ptr(), extras.get()));
}

constexpr rt::Signature gltf_postprocess_tree_signature{rt::positional("tree", "dict")};
Object gltf_postprocess_tree(const Arguments<gltf_postprocess_tree_signature>& f) {
    Handle tree = f["tree"];
    // Has to finish over all nodes before the first name_node call, because name_node removes the
    // very keys this scan looks for.
    bool use_default_identifiers = uses_default_identifiers(tree);
    rt::for_each(rt::get_item(tree, nodes), [&](Handle node) { name_node(node, use_default_identifiers); });
    // The tree is changed in place, and the same object is returned with a reference of its own.
    return rt::borrow(tree);
}

const rt::FunctionDefinition postprocess_tree_function = rt::function_definition<gltf_postprocess_tree>(
    {.name = "postprocess_tree",
     .return_annotation = "dict",
     .doc = R"(Name the nodes of the exported tree after their identifiers.

            If no node carries an explicit identifier, every labelled node is
            named by its default identifier (its class name); otherwise only
            the nodes with a truthy explicit identifier are named, by that
            identifier, and all others have no name. The identifier keys are
            removed from the node extras, and extras left empty are dropped.
            )"});

// with file.open_binary() as stream: stream.write(content)
void write_content(Handle file, Handle content) {
    // The with protocol closes the stream even if the write raises.
    Object manager = rt::call_method(file, open_binary);
    rt::with_statement(manager, [&](Handle stream) { rt::call_method(stream, write, content); });
}

// Steps 2 to 7 of the export; the caller owns the logger switch.
Object export_objects(const Frame& f, Handle cls, Handle objects) {
    // A random root name keeps this scene's base frame distinct from that of a merged sub-scene;
    // with equal names the two roots would become one node.
    Object scene = rt::call_with_keywords(rt::getattr(f.global(names::trimesh), names::Scene), {},
                                          {{&names::base_frame, fresh_frame_name(f)}});
    for (Handle object : rt::tuple_items(objects)) add_object(cls, scene, object);

    Object postprocess_tree = f.make_nested_function(postprocess_tree_function);
    Object file = rt::call(f.global(File));
    Object exporter =
        rt::getattr(rt::getattr(rt::getattr(f.global(names::trimesh), exchange), gltf), export_glb);
    // The whole export is built in memory first, so if it fails the file has not been opened for
    // writing.
    Object content = rt::call_with_keywords(exporter, {scene}, {{&tree_postprocessor, postprocess_tree}});
    write_content(file, content);
    return file;
}

constexpr rt::Signature gltf_to_gltf_signature{rt::cls_parameter(),
                                               rt::var_positional("objects", "'TransformableObject'")};
Object gltf_to_gltf(const Arguments<gltf_to_gltf_signature>& f) {
    // Fetched once, so the object switched off is the same one that is switched on again, even if
    // the module global is rebound meanwhile.
    Object logger = f.global(trimesh_logger);
    rt::setattr(logger, disabled, rt::boolean(true));
    // Null until export_objects succeeds. If it raises, the exception leaves after the logger is
    // restored and the return is not reached.
    Object file;
    // The library's logger is never left switched off, whatever failed.
    rt::try_finally([&] { file = export_objects(f, f["cls"], f["objects"]); },
                    [&] { rt::setattr(logger, disabled, rt::boolean(false)); });
    return file;
}

}  // namespace

// The static method receives no class, while to_gltf receives cls and passes it on to add_object.
extern const rt::ClassDefinition gltf_class = {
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
