// Pattern: a base object and translated copies of it, exported as instances
// of the base object's one geometry. LinearPattern and BidirectionalPattern
// only compute the list of translations.
//
// Copies are made once, at construction (a Group is duplicated, anything
// else deep-copied); the export reads of a copy nothing but its matrix, and
// labels every node from the base object.
#include "geometry/geometry.hpp"
#include "geometry/kernel/arithmetic.hpp"

namespace quarnel::geometry {

namespace {

const Name base_object_name{"base_object"}, children_name{"_children"};
const Name add_copy_name{"_add_base_object_copy"}, duplicate_name{"duplicate"}, deepcopy_name{"deepcopy"};
const Name translate_name{"translate"}, add_name{"add"};
const Name graph_name{"graph"}, update_name{"update"}, clear_name{"clear"};
const Name to_edgelist_name{"to_edgelist"}, from_edgelist_name{"from_edgelist"}, copy_name{"copy"};
const Name frame_to_keyword{"frame_to"}, matrix_keyword{"matrix"};
const Name setdefault_name{"setdefault"};

// Returns uuid4().hex, 32 hexadecimal digits. The names are random so that frames from separately
// built scenes do not collide when they meet in one graph.
Object fresh_name(const Frame& f) {
    return rt::getattr(rt::call(rt::getattr(f.global(names::uuid), names::uuid4)), names::hex);
}

// {"default-identifier": base.__class__.__name__} and, when the base
// object's identifier is truthy, "explicit-identifier": f"{identifier}-{n}".
Object node_labels(Handle base, long number) {
    Object labels = rt::steal(PyDict_New());
    Object cls = rt::getattr(base, names::class_);
    rt::set_item(labels, names::default_identifier.handle(), rt::getattr(cls, names::name));
    Object identifier = rt::getattr(base, names::identifier);
    if (rt::is_true(identifier)) {
        // Formatting with an empty specification is what an f-string does, so the identifier need
        // not be a str. The result is always a str, as %U below requires. An identifier "beam"
        // with number 3 gives "beam-3".
        Object empty = rt::steal(PyUnicode_FromString(""));
        Object text = rt::steal(PyObject_Format(identifier.ptr(), empty.ptr()));
        rt::set_item(labels, names::explicit_identifier.handle(),
                     rt::steal(PyUnicode_FromFormat("%U-%ld", text.ptr(), number)));
    }
    return labels;
}

// _GLTF.add_geometry_to_scene(scene, geometry, transform=transform, **labels)
Object add_to_scene(const Frame& f, Handle scene, Handle geometry, Handle transform, Handle labels) {
    Object add_geometry = rt::getattr(f.global(names::GLTF), names::add_geometry_to_scene);
    // The label keys contain hyphens and cannot be written as ordinary keyword arguments, so the
    // keywords are collected in a dict and passed to PyObject_Call.
    Object keywords = rt::steal(PyDict_New());
    rt::set_item(keywords, names::transform.handle(), transform);
    rt::check(PyDict_Update(keywords.ptr(), labels.ptr()));
    Object arguments = rt::tuple_of(scene, geometry);
    return rt::steal(PyObject_Call(add_geometry.ptr(), arguments.ptr(), keywords.ptr()));
}

// A copy of the sub-scene `base_geometry` under new frame names: every
// frame named in its edges gets one fresh name, the edge attributes stay.
// A sub-scene without edges (an empty group) still gets a root of its own,
// so its copy is an empty node in its place.
Object copied_sub_scene(const Frame& f, Handle base_geometry) {
    Object base_graph = rt::getattr(base_geometry, graph_name);
    Object new_names = rt::steal(PyDict_New());
    auto renamed = [&](Handle frame) {
        // setdefault returns the name already given to a frame and stores the new one only on
        // first sight. With the edges root-a and root-b, root is renamed once and both edges stay
        // attached to it. A fresh name is drawn on each call and discarded when it is not needed.
        return rt::call_method(new_names, setdefault_name, frame, fresh_name(f));
    };
    List edges;
    Object edge_list = rt::call_method(base_graph, to_edgelist_name);
    rt::for_each(edge_list, [&](Handle edge) {
        auto [parent, child, attributes] = rt::unpack<3>(edge);
        Object new_parent = renamed(parent);
        Object new_child = renamed(child);
        edges.append(rt::tuple_of(new_parent, new_child, attributes));
    });
    // The copy keeps its geometries under their old names, which the edge attributes refer to.
    // Only its graph is emptied and rebuilt from the renamed edges. Without the clearing, the old
    // frame names would remain beside the new ones.
    Object copied = rt::call_method(base_geometry, copy_name);
    Object copied_graph = rt::getattr(copied, graph_name);
    rt::call_method(copied_graph, clear_name);
    rt::call_method(copied_graph, from_edgelist_name, edges);
    // The root goes through the same map, so it gets the name its edges already use. If no edge
    // mentioned it, it is named here for the first time.
    rt::setattr(copied_graph, names::base_frame, renamed(rt::getattr(base_graph, names::base_frame)));
    return copied;
}

constexpr rt::Signature pattern_init_signature{self_parameter(),
                                               positional("base_object", "TransformableObject"),
                                               positional("duplicate_translation_list", "List[List[float]]"),
                                               keyword_only("identifier", "str", defaults::none())};
Object pattern_init(const Arguments<pattern_init_signature>& f) {
    Handle self = f.self(), base = f["base_object"];
    List objects;
    // The base object itself, not a copy, becomes the first child. The export depends on this
    // position when it skips child 0.
    objects.append(base);
    Object init = rt::getattr(f.super(self), names::init);
    rt::call_with_keywords(init, {objects}, {{&names::identifier_keyword, f["identifier"]}});
    // Must be set before the loop, since _add_base_object_copy reads the base object back from
    // self.
    rt::setattr(self, base_object_name, base);
    rt::for_each(f["duplicate_translation_list"], [&](Handle entry) {
        // Vector(*entry)
        Object components = rt::steal(PySequence_Tuple(entry.ptr()));
        Object vector = rt::steal(PyObject_Call(f.global(names::Vector).ptr(), components.ptr(), nullptr));
        // Goes through the attribute on self, so a subclass that overrides _add_base_object_copy
        // is respected.
        rt::call_method(self, add_copy_name, vector);
    });
    return rt::none();
}

constexpr rt::Signature pattern_add_copy_signature{self_parameter(),
                                                   positional("translation_vector", "Vector")};
Object pattern_add_copy(const Arguments<pattern_add_copy_signature>& f) {
    Handle self = f.self();
    Object base = rt::getattr(self, base_object_name);
    Object copy;
    if (rt::is_instance(base, f.global(names::Group))) {
        copy = rt::call_method(base, duplicate_name);
    } else {
        copy = rt::call(rt::getattr(f.global(names::copy), deepcopy_name), base);
    }
    rt::call_method(copy, translate_name, f["translation_vector"]);
    // Looks up `add` through super, so an override of `add` in a subclass of Pattern is not used
    // for these copies.
    rt::call(rt::getattr(f.super(self), add_name), copy);
    return rt::none();
}

constexpr rt::Signature pattern_to_trimesh_signature{self_parameter()};
Object pattern_to_trimesh(const Arguments<pattern_to_trimesh_signature>& f) {
    Object scene_class = rt::getattr(f.global(names::trimesh), names::Scene);
    Object scene = rt::call_with_keywords(scene_class, {}, {{&names::base_frame, fresh_name(f)}});
    Object base = rt::getattr(f.self(), base_object_name);
    // The base object is converted once, and every instance below reuses this result instead of
    // converting its copy.
    Object base_geometry = rt::call_method(base, names::to_trimesh);
    // The base object takes number 1. The returned geometry name is what the plain instances below
    // refer to.
    Object geometry_name =
        add_to_scene(f, scene, base_geometry, rt::getattr(base, names::transformation), node_labels(base, 1));

    Object children = rt::getattr(f.self(), children_name);
    Object start = rt::steal(PyLong_FromLong(1));
    // A null bound means None, so this is children[1:], everything after the base object.
    Object from_second = rt::steal(PySlice_New(start.ptr(), nullptr, nullptr));
    Object copies = rt::get_item(children, from_second);
    // Continues after the base object's 1: with an identifier "beam" and two copies the labels
    // read beam-1, beam-2 and beam-3.
    long number = 2;
    rt::for_each(copies, [&](Handle copy) {
        Object labels = node_labels(base, number++);
        Object scene_type = rt::getattr(f.global(names::trimesh), names::Scene);
        // A sub-scene has frames of its own, and adding it again under the same names would make
        // the copies share them. Each copy therefore gets a renamed sub-scene. A single geometry
        // only needs one more node.
        if (rt::is_instance(base_geometry, scene_type)) {
            Object copied = copied_sub_scene(f, base_geometry);
            add_to_scene(f, scene, copied, rt::getattr(copy, names::transformation), labels);
        } else {
            // Adds a node that points to the geometry already in the scene, so the mesh data is
            // held once. The fresh frame name matters, because updating an existing frame would
            // move that node instead of adding one. No parent is given, so trimesh attaches the
            // node to the scene's base frame.
            Object update = rt::getattr(rt::getattr(scene, graph_name), update_name);
            rt::call_with_keywords(update, {},
                                   {{&frame_to_keyword, fresh_name(f)},
                                    {&names::geometry, geometry_name},
                                    {&matrix_keyword, rt::getattr(copy, names::transformation)},
                                    {&names::metadata, labels}});
        }
    });
    return scene;
}

// Calls `body(index)` for each index of range(arguments...), the interpreter's
// own range, so counts must be integers.
template <class Body>
void for_range(std::initializer_list<Handle> arguments, Body&& body) {
    Object bounds = rt::steal(PyTuple_New(static_cast<Py_ssize_t>(arguments.size())));
    Py_ssize_t i = 0;
    // PyTuple_SET_ITEM takes over a reference, while the handles in the list are only borrowed,
    // hence the Py_NewRef. Every slot must be filled before the tuple is used.
    for (Handle argument : arguments) PyTuple_SET_ITEM(bounds.ptr(), i++, Py_NewRef(argument.ptr()));
    Object range =
        rt::steal(PyObject_Call(reinterpret_cast<PyObject*>(&PyRange_Type), bounds.ptr(), nullptr));
    rt::for_each(range, body);
}

// Shared by both derived patterns. Call it with the finished list, because the base initialiser
// makes one copy per translation as it runs.
void init_pattern(const Frame& f, Handle self, Handle base, Handle translations, Handle identifier) {
    Object init = rt::getattr(f.super(self), names::init);
    rt::call_with_keywords(init, {base, translations}, {{&names::identifier_keyword, identifier}});
}

constexpr rt::Signature linear_init_signature{self_parameter(),
                                              positional("base_object", "TransformableObject"),
                                              positional("direction", "List[float]"),
                                              positional("number_of_elements", "int"),
                                              positional("spacing", "float"),
                                              keyword_only("identifier", "str", defaults::none())};
Object linear_init(const Arguments<linear_init_signature>& f) {
    Handle direction = f["direction"], spacing = f["spacing"];
    List translations;
    Object one = rt::steal(PyLong_FromLong(1));
    // Starts at 1 because the base object stands at index 0. Four elements give the indices 1, 2
    // and 3 and so three copies, and a count of 1 or less gives none.
    for_range({one, f["number_of_elements"]}, [&](Handle index) {
        List translation;
        rt::for_each(direction, [&](Handle component) {
            // The product is (spacing * component) * index. Spacing 2.5 along [1, 0, 0] at index 3
            // gives [7.5, 0.0, 0.0]. Keep the grouping, since another order can round floats
            // differently.
            translation.append(arithmetic::multiply(arithmetic::multiply(spacing, component), index));
        });
        translations.append(translation);
    });
    init_pattern(f, f.self(), f["base_object"], translations, f["identifier"]);
    return rt::none();
}

constexpr rt::Signature bidirectional_init_signature{self_parameter(),
                                                     positional("base_object", "TransformableObject"),
                                                     positional("direction_1", "List[float]"),
                                                     positional("direction_2", "List[float]"),
                                                     positional("number_of_elements_1", "int"),
                                                     positional("number_of_elements_2", "int"),
                                                     positional("spacing_1", "float"),
                                                     positional("spacing_2", "float"),
                                                     keyword_only("identifier", "str", defaults::none())};
Object bidirectional_init(const Arguments<bidirectional_init_signature>& f) {
    Handle direction_1 = f["direction_1"], direction_2 = f["direction_2"];
    Handle spacing_1 = f["spacing_1"], spacing_2 = f["spacing_2"];
    List translations;
    for_range({f["number_of_elements_1"]}, [&](Handle index_1) {
        for_range({f["number_of_elements_2"]}, [&](Handle index_2) {
            // the base object's own position
            if (!rt::is_true(index_1) && !rt::is_true(index_2)) return;
            List translation;
            // zip(direction_1, direction_2): the first runs out first
            Object first = rt::iterate(direction_1);
            // Both iterators are created anew for every index pair, because the previous pair has
            // used them up.
            Object second = rt::iterate(direction_2);
            while (Object component_1 = rt::next_item(first)) {
                Object component_2 = rt::next_item(second);
                // Directions of different lengths are cut to the shorter one, without an error.
                if (!component_2) break;
                Object along_1 = arithmetic::multiply(arithmetic::multiply(spacing_1, component_1), index_1);
                Object along_2 = arithmetic::multiply(arithmetic::multiply(spacing_2, component_2), index_2);
                // With spacing 2 along [1, 0, 0] and spacing 3 along [0, 1, 0], the pair (1, 2)
                // gives [2, 6, 0].
                translation.append(arithmetic::add(along_1, along_2));
            }
            translations.append(translation);
        });
    });
    init_pattern(f, f.self(), f["base_object"], translations, f["identifier"]);
    return rt::none();
}

}  // namespace

extern const rt::ClassDefinition pattern_class = {
    .name = "Pattern",
    .bases = {"Group"},
    .members =
        {
            rt::method<pattern_init>(
                {.name = "__init__",
                 .doc =
                     R"(Instantiates a pattern based on a base object and several duplicates, each translated by an input vector.
        In the visualization the identifiers of the objects within the pattern are suffixed with '-i' (i = 1, 2, 3, ...).

        :param base_object: the object to be duplicated
        :param duplicate_translation_list: a list of translation vectors, each of which generates a duplicate
        :param identifier: object identifier
        )"}),
            rt::method<pattern_add_copy>({.name = "_add_base_object_copy", .return_annotation = "None"}),
            rt::method<pattern_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

// Defines nothing but the initialiser. Copying and export come from Pattern, which is named here
// as a string.
extern const rt::ClassDefinition linear_pattern_class = {
    .name = "LinearPattern",
    .bases = {"Pattern"},
    .members =
        {
            rt::method<linear_init>(
                {.name = "__init__",
                 .doc = R"(Instantiates a linear, evenly spaced, pattern along a single direction.
        In the visualization the identifiers of the objects within the pattern are suffixed with '-i' (i = 1, 2, 3, ...).

        :param base_object: the object to be duplicated
        :param direction: a unit vector specifying in which direction the pattern propagates
        :param number_of_elements: total amount of elements in the pattern, including the base object
        :param spacing: the applied spacing
        :param identifier: object identifier
        )"}),
        },
};

extern const rt::ClassDefinition bidirectional_pattern_class = {
    .name = "BidirectionalPattern",
    .bases = {"Pattern"},
    .members =
        {
            rt::method<bidirectional_init>(
                {.name = "__init__",
                 .doc = R"(Instantiates a two-dimensional pattern, evenly spaced in two separate directions.
        In the visualization the identifiers of the objects within the pattern are suffixed with '-i' (i = 1, 2, 3, ...).

        :param base_object: the object to be duplicated
        :param direction_1: a unit vector specifying the first direction
        :param direction_2: a unit vector specifying the second direction
        :param number_of_elements_1: total amount of elements along direction 1
        :param number_of_elements_2: total amount of elements along direction 2
        :param spacing_1: the applied spacing in direction 1
        :param spacing_2: the applied spacing in direction 2
        :param identifier: object identifier
        )"}),
        },
};

}  // namespace quarnel::geometry
