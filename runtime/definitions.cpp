/*
 * Runs static tables of functions and classes as the interpreter would run the matching `def` and
 * `class` statements. run_definitions goes through the list in order and binds each result in the
 * module's globals before the next starts, so later bases, defaults and decorators can use earlier
 * names. Functions and methods share define_function; build_class adds a namespace in which
 * members see those stored before them. Work that needs the finished class, such as setting the
 * defining class of its methods, waits until the metaclass has been called.
 */
#include "definitions.hpp"

#include <algorithm>
#include <string_view>

#include "guard.hpp"

namespace quarnel::runtime {

namespace {

const Name& module_name_key = names::name;
const Name& prepare_name = names::prepare;
const Name& module_key = names::module;
const Name& qualname_key = names::qualname;
const Name& doc_key = names::doc;

Object constant_default(const Default& value, DefinitionContext& context) {
    switch (value.kind) {
        case Default::Kind::none:
            return none();
        case Default::Kind::boolean:
            return boolean(value.integer != 0);
        case Default::Kind::integer:
            return steal(PyLong_FromLongLong(value.integer));
        case Default::Kind::real:
            return steal(PyFloat_FromDouble(value.real));
        case Default::Kind::text:
            return string(value.text);
        // The expression runs at definition time in the same context as the decorators, so inside
        // a class it can use names already stored in the namespace.
        case Default::Kind::expression:
            return value.expression(context);
        case Default::Kind::absent:
            break;
    }
    // Callers test present() first, so an absent default is an internal error rather than a
    // Python-level mistake.
    raise(PyExc_SystemError, "default without a value");
}

// The most derived metaclass of the bases (type when there are none).
Object calculate_metaclass(Handle bases) {
    PyObject* winner = reinterpret_cast<PyObject*>(&PyType_Type);
    for (Handle base : tuple_items(bases)) {
        PyObject* candidate = reinterpret_cast<PyObject*>(Py_TYPE(base.ptr()));
        // The winner stays if it already derives from the candidate or is the same. With
        // metaclasses type, M and type, where M derives from type, the winner goes from type to M
        // and the last base leaves it there.
        if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(winner),
                             reinterpret_cast<PyTypeObject*>(candidate)))
            continue;
        if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(candidate),
                             reinterpret_cast<PyTypeObject*>(winner))) {
            winner = candidate;
            continue;
        }
        // Neither metaclass derives from the other, so no single one can serve all bases.
        raise(PyExc_TypeError,
              "metaclass conflict: the metaclass of a derived class must be a (non-strict) subclass "
              "of the metaclasses of all its bases");
    }
    return borrow(winner);
}

const Name& init_key = names::init;

// Whether the class's own namespace defines __init__ as a native function.
bool defines_native_init(Handle cls) {
    // Calling the metaclass may return something that is not a type, which has no class dict to
    // read.
    if (!PyType_Check(cls.ptr())) return false;
    // The class's own dict is read rather than the attribute, so an inherited __init__ does not
    // count.
    Object dict = steal(PyType_GetDict(reinterpret_cast<PyTypeObject*>(cls.ptr())));
    PyObject* init = nullptr;  // strong
    check(PyDict_GetItemRef(dict.ptr(), init_key.get(), &init));
    // Takes over the strong reference from the lookup so that it is released on return; it is null
    // if the name is missing.
    Object held = adopt(init);
    return init != nullptr && is_native_function(held);
}

void store(Handle mapping, Handle key, Handle value) {
    // The general item protocol is used because __prepare__ may return a mapping that is not a
    // dict.
    check(PyObject_SetItem(mapping.ptr(), key.ptr(), value.ptr()));
}

}  // namespace

Object DefinitionContext::lookup(const char* name) const {
    Object key = steal(PyUnicode_InternFromString(name));
    if (namespace_) {
        PyObject* value = PyObject_GetItem(namespace_.ptr(), key.ptr());  // strong
        if (value != nullptr) return adopt(value);
        // Only a KeyError means the name is missing and lets the search go on to the globals. Any
        // other error from the mapping is passed on.
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw_current();
        PyErr_Clear();
    }
    return lookup_global(globals_, key);
}

// Returns the defaults tuple and the keyword-only dict, each left null when there is nothing to
// put in it. For `(a, b=1, *, c=2)` they are (1,) and {"c": 2}. Values are computed in parameter
// order across both kinds, so expressions with side effects run from left to right.
std::pair<Object, Object> DefinitionContext::evaluate_defaults(const FunctionDefinition& definition) {
    List positional;
    Object keyword;
    for (const Parameter& parameter : definition.parameters) {
        if (!parameter.default_value.present()) continue;
        Object value = constant_default(parameter.default_value, *this);
        if (parameter.kind == ParameterKind::keyword_only) {
            if (!keyword) keyword = steal(PyDict_New());
            check(PyDict_SetItemString(keyword.ptr(), parameter.name, value.ptr()));
        } else {
            // Parameters without a default leave no gap in the list, which is why the binder
            // matches defaults to parameters from the right.
            positional.append(value);
        }
    }
    Object defaults;
    if (!positional.empty()) defaults = steal(PyList_AsTuple(positional.ptr()));
    return {defaults, keyword};
}

Object Decorator::evaluate(DefinitionContext& context) const {
    if (expression != nullptr) return expression(context);
    Object value = context.lookup(name);
    // Covers decorators such as `x.setter`: `x` is looked up first, so the member that made it
    // must already be in the namespace.
    if (attribute != nullptr) value = steal(PyObject_GetAttrString(value.ptr(), attribute));
    return value;
}

