// The _wirelink module: its init entry, its module body and its definitions.
#include "runtime/module.hpp"

#include "wirelink.hpp"

namespace quarnel::wirelink {

// Assembles the Python extension module from a list of statements: the docstring, the imports,
// three string constants and then the two classes. The imports stand before the classes because
// _Wirelink and _HandleConnection name the imported _RemoteProxy and _PathTranslator as their
// bases. Both classes are defined in other source files, and extern gives these const objects the
// external linkage that const alone would deny them.
extern const rt::ClassDefinition wirelink_class;
extern const rt::ClassDefinition handle_connection_class;

// _HandleConnection names _Wirelink as its proxy class, so it comes second.
const std::vector<rt::Definition>& module_definitions() {
    // Built on the first call, so the list does not depend on the order in which the source files'
    // namespace-scope objects are constructed, as long as nothing calls this during static
    // initialization.
    static const std::vector<rt::Definition> definitions = {
        rt::internal(wirelink_class),
        rt::internal(handle_connection_class),
    };
    return definitions;
}

namespace {

namespace st = rt::statements;

constexpr const char* module_doc =
    "Handle proxies and the handle connection shared by the product bindings.\n"
    "\n"
    "The products' programming interfaces return objects: a call that creates an\n"
    "entity hands back the new entity. The worker registers each returned object in\n"
    "a session-scoped handle registry and puts the handle sentinel, the mapping\n"
    "{\"__handle__\": id}, on the wire in its place. This module decodes those\n"
    "sentinels into handle-rooted proxies and encodes proxies passed as arguments\n"
    "back into them, so the application never holds a raw pointer.\n"
    "\n"
    "Property reads are calls (``line.Length()``; the worker resolves each member by\n"
    "its COM invoke kind) and property writes are plain assignments\n"
    "(``line.Layer = ...``, sent as kind \"set\"). The product subclass supplies\n"
    "``_product`` (the name used in messages) and its own docstring.";

Object docstring(rt::DefinitionContext&) { return rt::string(module_doc); }
// Decoding takes a mapping for a sentinel only when this is its one key: {"__handle__": 7} becomes
// a proxy, while {"__handle__": 7, "x": 1} passes through as a plain mapping.
Object handle_key(rt::DefinitionContext&) { return rt::string("__handle__"); }
Object open_op(rt::DefinitionContext&) { return rt::string("__open__"); }
Object domain_root_op(rt::DefinitionContext&) { return rt::string("__domainroot__"); }

const rt::ModuleBody& wirelink_body() {
    static const rt::ModuleBody body = {
        .statements = {
            st::assign("__doc__", docstring),
            st::from_import("typing", {"Any", "Optional", "cast"}),
            st::from_import("quarnel.external._worker", {"_PathTranslator", "_RemoteProxy"}),
            st::assign("_HANDLE_KEY", handle_key),
            st::assign("_OPEN_OP", open_op),
            st::assign("_DOMAIN_ROOT_OP", domain_root_op),
            st::define(module_definitions()),
        }};
    return body;
}

// Takes the function itself, not its result, so constructing this object does not by itself
// require the body to exist.
rt::NativeModule wirelink_module{"_wirelink", wirelink_body};

}  // namespace

}  // namespace quarnel::wirelink

// The import system looks for PyInit_ followed by the module name; with the name _wirelink that
// gives the double underscore.
PyMODINIT_FUNC PyInit__wirelink() { return quarnel::wirelink::wirelink_module.init(); }
