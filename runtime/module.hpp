// A module frame as data: the statements of a module body (imports, quiet
// imports, assignments, the definition list), which one exec step walks.
//
//     const rt::ModuleBody& geometry_body() {
//         static const rt::ModuleBody body = {
//             .statements = {
//                 rt::statements::import("copy"),
//                 rt::statements::from_import("abc", {"ABC", "abstractmethod"}),
//                 rt::statements::quietly({rt::statements::import("numpy", "np")}),
//                 rt::statements::exported_names("__all__", definitions),
//                 rt::statements::define(definitions),
//             }};
//         return body;
//     }
//     rt::NativeModule geometry_module{"geometry", geometry_body};
//     PyMODINIT_FUNC PyInit_geometry() { return geometry_module.init(); }
#pragma once

#include <vector>

#include "definitions.hpp"

namespace quarnel::runtime {

struct Statement {
    enum class Kind : std::uint8_t { import_module, import_from, quietly, assign, exported_names, define };
    Kind kind;
    const char* module = nullptr;         // import_module, import_from
    const char* target = nullptr;         // the name bound (import_module's "as", assign, exported_names)
    std::vector<const char*> names = {};  // import_from
    int level = 0;                        // import_from: 0 absolute, 1 the sibling package
    std::vector<Statement> block = {};    // quietly
    Expression value = nullptr;           // assign
    const std::vector<Definition>* definitions = nullptr;  // exported_names, define
};

namespace statements {
// `import module` (binding the top-level package) or `import module as target`.
inline Statement import(const char* module, const char* target = nullptr) {
    return {.kind = Statement::Kind::import_module, .module = module, .target = target};
}
// `from module import names...` at `level`.
inline Statement from_import(const char* module, std::vector<const char*> names, int level = 0) {
    return {
        .kind = Statement::Kind::import_from, .module = module, .names = std::move(names), .level = level};
}
// with warnings.catch_warnings():
//     warnings.simplefilter("ignore")
//     <block>
// (`warnings` is the module global, imported before.)
inline Statement quietly(std::vector<Statement> block) {
    return {.kind = Statement::Kind::quietly, .block = std::move(block)};
}
// `target = <value>`
inline Statement assign(const char* target, Expression value) {
    return {.kind = Statement::Kind::assign, .target = target, .value = value};
}
// `target = [...]`: the names that `definitions` exports, in ASCII order.
inline Statement exported_names(const char* target, const std::vector<Definition>& definitions) {
    return {.kind = Statement::Kind::exported_names, .target = target, .definitions = &definitions};
}
// Every class and function of `definitions`, in order.
inline Statement define(const std::vector<Definition>& definitions) {
    return {.kind = Statement::Kind::define, .definitions = &definitions};
}
}  // namespace statements

struct ModuleBody {
    std::vector<Statement> statements;
};

// Runs `body` in `module`'s namespace.
void run_statements(PyObject* module, const RuntimeState& state, const std::vector<Statement>& body);

// An extension module made from a ModuleBody, with multi-phase
// initialisation: PyInit_<name> returns init(); the exec step creates the
// runtime's types in the module state and runs the body.
class NativeModule {
  public:
    using BodySource = const ModuleBody& (*)();
    NativeModule(const char* name, BodySource body);
    NativeModule(const NativeModule&) = delete;
    NativeModule& operator=(const NativeModule&) = delete;

    PyObject* init() { return PyModuleDef_Init(&module_definition_); }

  private:
    static int exec(PyObject* module) noexcept;

    // First member: exec finds this object from the module's definition.
    PyModuleDef module_definition_;
    PyModuleDef_Slot slots_[4];
    BodySource body_;
};

}  // namespace quarnel::runtime
