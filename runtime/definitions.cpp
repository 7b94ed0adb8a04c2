#include "definitions.hpp"

#include <algorithm>
#include <string_view>

namespace quarnel::runtime {

namespace {

const Name& module_name_key = names::name;
const Name& prepare_name = names::prepare;
const Name& module_key = names::module;
const Name& qualname_key = names::qualname;
const Name& doc_key = names::doc;

py::object constant_default(const Default& value, DefinitionContext& context) {
    switch (value.kind) {
        case Default::Kind::none:
            return py::none();
        case Default::Kind::boolean:
            return py::bool_(value.integer != 0);
        case Default::Kind::integer:
            return steal(PyLong_FromLongLong(value.integer));
        case Default::Kind::real:
            return steal(PyFloat_FromDouble(value.real));
        case Default::Kind::text:
            return py::str(value.text);
        case Default::Kind::expression:
            return value.expression(context);
        case Default::Kind::absent:
            break;
    }
    raise(PyExc_SystemError, "default without a value");
}

// The most derived metaclass of the bases (type when there are none).
py::object calculate_metaclass(py::handle bases) {
    PyObject* winner = reinterpret_cast<PyObject*>(&PyType_Type);
    for (py::handle base : py::reinterpret_borrow<py::tuple>(bases)) {
        PyObject* candidate = reinterpret_cast<PyObject*>(Py_TYPE(base.ptr()));
        if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(winner),
                             reinterpret_cast<PyTypeObject*>(candidate)))
            continue;
        if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(candidate),
                             reinterpret_cast<PyTypeObject*>(winner))) {
            winner = candidate;
            continue;
        }
        raise(PyExc_TypeError,
              "metaclass conflict: the metaclass of a derived class must be a (non-strict) subclass "
              "of the metaclasses of all its bases");
    }
    return py::reinterpret_borrow<py::object>(winner);
}

const Name& init_key = names::init;

// Whether the class's own namespace defines __init__ as a native function.
bool defines_native_init(py::handle cls) {
    if (!PyType_Check(cls.ptr())) return false;
    py::object dict = steal(PyType_GetDict(reinterpret_cast<PyTypeObject*>(cls.ptr())));
    PyObject* init = nullptr;  // strong
    check(PyDict_GetItemRef(dict.ptr(), init_key.get(), &init));
    py::object held = py::reinterpret_steal<py::object>(init);
    return init != nullptr && is_native_function(held);
}

void store(py::handle mapping, py::handle key, py::handle value) {
    check(PyObject_SetItem(mapping.ptr(), key.ptr(), value.ptr()));
}

}  // namespace

py::object DefinitionContext::lookup(const char* name) const {
    py::object key = steal(PyUnicode_InternFromString(name));
    if (namespace_) {
        PyObject* value = PyObject_GetItem(namespace_.ptr(), key.ptr());  // strong
        if (value != nullptr) return py::reinterpret_steal<py::object>(value);
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw_current();
        PyErr_Clear();
    }
    return lookup_global(globals_, key);
}

std::pair<py::object, py::object> DefinitionContext::evaluate_defaults(const FunctionSpec& spec) {
    py::list positional;
    py::object keyword;
    for (const Parameter& parameter : spec.parameters) {
        if (!parameter.default_value.present()) continue;
        py::object value = constant_default(parameter.default_value, *this);
        if (parameter.kind == ParameterKind::keyword_only) {
            if (!keyword) keyword = steal(PyDict_New());
            check(PyDict_SetItemString(keyword.ptr(), parameter.name, value.ptr()));
        } else {
            positional.append(value);
        }
    }
    py::object defaults;
    if (!positional.empty()) defaults = steal(PyList_AsTuple(positional.ptr()));
    return {defaults, keyword};
}

py::object Decorator::evaluate(DefinitionContext& context) const {
    if (expression != nullptr) return expression(context);
    py::object value = context.lookup(name);
    if (attribute != nullptr) value = steal(PyObject_GetAttrString(value.ptr(), attribute));
    return value;
}

