// Test support for the fast paths' guard: reads the guard of a module built
// on the runtime (its registry of fast paths, what each relies on, how often
// each ran or was refused) and can make it refuse every fast path, so that a
// test can compare a call's fast path with its object path. Built with the
// C++ test programs; never installed.
#include <cstring>

#include "runtime/guard.hpp"
#include "runtime/module.hpp"
#include "runtime/operations.hpp"

namespace rt = quarnel::runtime;
using rt::Handle;
using rt::Object;

namespace {

// The guard of `module`, a module whose state is the runtime's.
rt::Guard& guard_of(Handle module) {
    if (!PyModule_Check(module.ptr())) rt::raise(PyExc_TypeError, "a module is needed");
    // This is null for a module that was not created from a definition, such as one written in
    // Python.
    PyModuleDef* definition = PyModule_GetDef(module.ptr());
    // The state block is read as a RuntimeState below, so its size has to match first. An equal
    // size alone proves little, which is why the tag is compared as well.
    if (definition == nullptr || definition->m_size != static_cast<Py_ssize_t>(sizeof(rt::RuntimeState)))
        rt::raise(PyExc_TypeError, "not a module of the runtime");
    auto* state = static_cast<rt::RuntimeState*>(PyModule_GetState(module.ptr()));
    // The order matters: each pointer is tested before it is followed. The tag is compared by its
    // text, since two separately built libraries need not share one string literal.
    if (state == nullptr || state->tag == nullptr || std::strcmp(state->tag, "quarnel.runtime") != 0 ||
        state->guard == nullptr)
        rt::raise(PyExc_TypeError, "not a module of the runtime");
    // The guard belongs to the module's state, so the reference must not be kept beyond the call
    // that holds the module.
    return *state->guard;
}

// These strings are what Python tests see as the kind in fast_paths and unmet, so renaming one
// changes the probe's interface. Note that class_as_defined is reported as plain "class".
const char* kind_name(rt::Reliance::Kind kind) {
    switch (kind) {
        case rt::Reliance::Kind::global:
            return "global";
        case rt::Reliance::Kind::builtin:
            return "builtin";
        case rt::Reliance::Kind::class_as_defined:
            return "class";
        case rt::Reliance::Kind::module_function:
            return "module_function";
    }
    // Reached only by a value that is none of the enumerators above. Without a default label,
    // compilers can warn when a new kind has no case.
    return "?";
}

// Shared by the five functions that take nothing but the module.
constexpr rt::Signature module_signature{rt::positional("module", "module")};

// [(name, (callable, ...), [(kind, name, attribute or None), ...]), ...]
Object fast_paths(const rt::Arguments<module_signature>& f) {
    rt::List result;
    for (const rt::FastPath* path : guard_of(f["module"]).fast_paths()) {
        rt::List callables;
        for (const char* callable : path->callables()) callables.append(rt::string(callable));
        rt::List relies_on;
        for (const rt::Reliance& reliance : path->relies_on()) {
            // A reliance without an attribute has a null pointer there, which becomes None, so the
            // tuples always have three items.
            relies_on.append(
                rt::tuple_of(rt::string(kind_name(reliance.kind)), rt::string(reliance.name->text()),
                             reliance.attribute ? rt::string(reliance.attribute->text()) : rt::none()));
        }
        // The callables are turned into a tuple, while the reliances stay a list; a test comparing
        // whole entries has to use the same types.
        result.append(
            rt::tuple_of(rt::string(path->name()), rt::steal(PyList_AsTuple(callables.ptr())), relies_on));
    }
    return result;
}

// {name: (taken, refused)}
Object counts(const rt::Arguments<module_signature>& f) {
    rt::Guard& guard = guard_of(f["module"]);
    Object result = rt::steal(PyDict_New());
    for (const rt::FastPath* path : guard.fast_paths()) {
        rt::Guard::Counts counts = guard.counts(*path);
        // The dict takes its own reference, so the temporary tuple may die at the end of the
        // statement. Entries are keyed by name: if two paths had the same name, the later one
        // would replace the earlier.
        rt::check(PyDict_SetItemString(
            result.ptr(), path->name(),
            rt::tuple_of(static_cast<long long>(counts.taken), static_cast<long long>(counts.refused))
                .ptr()));
    }
    return result;
}

// {name: [(kind, name, attribute), ...]}: what each fast path relies on that does not hold now.
Object unmet(const rt::Arguments<module_signature>& f) {
    rt::Guard& guard = guard_of(f["module"]);
    Object result = rt::steal(PyDict_New());
    for (const rt::FastPath* path : guard.fast_paths()) {
        // A path whose reliances all hold still gets an entry, with an empty list, so the keys are
        // those of counts.
        rt::List missing;
        for (const rt::Reliance* reliance : guard.unmet(*path)) {
            missing.append(
                rt::tuple_of(rt::string(kind_name(reliance->kind)), rt::string(reliance->name->text()),
                             reliance->attribute ? rt::string(reliance->attribute->text()) : rt::none()));
        }
        rt::check(PyDict_SetItemString(result.ptr(), path->name(), missing.ptr()));
    }
    return result;
}

// One number for the whole guard, unlike counts, which reports per fast path.
Object examinations(const rt::Arguments<module_signature>& f) {
    return rt::integer(static_cast<long long>(guard_of(f["module"]).examinations()));
}

// The counts live in the examined module's guard, not in the probe, so a reset is seen by
// everything else that reads that guard.
Object reset_counts(const rt::Arguments<module_signature>& f) {
    guard_of(f["module"]).reset_counts();
    return rt::none();
}

constexpr rt::Signature only_signature{rt::positional("module", "module"), rt::positional("only", "bool")};
Object object_paths_only(const rt::Arguments<only_signature>& f) {
    // The setting stays in the module's guard after this call returns. A test that turns it on has
    // to call again with false, or later calls in the same process remain on their object paths.
    guard_of(f["module"]).set_object_paths_only(rt::is_true(f["only"]));
    return rt::none();
}

// Function objects borrow their definition, so these six are namespace-scope objects that live as
// long as the library.
extern const rt::FunctionDefinition fast_paths_definition = rt::function_definition<fast_paths>(
    {.name = "fast_paths", .doc = "The module's fast paths: (name, callables, [(kind, name, attribute)])."});
extern const rt::FunctionDefinition counts_definition = rt::function_definition<counts>(
    {.name = "counts", .doc = "How often each fast path of the module ran and was refused."});
extern const rt::FunctionDefinition unmet_definition = rt::function_definition<unmet>(
    {.name = "unmet", .doc = "For each fast path of the module, what it relies on that does not hold now."});
extern const rt::FunctionDefinition examinations_definition = rt::function_definition<examinations>(
    {.name = "examinations", .doc = "How often the module's guard examined what its fast paths rely on."});
extern const rt::FunctionDefinition reset_counts_definition =
    rt::function_definition<reset_counts>({.name = "reset_counts", .doc = "Sets every count to zero."});
extern const rt::FunctionDefinition object_paths_only_definition = rt::function_definition<object_paths_only>(
    {.name = "object_paths_only", .doc = "While true, the module's guard refuses every fast path."});

// A function is exported only if it is listed here. The vector is a local static, built on the
// first call and then kept, so the returned reference stays valid.
const std::vector<rt::Definition>& probe_definitions() {
    static const std::vector<rt::Definition> definitions = {
        rt::exported(fast_paths_definition),   rt::exported(counts_definition),
        rt::exported(reset_counts_definition), rt::exported(examinations_definition),
        rt::exported(unmet_definition),        rt::exported(object_paths_only_definition)};
    return definitions;
}

const rt::ModuleBody& probe_body() {
    static const rt::ModuleBody body = {.statements = {rt::statements::define(probe_definitions())}};
    return body;
}

// The module gets the function probe_body, not its result, so the body need not be built while the
// library's globals are being initialised.
rt::NativeModule probe_module{"guard_probe", probe_body};

}  // namespace

// The import system looks for PyInit_ followed by the module's name, so this suffix and the string
// "guard_probe" have to change together.
PyMODINIT_FUNC PyInit_guard_probe() { return probe_module.init(); }
