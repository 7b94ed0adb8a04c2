// The geometry module: its init entry and the module body run by the exec slot.
#include "kernel.hpp"

#include "runtime/imports.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quarnel::geometry {

namespace {

// The public classes, in ASCII order. __all__ lists those that the module
// body defines.
constexpr std::array<const char*, 30> public_class_names = {
    "Arc", "ArcExtrusion", "ArcRevolve", "BidirectionalPattern", "CartesianAxes", "CircularExtrusion",
    "Cone", "Extrusion", "GeoPoint", "GeoPolygon", "GeoPolyline", "Group", "Line", "LineRevolve",
    "LinearPattern", "Material", "Pattern", "Point", "Polygon", "Polyline", "RDWGSConverter",
    "RectangularExtrusion", "Revolve", "Sphere", "SquareBeam", "Torus", "TransformableObject", "Triangle",
    "TriangleAssembly", "Vector",
};

void bind(py::handle globals, const char* name, py::handle value) {
    rt::check(PyDict_SetItemString(globals.ptr(), name, value.ptr()));
}

void import_standard_modules(py::handle globals) {
    for (const char* name : {"copy", "logging", "math", "uuid", "warnings"}) {
        bind(globals, name, rt::import_module(globals, name));
    }
    rt::import_from(globals, "abc", {"ABC", "abstractmethod"});
    rt::import_from(globals, "itertools", {"tee"});
    rt::import_from(globals, "typing", {"Any", "Dict", "Iterator", "List", "Optional", "Sequence", "TextIO",
                                        "Tuple", "TypeVar", "Union", "cast"});
    rt::import_from(globals, "core",
                    {"Color", "ISCLOSE_ATOL", "ISCLOSE_RTOL", "File", "_renamed_argument_deprecation",
                     "_removed_argument_deprecation"},
                    1);
}

const Name warnings_name{"warnings"}, logging_name{"logging"}, get_logger_name{"getLogger"};
const Name package_name{"__package__"}, type_var_name{"TypeVar"}, register_name{"register"};
const Name catch_warnings_name{"catch_warnings"};
const Name simplefilter_name{"simplefilter"};
const Name enter_name{"__enter__"};
const Name exit_name{"__exit__"};

// with warnings.catch_warnings():
//     warnings.simplefilter("ignore")
//     import numpy as np
//     from quarnel._vendor import trimesh
void import_numerics_quietly(py::handle globals) {
    py::object warnings = rt::lookup_global(globals, warnings_name);
    py::object manager = rt::call(rt::getattr(warnings, catch_warnings_name));
    py::object exit = rt::getattr(manager, exit_name);
    rt::call(rt::getattr(manager, enter_name));
    try {
        rt::call(rt::getattr(warnings, simplefilter_name), py::str("ignore"));
        py::object numpy = rt::import_module(globals, "numpy");
        py::object trimesh = rt::import_name(globals, "quarnel._vendor", "trimesh");
        bind(globals, "np", numpy);
        bind(globals, "trimesh", trimesh);
    } catch (py::error_already_set& error) {
        error.restore();
        py::object exception = rt::steal(PyErr_GetRaisedException());
        py::object type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())));
        py::object traceback = rt::steal(PyException_GetTraceback(exception.ptr()) ?: Py_NewRef(Py_None));
        py::object suppress = rt::call(exit, type, exception, traceback);
        if (rt::check(PyObject_IsTrue(suppress.ptr()))) return;
        PyErr_SetRaisedException(exception.release().ptr());
        throw py::error_already_set();
    }
    rt::call(exit, py::none(), py::none(), py::none());
}

bool is_defined_class(std::string_view name) {
    const auto& definitions = module_definitions();
    return std::any_of(definitions.begin(), definitions.end(), [&](const rt::Definition& definition) {
        const rt::ClassSpec* const* cls = std::get_if<const rt::ClassSpec*>(&definition);
        return cls != nullptr && name == (*cls)->name;
    });
}

void bind_module_constants(py::handle globals) {
    py::list all;
    for (const char* name : public_class_names) {
        if (is_defined_class(name)) all.append(py::str(name));
    }
    bind(globals, "__all__", all);

    py::object get_logger = rt::getattr(rt::lookup_global(globals, logging_name), get_logger_name);
    bind(globals, "trimesh_logger", rt::call(get_logger, py::str("trimesh")));
    bind(globals, "logger", rt::call(get_logger, rt::lookup_global(globals, package_name)));
    bind(globals, "T", rt::call(rt::lookup_global(globals, type_var_name), py::str("T")));
}

// Generators made by the module count as collections.abc.Generator.
void register_generator_type(const rt::RuntimeState& state) {
    py::object abc = rt::import_name(py::dict(), "collections.abc", "Generator");
    rt::call(rt::getattr(abc, register_name), state.generator_type);
}

rt::RuntimeState& module_state(PyObject* module) {
    return *static_cast<rt::RuntimeState*>(PyModule_GetState(module));
}

int geometry_exec(PyObject* module) noexcept {
    return rt::guard(
        [&] {
            rt::RuntimeState& state = module_state(module);
            rt::create_runtime_types(module, state);
            py::handle globals = PyModule_GetDict(module);
            import_standard_modules(globals);
            import_numerics_quietly(globals);
            bind_module_constants(globals);
            register_generator_type(state);
            rt::run_definitions(module, state, module_definitions());
            return 0;
        },
        -1);
}

int geometry_traverse(PyObject* module, visitproc visit, void* arg) noexcept {
    auto* state = static_cast<rt::RuntimeState*>(PyModule_GetState(module));
    return state ? rt::traverse_runtime_state(*state, visit, arg) : 0;
}

int geometry_clear(PyObject* module) noexcept {
    auto* state = static_cast<rt::RuntimeState*>(PyModule_GetState(module));
    if (state) rt::clear_runtime_state(*state);
    return 0;
}

void geometry_free(void* module) noexcept { geometry_clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot geometry_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(geometry_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_USED},
    {0, nullptr},
};

PyModuleDef geometry_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "geometry",
    .m_doc = nullptr,
    .m_size = sizeof(rt::RuntimeState),
    .m_methods = nullptr,
    .m_slots = geometry_slots,
    .m_traverse = geometry_traverse,
    .m_clear = geometry_clear,
    .m_free = geometry_free,
};

}  // namespace

}  // namespace quarnel::geometry

PyMODINIT_FUNC PyInit_geometry() { return PyModuleDef_Init(&quarnel::geometry::geometry_module); }
