// Declarative tables of classes and functions, and the builder that turns
// them into Python objects when a module body runs.
//
// A class file ends with its table:
//
//     extern const rt::ClassDefinition vector_class = {
//         .name = "Vector",
//         .doc = vector_doc,
//         .members = {
//             rt::method<vector_init>({.name = "__init__", .doc = "..."}),
//             rt::property<vector_magnitude>({.name = "magnitude", .return_annotation = "float"}),
//             rt::method<vector_from>({.name = "from_tuple"}, {rt::decorators::classmethod()}),
//         },
//     };
//
// and the module's one definition list (in source order) names it once, as
// rt::exported(vector_class) or rt::internal(...); __all__ is derived from it.
#pragma once

#include <utility>
#include <vector>

#include "arguments.hpp"

namespace quarnel::runtime {

// Where a definition is evaluated: the module's globals and, inside a class
// body, the namespace being filled.
class DefinitionContext {
  public:
    DefinitionContext(Handle globals, Handle class_namespace)
        : globals_(globals), namespace_(class_namespace) {}

    Handle globals() const { return globals_; }
    Handle class_namespace() const { return namespace_; }

    // Name resolution of a class body: its namespace, then the module
    // globals, then builtins.
    Object lookup(const char* name) const;

    // The (__defaults__, __kwdefaults__) of `definition`, each made once here;
    // a null handle where the function has none of that kind.
    std::pair<Object, Object> evaluate_defaults(const FunctionDefinition& definition);

  private:
    Handle globals_;
    Handle namespace_;  // null outside a class body
};

// A decorator expression: a name (`property`, `abstractmethod`), a name's
// attribute (`thickness.setter`), or any expression (a decorator factory call).
struct Decorator {
    const char* name = nullptr;
    const char* attribute = nullptr;
    Expression expression = nullptr;

    Object evaluate(DefinitionContext& context) const;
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
    FunctionDefinition function = {};
    std::vector<Decorator> decorators = {};
    const char* attribute_name = nullptr;  // a class attribute when set
    Expression attribute_value = nullptr;
};

// A method (or static/class method, per its decorators) whose body is `Body`.
template <auto Body>
Member method(const FunctionHeader& header, std::vector<Decorator> decorators = {}) {
    return {.function = function_definition<Body>(header), .decorators = std::move(decorators)};
}
// `@property def name(self) -> result`, without a setter.
template <auto Body>
Member property(const FunctionHeader& header) {
    return {.function = function_definition<Body>(header), .decorators = {decorators::property()}};
}
inline Member attribute(const char* name, Expression value) {
    return {.attribute_name = name, .attribute_value = value};
}

struct ClassDefinition {
    const char* name;
    std::vector<const char*> bases;  // module globals, looked up when the class is made
    const char* doc = nullptr;
    std::vector<Member> members;
};

// A module-level definition: a class or a plain function, and whether the
// module's __all__ lists it.
struct Definition {
    const ClassDefinition* class_definition = nullptr;
    const FunctionDefinition* function_definition = nullptr;
    bool exported = false;

    const char* name() const { return class_definition ? class_definition->name : function_definition->name; }
};
inline Definition exported(const ClassDefinition& definition) {
    return {.class_definition = &definition, .exported = true};
}
inline Definition internal(const ClassDefinition& definition) { return {.class_definition = &definition}; }
inline Definition exported(const FunctionDefinition& definition) {
    return {.function_definition = &definition, .exported = true};
}
inline Definition internal(const FunctionDefinition& definition) {
    return {.function_definition = &definition};
}

// Defines `definitions` in order, binding each in `module`'s namespace.
void run_definitions(Handle module, const RuntimeState& state, const std::vector<Definition>& definitions);

// The names that `definitions` exports, in ASCII order, as a new list.
Object exported_names(const std::vector<Definition>& definitions);

// Builds one class, following builtins.__build_class__.
Object build_class(Handle module, const RuntimeState& state, const ClassDefinition& definition);

// Makes one function of a class body or module body, decorators applied.
Object define_function(DefinitionContext& context, const RuntimeState& state,
                       const FunctionDefinition& definition, const std::vector<Decorator>& decorators,
                       Handle qualname, Handle module_name, std::vector<Object>* made_functions);

// Lets calls of `cls` (a class made by type) run its native __init__ without
// going through type.__call__'s argument tuple (class_call.cpp).
void enable_native_construction(Handle cls);

}  // namespace quarnel::runtime
