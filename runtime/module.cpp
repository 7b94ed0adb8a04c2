/*
 * Turns a list of statement records into a running extension module. The constructor fills a
 * module definition whose exec slot leads back to the same object. When the interpreter runs that
 * slot, exec sets up the module state and the runtime types, then walks the body in order,
 * dispatching each statement by its kind. Quiet blocks recurse through run_statements. A statement
 * that throws ends the walk, so the ones after it are not run.
 */
#include "module.hpp"

#include <cstddef>

#include "guard.hpp"
#include "imports.hpp"
#include "operations.hpp"

namespace quarnel::runtime {

namespace {

const Name warnings_name{"warnings"}, catch_warnings_name{"catch_warnings"},
    simplefilter_name{"simplefilter"};

void bind(Handle globals, const char* name, Handle value) {
    check(PyDict_SetItemString(globals.ptr(), name, value.ptr()));
}

// `import a.b as c` binds the module a.b itself; `import a.b` binds a.
void run_import(Handle globals, const Statement& statement) {
    Object top = import_module(globals, statement.module);
    if (statement.target == nullptr) {
        std::string_view name(statement.module);
        // The C API needs a null-terminated copy of the part before the dot; with no dot, find
        // returns npos and the whole name is taken.
        std::string first(name.substr(0, name.find('.')));
        bind(globals, first.c_str(), top);
        return;
    }
    Object leaf = top;
    std::string_view rest(statement.module);
    // For "a.b.c", top is a: the first pass leaves rest as "b.c" and fetches a.b, the second
    // leaves "c" and fetches a.b.c. Without a dot the loop is skipped and top itself is bound.
    for (std::size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        rest = rest.substr(dot + 1);
        std::string part(rest.substr(0, rest.find('.')));
        leaf = steal(PyObject_GetAttrString(leaf.ptr(), part.c_str()));
    }
    bind(globals, statement.target, leaf);
}

void run_statement(PyObject* module, const RuntimeState& state, const Statement& statement) {
    Handle globals = PyModule_GetDict(module);
    switch (statement.kind) {
        case Statement::Kind::import_module:
            run_import(globals, statement);
            return;
        case Statement::Kind::import_from:
            import_from(globals, statement.module, statement.names, statement.level);
            return;
        case Statement::Kind::quietly: {
            Object warnings = lookup_global(globals, warnings_name);
            Object manager = call(getattr(warnings, catch_warnings_name));
            // The block runs in the module's own globals, so its imports stay bound after __exit__
            // restores the warning filters. An exception in the block also passes through
            // __exit__.
            with_statement(manager, [&](Handle) {
                call(getattr(warnings, simplefilter_name), string("ignore"));
                run_statements(module, state, statement.block);
            });
            return;
        }
        case Statement::Kind::assign: {
            DefinitionContext context(globals, Handle());
            bind(globals, statement.target, statement.value(context));
            return;
        }
        case Statement::Kind::exported_names:
            bind(globals, statement.target, exported_names(*statement.definitions));
            return;
        case Statement::Kind::define:
            run_definitions(module, state, *statement.definitions);
            return;
    }
}

// Generators made by the module count as collections.abc.Generator.
void register_generator_type(const RuntimeState& state) {
    // An absolute import needs no package from the globals, so an empty dict serves and the
    // module's own names stay untouched.
    Object generator_abc = import_name(steal(PyDict_New()), "collections.abc", "Generator");
    call(getattr(generator_abc, names::register_), state.generator_type);
}

RuntimeState* state_of(PyObject* module) { return static_cast<RuntimeState*>(PyModule_GetState(module)); }

int module_traverse(PyObject* module, visitproc visit, void* arg) noexcept {
    RuntimeState* state = state_of(module);
    // The state pointer is null while no state is allocated, and then there is nothing to visit.
    return state ? traverse_runtime_state(*state, visit, arg) : 0;
}

int module_clear(PyObject* module) noexcept {
    if (RuntimeState* state = state_of(module)) clear_runtime_state(*state);
    return 0;
}

void module_free(void* module) noexcept {
    if (RuntimeState* state = state_of(static_cast<PyObject*>(module))) free_runtime_state(*state);
}

}  // namespace

void run_statements(PyObject* module, const RuntimeState& state, const std::vector<Statement>& body) {
    for (const Statement& statement : body) run_statement(module, state, statement);
}

NativeModule::NativeModule(const char* name, BodySource body) : module_definition_{}, slots_{}, body_(body) {
    // exec casts the definition's address back to NativeModule, which works only while the
    // definition sits at offset 0.
    static_assert(offsetof(NativeModule, module_definition_) == 0);
    slots_[0] = {Py_mod_exec, reinterpret_cast<void*>(&NativeModule::exec)};
    slots_[1] = {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED};
    slots_[2] = {Py_mod_gil, Py_MOD_GIL_USED};
    slots_[3] = {0, nullptr};
    // The definition points into this object's slots_ and keeps name without copying it, so the
    // object and the text must outlive the modules made from them.
    module_definition_ = {
        .m_base = PyModuleDef_HEAD_INIT,
        .m_name = name,
        .m_doc = nullptr,
        .m_size = sizeof(RuntimeState),
        .m_methods = nullptr,
        .m_slots = slots_,
        .m_traverse = module_traverse,
        .m_clear = module_clear,
        .m_free = module_free,
    };
}

int NativeModule::exec(PyObject* module) noexcept {
    return guard(
        [&] {
            auto* self = reinterpret_cast<NativeModule*>(PyModule_GetDef(module));
            if (self == nullptr) throw_current();
            // Cached names and constants belong to this interpreter's
            // lifetime (see Name).
            watch_interpreter_end();
            RuntimeState& state = *state_of(module);
            state.tag = "quarnel.runtime";
            state.guard = new Guard();
            // The types come first because register_generator_type reads state.generator_type, and
            // the body runs with the same state.
            create_runtime_types(module, state);
            register_generator_type(state);
            // Calling body_ here rather than in the constructor lets a source with a
            // function-local static build its statements only when the module is executed.
            run_statements(module, state, self->body_().statements);
            state.guard->arm(module);
            return 0;
        },
        -1);
}

}  // namespace quarnel::runtime
