// Declarative tables of classes and functions, and the builder that turns
// them into Python objects when a module body runs.
#pragma once

#include "function.hpp"

#include <utility>
#include <variant>
#include <vector>

namespace quarnel::runtime {

// Where a definition is evaluated: the module's globals and, inside a class
// body, the namespace being filled.
class DefinitionContext {
  public:
    DefinitionContext(py::handle globals, py::handle class_namespace)
        : globals_(globals), namespace_(class_namespace) {}

    py::handle globals() const { return globals_; }
    py::handle class_namespace() const { return namespace_; }

    // Name resolution of a class body: its namespace, then the module
    // globals, then builtins.
    py::object lookup(const char* name) const;

    // The (__defaults__, __kwdefaults__) of `spec`, each made once here;
    // a null handle where the function has none of that kind.
    std::pair<py::object, py::object> evaluate_defaults(const FunctionSpec& spec);

  private:
    py::handle globals_;
    py::handle namespace_;  // null outside a class body
};

// A decorator expression: a name (`property`, `abstractmethod`), a name's
// attribute (`thickness.setter`), or any expression (a decorator factory call).
struct Decorator {
    const char* name = nullptr;
    const char* attribute = nullptr;
    Expression expression = nullptr;

    py::object evaluate(DefinitionContext& context) const;
};

namespace decorators {
inline Decorator named(const char* name) { return {.name = name}; }
inline Decorator property() { return named("property"); }
inline Decorator staticmethod() { return named("staticmethod"); }
inline Decorator classmethod() { return named("classmethod"); }
inline Decorator abstractmethod() { return named("abstractmethod"); }
inline Decorator setter(const char* property_name) { return {.name = property_name, .attribute = "setter"}; }
inline Decorator expression(Expression value) { return {.expression = value}; }
}  // namespace decorators

// One entry of a class body, in source order: a function (with its
// decorators as written, top to bottom) or a class attribute.
struct Member {
    FunctionSpec function = {};
    std::vector<Decorator> decorators = {};
    const char* attribute_name = nullptr;  // a class attribute when set
    Expression attribute_value = nullptr;
};

inline Member method(FunctionSpec spec, std::vector<Decorator> decorators = {}) {
    return {.function = std::move(spec), .decorators = std::move(decorators)};
}
inline Member attribute(const char* name, Expression value) {
    return {.attribute_name = name, .attribute_value = value};
}

struct ClassSpec {
    const char* name;
    std::vector<const char*> bases;  // module globals, looked up when the class is made
    const char* doc = nullptr;
    std::vector<Member> members;
};

// A module-level definition: a class or a plain function.
using Definition = std::variant<const ClassSpec*, const FunctionSpec*>;

// Defines `definitions` in order, binding each in `module`'s namespace.
void run_definitions(py::handle module, const RuntimeState& state, const std::vector<Definition>& definitions);

// Builds one class, following builtins.__build_class__.
py::object build_class(py::handle module, const RuntimeState& state, const ClassSpec& spec);

// Makes one function of a class body or module body, decorators applied.
py::object define_function(DefinitionContext& context, const RuntimeState& state, const FunctionSpec& spec,
                           const std::vector<Decorator>& decorators, py::handle qualname,
                           py::handle module_name, std::vector<py::object>* made_functions);

}  // namespace quarnel::runtime
