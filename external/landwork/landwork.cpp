// The Civil 3D binding: LandworkConnection over the handle connection of
// _wirelink, connect() and attach(), and the re-exported Civil 3D
// enumerations. Every call and assignment runs through _wirelink's code; this
// module adds the product name, the domain roots and the two entry points.
#include "runtime/definitions.hpp"
#include "runtime/errors.hpp"
#include "runtime/imports.hpp"
#include "runtime/module.hpp"
#include "runtime/names.hpp"
#include "runtime/operations.hpp"
#include "runtime/vocabulary.hpp"

namespace quarnel::landwork {

namespace {

namespace rt = quarnel::runtime;
namespace st = rt::statements;
using namespace rt::vocabulary;

// These spellings are shared with other code: _enum_names is the global that landwork_body assigns
// and exported_names reads back, so the two must change together.
const Name domain_root_name{"_domain_root"}, all_name{"__all__"}, dict_name{"__dict__"},
    enum_names_name{"_enum_names"};
// Both are looked up in the module globals at each call of connect() or attach(), so they must
// match what landwork_body binds: the class it defines and the name it imports from _worker.
const Name connection_name{"LandworkConnection"}, worker_session_name{"_WorkerSession"};
const Name worker_kind_keyword{"worker_kind"}, timeout_keyword{"timeout"}, mode_keyword{"mode"};
// pipe_name and roadway_name are the arguments the two properties pass to _domain_root;
// domain_roots lists the same two strings, so a new root needs an entry in both places and a
// property.
const Name landwork_kind{"landwork"}, attach_mode{"attach"}, pipe_name{"pipe"}, roadway_name{"roadway"};

// The star import fetches enums as a name from the package, while the later import of __all__ and
// the error text use the full module path; moving the enumerations means changing both constants.
constexpr const char* enumerations_package = "quarnel.external.landwork";
constexpr const char* enumerations_module = "quarnel.external.landwork.enums";

constexpr const char* module_doc =
    "Drive Autodesk Civil 3D on a worker machine.\n"
    "\n"
    "``connect()`` starts a fresh Civil 3D on the worker, ``attach()`` attaches to the\n"
    "one already running there; both return a ``LandworkConnection`` to use in a\n"
    "``with`` statement. The Civil 3D enumerations are available here as well.";

constexpr const char* connection_doc =
    "A connection to Civil 3D on a worker machine.\n"
    "\n"
    "Do not instantiate this class yourself: obtain it from ``connect()`` or\n"
    "``attach()`` and use it in a ``with`` statement, which opens the session on\n"
    "entry and closes it on exit.\n"
    "\n"
    "The connection stands for the Civil 3D application object (the Land root):\n"
    "its ``ActiveDocument`` carries surfaces, points, alignments, sites and styles\n"
    "besides everything AutoCAD offers on a drawing. The members mirror the Civil 3D\n"
    "COM object model (the AeccXUi* type libraries) and the AutoCAD ActiveX model\n"
    "that it extends. A property is read with call syntax\n"
    "(``surface.Statistics.MinElevation()``) and written by plain assignment\n"
    "(``alignment.Description = \"CL\"``); collections are 0-based. A call returns the\n"
    "member's result, or the list of its output parameters followed by the result\n"
    "when it has output parameters; objects come back as proxies usable in further\n"
    "calls and as arguments.\n"
    "\n"
    "Civil 3D's other domains are separate roots: ``pipe`` (AeccPipeApplication,\n"
    "whose ActiveDocument holds the gravity networks in PipeNetworks) and\n"
    "``roadway`` (AeccRoadwayApplication, whose ActiveDocument carries Corridors,\n"
    "Assemblies and Subassemblies, largely read-only). Each is resolved once per\n"
    "session and kept until the connection is closed.";

// A macro and not a constant, because the compiler joins only adjacent string literals. The text
// ends with a newline and stays inside the indented Errors list, so attach_doc can append one more
// entry directly after it.
#define LANDWORK_ERRORS                                                                     \
    "Errors:\n"                                                                             \
    "    ExecutionError: a call failed, a refused member was called, or the Civil 3D\n"     \
    "        release is not supported.\n"                                                   \
    "    WorkerSessionError: the session was lost (its Civil 3D instance was torn\n"        \
    "        down, or, after an attach, the user closed it); a new connection is needed.\n" \
    "    TimeoutError: a call took longer than ``timeout``.\n"

// Ends with a single newline, so the "\n" that follows it in both docstrings makes the blank line
// before Args.
#define LANDWORK_SECURITY                                                              \
    "Some members are refused by the worker for security and session safety, and\n"    \
    "file-name arguments are confined to the session's working directory: save a\n"    \
    "drawing with ``SaveAs`` and a relative file name (for example \"design.dwg\"),\n" \
    "which writes into the session directory.\n"

constexpr const char* connect_doc =
    "Connect to a fresh Civil 3D instance on a worker (beta).\n"
    "\n"
    "Warning: this feature is in beta.\n"
    "\n"
    "Returns the connection unopened; use it as ``with connect(timeout=180) as c3d:``.\n"
    "Opening waits until Civil 3D is ready, which takes longer than plain AutoCAD,\n"
    "so a generous timeout is advised. When any AutoCAD-family application (Civil 3D\n"
    "or plain AutoCAD) is already open on the worker machine, the worker refuses the\n"
    "session. The application declares the worker kind \"landwork\" under\n"
    "``worker_integrations`` in its quarnel.config.toml.\n"
    "\n" LANDWORK_SECURITY
    "\n"
    "Args:\n"
    "    timeout: the limit of each call, in seconds.\n"
    "\n" LANDWORK_ERRORS;

constexpr const char* attach_doc =
    "Attach to the Civil 3D instance already running on a worker (beta).\n"
    "\n"
    "Warning: this feature is in beta.\n"
    "\n"
    "Returns the connection unopened; use it as ``with attach() as c3d:``. Typically\n"
    "the worker is a personal worker on the engineer's own machine, and the\n"
    "connection acts on the drawing open on screen. Closing the connection detaches\n"
    "without exiting Civil 3D. The attached drawing can be changed but not saved in\n"
    "place. The application declares the worker kind \"landwork\" under\n"
    "``worker_integrations`` in its quarnel.config.toml.\n"
    "\n" LANDWORK_SECURITY
    "\n"
    "Args:\n"
    "    timeout: the limit of each call, in seconds; it also bounds the attach\n"
    "        itself, so keep it at or above the platform's 30-second bind window.\n"
    "\n" LANDWORK_ERRORS
    "    WorkerSessionAttachError: the attach failed; by ``reason``:\n"
    "        \"error_attach_no_instance\": no attachable Civil 3D runs (nothing runs,\n"
    "        or the running instance is plain AutoCAD, which must be closed first);\n"
    "        \"error_attach_wrong_product\": the instance runs the other units profile\n"
    "        than the worker's ``units`` setting; \"error_attach_refused\": an\n"
    "        instance was found but would not accept the connection. Further\n"
    "        reasons may come.\n";

#undef LANDWORK_ERRORS
#undef LANDWORK_SECURITY

Object docstring(rt::DefinitionContext&) { return rt::string(module_doc); }

// from quarnel.external.landwork.enums import *
// from quarnel.external.landwork.enums import __all__ as _enum_names
//
// The star import binds what the module's __all__ lists (or, without one,
// its public names, as the statement does); the second import then fails
// with ImportError when there is no __all__.
Object star_import_enumerations(rt::DefinitionContext& context) {
    // Names are bound straight into this dict, the module's own globals, while the module body is
    // still running.
    Handle globals = context.globals();
    Object enums = rt::import_name(globals, enumerations_package, "enums");
    PyObject* found = nullptr;  // strong or null
    // A missing __all__ gives 0 and a null pointer with no exception set, which selects the
    // fallback below; a negative result means the lookup itself failed, and that error is passed
    // on.
    if (PyObject_GetOptionalAttr(enums.ptr(), all_name.get(), &found) < 0) rt::throw_current();
    Object listed = rt::adopt(found);
    bool public_only = false;
    if (!listed) {
        // The keys are taken as a separate list, so the loop does not iterate over the live module
        // dictionary while attribute lookups run.
        listed = rt::getattr(enums, dict_name);
        listed = rt::steal(PyMapping_Keys(listed.ptr()));
        public_only = true;
    }
    rt::for_each(listed, [&](Handle name) {
        // This check has to come first, because the PyUnicode macros below are valid only on a
        // str. The message names the place the bad item came from, __dict__ or __all__.
        if (!PyUnicode_Check(name.ptr())) {
            rt::raise(PyExc_TypeError, "Item in %s.%s must be str, not %.100s", enumerations_module,
                      public_only ? "__dict__" : "__all__", Py_TYPE(name.ptr())->tp_name);
        }
        // The underscore filter applies only to the fallback: "_x" is skipped when it comes from
        // __dict__ but bound when __all__ lists it. The length is tested before the first
        // character is read, so an empty name is not skipped.
        if (public_only && PyUnicode_GET_LENGTH(name.ptr()) > 0 &&
            PyUnicode_READ_CHAR(name.ptr(), 0) == '_') {
            return;
        }
        // An attribute lookup and not a dictionary read, so a name that __all__ lists but the
        // module lacks raises AttributeError and ends the import. PyDict_SetItem replaces an
        // existing global of the same name and takes its own reference to the value.
        Object value = rt::steal(PyObject_GetAttr(enums.ptr(), name.ptr()));
        rt::check(PyDict_SetItem(globals.ptr(), name.ptr(), value.ptr()));
    });
    // The result is what landwork_body stores as _enum_names; the names themselves are already
    // bound by the loop above.
    return rt::import_name(globals, enumerations_module, "__all__");
}

// ["LandworkConnection", "attach", "connect", *_enum_names]
Object exported_names(rt::DefinitionContext& context) {
    // A fresh list, so extending it leaves the enumerations module's own __all__ unchanged.
    Object all = rt::steal(PyList_New(0));
    for (const char* name : {"LandworkConnection", "attach", "connect"}) {
        rt::check(PyList_Append(all.ptr(), rt::string(name).ptr()));
    }
    // Read from the globals, so the _enum_names statement must have run before this one. With
    // enumeration names A and B the result is LandworkConnection, attach, connect, A, B;
    // duplicates are kept.
    Object enum_names = rt::lookup_global(context.globals(), enum_names_name);
    rt::check(PyList_Extend(all.ptr(), enum_names.ptr()));
    return all;
}

// Stored as the class attribute _product, a name that _wirelink's code also uses.
Object product(rt::DefinitionContext&) { return rt::string("Civil 3D"); }
Object domain_roots(rt::DefinitionContext&) { return rt::tuple_of("pipe", "roadway"); }

constexpr rt::Signature property_signature{rt::self_parameter()};
// Runs self._domain_root("pipe") through ordinary method lookup at each read of the property.
// Nothing is kept here; any reuse of a resolved root is up to _domain_root.
Object connection_pipe(const Arguments<property_signature>& f) {
    return rt::call_method(f.self(), domain_root_name, pipe_name.handle());
}
Object connection_roadway(const Arguments<property_signature>& f) {
    return rt::call_method(f.self(), domain_root_name, roadway_name.handle());
}

// Shared by both entry points, so they keep the same parameter and default. The default of 60
// seconds stays above the 30-second bind window that attach_doc tells callers to respect.
constexpr rt::Signature entry_signature{rt::positional("timeout", "int", rt::defaults::integer(60))};

// connect(timeout=180) evaluates LandworkConnection(_WorkerSession(worker_kind="landwork",
// timeout=180)). The timeout is handed on as given, and no mode is passed, so the session class's
// own default for it applies. The connection is returned without being entered; the caller's with
// statement does that.
Object landwork_connect(const Arguments<entry_signature>& f) {
    Object session = rt::call_with_keywords(
        f.global(worker_session_name), {},
        {{&worker_kind_keyword, landwork_kind.handle()}, {&timeout_keyword, f["timeout"]}});
    return rt::call(f.global(connection_name), session);
}

// Differs from landwork_connect only in passing mode="attach"; the same connection class wraps the
// session, so everything after construction is shared.
Object landwork_attach(const Arguments<entry_signature>& f) {
    Object session = rt::call_with_keywords(f.global(worker_session_name), {},
                                            {{&worker_kind_keyword, landwork_kind.handle()},
                                             {&timeout_keyword, f["timeout"]},
                                             {&mode_keyword, attach_mode.handle()}});
    return rt::call(f.global(connection_name), session);
}

// The base is given by name, so _HandleConnection must already be a module global when the class
// is defined; landwork_body imports it before the define statement.
const rt::ClassDefinition connection_class = {
    .name = "LandworkConnection",
    .bases = {"_HandleConnection"},
    .doc = connection_doc,
    .members =
        {
            rt::attribute("_product", product),
            rt::attribute("_domain_roots", domain_roots),
            rt::property<connection_pipe>({.name = "pipe"}),
            rt::property<connection_roadway>({.name = "roadway"}),
        },
};

// The template argument is the native body and .name the Python name, which must agree with the
// strings in exported_names for the star import of this module to work.
const rt::FunctionDefinition connect_function = rt::function_definition<landwork_connect>(
    {.name = "connect", .return_annotation = "LandworkConnection", .doc = connect_doc});
const rt::FunctionDefinition attach_function = rt::function_definition<landwork_attach>(
    {.name = "attach", .return_annotation = "LandworkConnection", .doc = attach_doc});

// The table is a function-local static, built at the first call and kept for the life of the
// process, so the returned reference stays valid.
const std::vector<rt::Definition>& module_definitions() {
    static const std::vector<rt::Definition> definitions = {
        rt::internal(connection_class),
        rt::internal(connect_function),
        rt::internal(attach_function),
    };
    return definitions;
}

// The statements run in the order listed, and that order matters: _enum_names comes before
// __all__, which reads it, and the two imports come before the definitions that need them. Since
// the star import runs early, an enumeration called connect, for example, would be replaced by the
// function defined last.
const rt::ModuleBody& landwork_body() {
    static const rt::ModuleBody body = {
        .statements = {
            st::assign("__doc__", docstring),
            st::from_import("typing", {"Any"}),
            st::assign("_enum_names", star_import_enumerations),
            st::from_import("quarnel.external._wirelink", {"_HandleConnection"}),
            st::from_import("quarnel.external._worker", {"_WorkerSession"}),
            st::assign("__all__", exported_names),
            st::define(module_definitions()),
        }};
    return body;
}

// Takes the function landwork_body and not its result, so the statement table need not exist when
// this object is constructed at library load.
rt::NativeModule landwork_module{"landwork", landwork_body};

}  // namespace

}  // namespace quarnel::landwork

// The interpreter finds this symbol by name, PyInit_ plus the last part of the module name, so
// renaming the module means renaming it too. PyMODINIT_FUNC gives it C linkage and exports it.
PyMODINIT_FUNC PyInit_landwork() { return quarnel::landwork::landwork_module.init(); }
