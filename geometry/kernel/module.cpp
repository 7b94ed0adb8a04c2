// The geometry module: its init entry and its module body.
#include "runtime/module.hpp"

#include "geometry/geometry.hpp"

namespace quarnel::geometry {

namespace {

namespace st = rt::statements;

// Describes the module's top level as an ordered list of statements and hands it to the runtime's
// module object, which the interpreter reaches through the init entry at the end. The loggers and
// the type variable are assigned from functions that look up what they need in the module globals.
// The imports binding those names therefore stand earlier in the list, and the definitions come
// last.
const Name logging_name{"logging"}, get_logger_name{"getLogger"}, type_var_name{"TypeVar"};

// Both loggers are made here and differ only in the name passed: a fixed string for one, the
// package global for the other.
Object get_logger(rt::DefinitionContext& context, Handle logger_name) {
    Object logging = rt::lookup_global(context.globals(), logging_name);
    return rt::call(rt::getattr(logging, get_logger_name), logger_name);
}

Object trimesh_logger(rt::DefinitionContext& context) { return get_logger(context, rt::string("trimesh")); }

Object package_logger(rt::DefinitionContext& context) {
    return get_logger(context, rt::lookup_global(context.globals(), names::package));
}

Object type_variable(rt::DefinitionContext& context) {
    return rt::call(rt::lookup_global(context.globals(), type_var_name), rt::string("T"));
}

const rt::ModuleBody& geometry_body() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The same module_definitions() supplies both __all__ and the final define.
    static const rt::ModuleBody body = {
        .statements = {
            st::import("copy"),
            st::import("logging"),
            st::import("math"),
            st::import("uuid"),
            st::import("warnings"),
            st::from_import("abc", {"ABC", "abstractmethod"}),
            st::from_import("itertools", {"tee"}),
            st::from_import("typing", {"Any", "Dict", "Iterator", "List", "Optional", "Sequence", "TextIO",
                                       "Tuple", "TypeVar", "Union", "cast"}),
            st::from_import("core",
                            {"Color", "ISCLOSE_ATOL", "ISCLOSE_RTOL", "File", "_renamed_argument_deprecation",
                             "_removed_argument_deprecation"},
                            1),
            st::quietly({
                st::import("numpy", "np"),
                st::from_import("quarnel._vendor", {"trimesh"}),
            }),
            st::exported_names("__all__", module_definitions()),
            st::assign("trimesh_logger", trimesh_logger),
            st::assign("logger", package_logger),
            st::assign("T", type_variable),
            st::define(module_definitions()),
        }};
    return body;
}

rt::NativeModule geometry_module{"geometry", geometry_body};

}  // namespace

}  // namespace quarnel::geometry

PyMODINIT_FUNC PyInit_geometry() { return quarnel::geometry::geometry_module.init(); }