py::object define_function(DefinitionContext& context, const RuntimeState& state, const FunctionSpec& spec,
                           const std::vector<Decorator>& decorators, py::handle qualname,
                           py::handle module_name, std::vector<py::object>* made_functions) {
    // As a `def` statement runs: decorator expressions top to bottom, then
    // the default expressions, then the function, then the decorators from
    // the innermost outwards.
    std::vector<py::object> evaluated;
    evaluated.reserve(decorators.size());
    for (const Decorator& decorator : decorators) evaluated.push_back(decorator.evaluate(context));
    auto [defaults, kwdefaults] = context.evaluate_defaults(spec);
    py::object function =
        make_function(state, spec, context.globals(), qualname, module_name, defaults, kwdefaults);
    if (made_functions != nullptr) made_functions->push_back(function);
    for (auto it = evaluated.rbegin(); it != evaluated.rend(); ++it) function = call(*it, function);
    return function;
}

// The order of builtins.__build_class__: bases, the most derived metaclass,
// __prepare__, the namespace filled by the body, meta(name, bases, ns), and
// then the __class__ cell of the methods that use super().
py::object build_class(py::handle module, const RuntimeState& state, const ClassSpec& spec) {
    py::handle globals = PyModule_GetDict(module.ptr());
    py::object module_name = lookup_global(globals, module_name_key);
    py::object name = py::str(spec.name);

    py::object bases = steal(PyTuple_New(static_cast<Py_ssize_t>(spec.bases.size())));
    for (std::size_t i = 0; i < spec.bases.size(); ++i) {
        py::object base = lookup_global(globals, steal(PyUnicode_InternFromString(spec.bases[i])));
        PyTuple_SET_ITEM(bases.ptr(), static_cast<Py_ssize_t>(i), base.release().ptr());
    }
    py::object metaclass = calculate_metaclass(bases);

    py::object namespace_;
    if (PyObject* prepare = PyObject_GetAttr(metaclass.ptr(), prepare_name.get())) {
        py::object prepare_object = py::reinterpret_steal<py::object>(prepare);
        namespace_ = call(prepare_object, name, bases);
    } else {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_current();
        PyErr_Clear();
        namespace_ = steal(PyDict_New());
    }
    store(namespace_, module_key, module_name);
    store(namespace_, qualname_key, name);
    if (spec.doc != nullptr) store(namespace_, doc_key, py::str(spec.doc));

    DefinitionContext context(globals, namespace_);
    std::vector<py::object> made_functions;
    for (const Member& member : spec.members) {
        if (member.attribute_name != nullptr) {
            store(namespace_, py::str(member.attribute_name), member.attribute_value(context));
            continue;
        }
        py::object qualname = steal(PyUnicode_FromFormat("%s.%s", spec.name, member.function.name));
        py::object function = define_function(context, state, member.function, member.decorators, qualname,
                                              module_name, &made_functions);
        store(namespace_, py::str(member.function.name), function);
    }

    py::object cls = call(metaclass, name, bases, namespace_);
    for (const py::object& function : made_functions) set_defining_class(function, cls);
    if (defines_native_init(cls)) enable_native_construction(cls);
    return cls;
}

void run_definitions(py::handle module, const RuntimeState& state,
                     const std::vector<Definition>& definitions) {
    py::handle globals = PyModule_GetDict(module.ptr());
    py::object module_name = lookup_global(globals, module_name_key);
    DefinitionContext context(globals, py::handle());
    for (const Definition& definition : definitions) {
        if (definition.class_spec != nullptr) {
            py::object made = build_class(module, state, *definition.class_spec);
            check(PyDict_SetItemString(globals.ptr(), definition.class_spec->name, made.ptr()));
        } else {
            const FunctionSpec& spec = *definition.function_spec;
            py::object qualname = py::str(spec.name);
            py::object function = define_function(context, state, spec, {}, qualname, module_name, nullptr);
            check(PyDict_SetItemString(globals.ptr(), spec.name, function.ptr()));
        }
    }
}

py::object exported_names(const std::vector<Definition>& definitions) {
    std::vector<std::string_view> exported;
    for (const Definition& definition : definitions) {
        if (definition.exported) exported.emplace_back(definition.name());
    }
    std::sort(exported.begin(), exported.end());
    py::list result;
    for (std::string_view name : exported) result.append(py::str(name.data(), name.size()));
    return std::move(result);
}

}  // namespace quarnel::runtime
