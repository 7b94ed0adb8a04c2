// Group: an ordered list of scene objects, moved, duplicated and exported as
// one. The group owns its `_children` list object but not the children:
// they are held by reference and never copied.
#include "geometry/geometry.hpp"

namespace quarnel::geometry {

namespace {

const Name children_name{"_children"};
const Name extend_name{"extend"};
const Name append_name{"append"};
const Name duplicate_name{"duplicate"};

constexpr rt::Signature group_init_signature{self_parameter(),
                                             positional("objects", "Sequence[TransformableObject]"),
                                             keyword_only("identifier", "str", defaults::none())};
Object group_init(const Arguments<group_init_signature>& f) {
    Handle objects = f["objects"], identifier = f["identifier"];
    rt::call_with_keywords(rt::getattr(f.super(f.self()), names::init), {},
                           {{&names::identifier_keyword, identifier}});
    rt::setattr(f.self(), children_name, rt::steal(PySequence_List(objects.ptr())));
    return rt::none();
}

// A list or tuple (subclasses included) contributes its elements; anything
// else, other iterables too, is one child.
constexpr rt::Signature group_add_signature{self_parameter(),
                                            positional("objects", "Union[list, tuple, TransformableObject]")};
Object group_add(const Arguments<group_add_signature>& f) {
    Handle objects = f["objects"];
    Object children = rt::getattr(f.self(), children_name);
    Handle list_type = reinterpret_cast<PyObject*>(&PyList_Type);
    Handle tuple_type = reinterpret_cast<PyObject*>(&PyTuple_Type);
    if (rt::is_instance(objects, list_type) || rt::is_instance(objects, tuple_type)) {
        rt::call_method(children, extend_name, objects);
    } else {
        rt::call_method(children, append_name, objects);
    }
    return rt::none();
}

constexpr rt::Signature group_children_signature{self_parameter()};
Object group_children(const Arguments<group_children_signature>& f) {
    return rt::getattr(f.self(), children_name);
}

// A plain Group without identifier: nested groups (any subclass) are
// duplicated level by level, leaves are shared, and the matrix object is
// shared too, which is sound because transforms never edit a matrix in place.
constexpr rt::Signature group_duplicate_signature{self_parameter()};
Object group_duplicate(const Arguments<group_duplicate_signature>& f) {
    Handle self = f.self();
    List copied;
    rt::for_each(rt::getattr(self, children_name), [&](Handle child) {
        if (rt::is_instance(child, f.global(names::Group))) {
            copied.append(rt::call_method(child, duplicate_name));
        } else {
            copied.append(child);
        }
    });
    Object duplicate = rt::call(f.global(names::Group), copied);
    rt::setattr(duplicate, names::transformation, rt::getattr(self, names::transformation));
    return duplicate;
}

// The node labels of one child: its exact class name and, when truthy, its
// identifier.
Object child_labels(Handle child) {
    Object labels = rt::steal(PyDict_New());
    Handle type = reinterpret_cast<PyObject*>(Py_TYPE(child.ptr()));
    rt::check(
        PyDict_SetItem(labels.ptr(), names::default_identifier.get(), rt::getattr(type, names::name).ptr()));
    Object identifier = rt::getattr(child, names::identifier);
    if (rt::is_true(identifier)) {
        rt::check(PyDict_SetItem(labels.ptr(), names::explicit_identifier.get(), identifier.ptr()));
    }
    return labels;
}

// _GLTF.add_geometry_to_scene(scene, child._to_trimesh(),
//                             transform=child._transformation, **labels),
// evaluated in that order: the child's geometry is built before its matrix
// is read.
void add_child_to_scene(const Frame& f, Handle scene, Handle child) {
    Object labels = child_labels(child);
    Object add_geometry = rt::getattr(f.global(names::GLTF), names::add_geometry_to_scene);
    Object geometry = rt::call_method(child, names::to_trimesh);
    Object keywords = rt::steal(PyDict_New());
    rt::check(PyDict_SetItem(keywords.ptr(), names::transform.get(),
                             rt::getattr(child, names::transformation).ptr()));
    rt::check(PyDict_Update(keywords.ptr(), labels.ptr()));
    Object arguments = rt::tuple_of(scene, geometry);
    rt::steal(PyObject_Call(add_geometry.ptr(), arguments.ptr(), keywords.ptr()));
}

// A new sub-scene whose root frame is a fresh random UUID in hex; every child
// hangs under it with its own matrix and labels. The group's own matrix and
// identifier belong on the edge that whoever adds this scene creates.
constexpr rt::Signature group_to_trimesh_signature{self_parameter()};
Object group_to_trimesh(const Arguments<group_to_trimesh_signature>& f) {
    Object scene_class = rt::getattr(f.global(names::trimesh), names::Scene);
    Object root = rt::getattr(rt::call(rt::getattr(f.global(names::uuid), names::uuid4)), names::hex);
    Object scene = rt::call_with_keywords(scene_class, {}, {{&names::base_frame, root}});
    rt::for_each(rt::getattr(f.self(), children_name),
                 [&](Handle child) { add_child_to_scene(f, scene, child); });
    return scene;
}

}  // namespace

extern const rt::ClassDefinition group_class = {
    .name = "Group",
    .bases = {"TransformableObject"},
    .members =
        {
            rt::method<group_init>({.name = "__init__"}),
            rt::method<group_add>({.name = "add", .return_annotation = "None"}),
            rt::method<group_children>({.name = "children", .return_annotation = "List[TransformableObject]"},
                                       {decorators::property()}),
            rt::method<group_duplicate>({.name = "duplicate", .return_annotation = "'Group'"}),
            rt::method<group_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

}  // namespace quarnel::geometry