Object define_function(DefinitionContext& context, const RuntimeState& state,
                       const FunctionDefinition& definition, const std::vector<Decorator>& decorators,
                       Handle qualname, Handle module_name, std::vector<Object>* made_functions) {
    // As a `def` statement runs: decorator expressions top to bottom, then
    // the default expressions, then the function, then the decorators from
    // the innermost outwards.
    std::vector<Object> evaluated;
    evaluated.reserve(decorators.size());
    for (const Decorator& decorator : decorators) evaluated.push_back(decorator.evaluate(context));
    auto [defaults, kwdefaults] = context.evaluate_defaults(definition);
    Object function =
        make_function(state, definition, context.globals(), qualname, module_name, defaults, kwdefaults);
    // The bare function is recorded before any decorator can wrap or replace it, because
    // set_defining_class needs the function itself and not, say, a property around it.
    if (made_functions != nullptr) made_functions->push_back(function);
    // Decorators listed as a, b give a(b(function)).
    for (auto it = evaluated.rbegin(); it != evaluated.rend(); ++it) function = call(*it, function);
    return function;
}

// The order of builtins.__build_class__: bases, the most derived metaclass,
// __prepare__, the namespace filled by the body, meta(name, bases, ns), and
// then the __class__ cell of the methods that use super().
Object build_class(Handle module, const RuntimeState& state, const ClassDefinition& definition) {
    Handle globals = PyModule_GetDict(module.ptr());
    Object module_name = lookup_global(globals, module_name_key);
    Object name = string(definition.name);

    Object bases = steal(PyTuple_New(static_cast<Py_ssize_t>(definition.bases.size())));
    for (std::size_t i = 0; i < definition.bases.size(); ++i) {
        Object base = lookup_global(globals, steal(PyUnicode_InternFromString(definition.bases[i])));
        // PyTuple_SET_ITEM takes over the reference, hence the release. If a later lookup throws,
        // the tuple frees the bases already placed and ignores its null slots.
        PyTuple_SET_ITEM(bases.ptr(), static_cast<Py_ssize_t>(i), base.release());
    }
    Object metaclass = calculate_metaclass(bases);

    Object namespace_;
    if (PyObject* prepare = PyObject_GetAttr(metaclass.ptr(), prepare_name.get())) {
        Object prepare_object = adopt(prepare);
        namespace_ = call(prepare_object, name, bases);
    } else {
        // A metaclass without __prepare__ gets a plain dict; any other failure to read the
        // attribute is an error.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_current();
        PyErr_Clear();
        namespace_ = steal(PyDict_New());
    }
    // These go in before the members, as in a class body, so member expressions can read them and
    // a member of the same name replaces them.
    store(namespace_, module_key, module_name);
    store(namespace_, qualname_key, name);
    if (definition.doc != nullptr) store(namespace_, doc_key, string(definition.doc));

    DefinitionContext context(globals, namespace_);
    std::vector<Object> made_functions;
    for (const Member& member : definition.members) {
        if (member.attribute_name != nullptr) {
            // The value is computed at its place in the member order, so it can use the members
            // above it but not those below.
            store(namespace_, string(member.attribute_name), member.attribute_value(context));
            continue;
        }
        Object qualname = steal(PyUnicode_FromFormat("%s.%s", definition.name, member.function.name));
        Object function = define_function(context, state, member.function, member.decorators, qualname,
                                          module_name, &made_functions);
        // Stored at once under the bare name, so that the decorators of the next member can find
        // it. A second member of the same name, such as a property setter, replaces the first,
        // while made_functions keeps both underlying functions.
        store(namespace_, string(member.function.name), function);
    }

    Object cls = call(metaclass, name, bases, namespace_);
    // The class exists only from here on, so methods cannot be given it when they are made.
    for (const Object& function : made_functions) set_defining_class(function, cls);
    // The fast construction path is requested just for classes that define a native __init__
    // themselves, which is known once the namespace has become the class's dict.
    if (defines_native_init(cls)) enable_native_construction(cls);
    if (PyType_Check(cls.ptr()) && state.guard != nullptr) state.guard->record_class(cls);
    return cls;
}

void run_definitions(Handle module, const RuntimeState& state, const std::vector<Definition>& definitions) {
    Handle globals = PyModule_GetDict(module.ptr());
    Object module_name = lookup_global(globals, module_name_key);
    // The null namespace makes lookups go straight to the globals, as at module level.
    DefinitionContext context(globals, Handle());
    for (const Definition& definition : definitions) {
        if (definition.class_definition != nullptr) {
            Object made = build_class(module, state, *definition.class_definition);
            // The name is bound under the module only after the whole class is built, so member
            // expressions cannot yet find the class by its own name.
            check(PyDict_SetItemString(globals.ptr(), definition.class_definition->name, made.ptr()));
        } else {
            const FunctionDefinition& function_definition = *definition.function_definition;
            Object qualname = string(function_definition.name);
            // Module-level functions have no decorators here and no defining class, hence the
            // empty list and the null pointer.
            Object function =
                define_function(context, state, function_definition, {}, qualname, module_name, nullptr);
            check(PyDict_SetItemString(globals.ptr(), function_definition.name, function.ptr()));
        }
    }
}

Object exported_names(const std::vector<Definition>& definitions) {
    std::vector<std::string_view> exported;
    for (const Definition& definition : definitions) {
        if (definition.exported) exported.emplace_back(definition.name());
    }
    // The order is by character value and does not depend on the definition order: uppercase ASCII
    // names come before lowercase ones, so "Zone" precedes "area".
    std::sort(exported.begin(), exported.end());
    List result;
    for (std::string_view name : exported) result.append(string(name));
    return result;
}

}  // namespace quarnel::runtime
