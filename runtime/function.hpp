// The native function type: a Python-visible function whose body is C++.
//
// It carries what a `def` carries (name, qualified name, module, doc, a code
// object with the parameter layout, defaults read live at every call,
// annotations as source strings, a __dict__) and binds as a method through
// the descriptor protocol, so property, staticmethod, classmethod,
// abstractmethod and inspect.signature treat it like a Python function.
#pragma once

#include "names.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnel::runtime {

class DefinitionContext;
class Frame;
class GeneratorBody;

// An expression evaluated when a definition runs (a default such as
// Color.black(), or a decorator factory call).
using Expression = py::object (*)(DefinitionContext&);

// The body of a native function: reads its bound arguments from the frame.
using Implementation = py::object (*)(Frame&);

struct Default {
    enum class Kind : std::uint8_t { absent, none, boolean, integer, real, text, expression };
    Kind kind = Kind::absent;
    long long integer = 0;
    double real = 0.0;
    const char* text = nullptr;
    Expression expression = nullptr;

    bool present() const { return kind != Kind::absent; }
};

namespace defaults {
constexpr Default none() { return {.kind = Default::Kind::none}; }
constexpr Default boolean(bool value) { return {.kind = Default::Kind::boolean, .integer = value}; }
constexpr Default integer(long long value) { return {.kind = Default::Kind::integer, .integer = value}; }
constexpr Default real(double value) { return {.kind = Default::Kind::real, .real = value}; }
constexpr Default text(const char* value) { return {.kind = Default::Kind::text, .text = value}; }
constexpr Default expression(Expression value) {
    return {.kind = Default::Kind::expression, .expression = value};
}
}  // namespace defaults

enum class ParameterKind : std::uint8_t { positional, var_positional, keyword_only, var_keyword };

struct Parameter {
    const char* name;
    const char* annotation = nullptr;  // nullptr: not annotated (self, cls)
    ParameterKind kind = ParameterKind::positional;
    Default default_value = {};
};

// Parameter builders, in the order a `def` line reads.
inline Parameter self_parameter() { return {.name = "self"}; }
inline Parameter cls_parameter() { return {.name = "cls"}; }
inline Parameter positional(const char* name, const char* annotation, Default value = {}) {
    return {.name = name, .annotation = annotation, .default_value = value};
}
inline Parameter keyword_only(const char* name, const char* annotation, Default value = {}) {
    return {.name = name, .annotation = annotation, .kind = ParameterKind::keyword_only,
            .default_value = value};
}
inline Parameter var_positional(const char* name, const char* annotation) {
    return {.name = name, .annotation = annotation, .kind = ParameterKind::var_positional};
}
inline Parameter var_keyword(const char* name, const char* annotation) {
    return {.name = name, .annotation = annotation, .kind = ParameterKind::var_keyword};
}

// The static description of one function: parameters in code order
// (positional ones, then *args, then keyword-only ones, then **kwargs).
struct FunctionSpec {
    const char* name;
    std::vector<Parameter> parameters;
    const char* return_annotation = nullptr;
    const char* doc = nullptr;
    Implementation implementation = nullptr;
    bool generator = false;  // the code object carries CO_GENERATOR
};

// What a function body last verified about one class, as the interpreter's
// own inline caches do: the version tag of the class (0: nothing verified).
// The interpreter gives a class a new tag whenever it or one of its bases is
// changed, so a class whose tag still matches is in the verified state.
// Along with the tag it may keep one object that the class held in that
// state (borrowed: the class holds it for as long as the tag stays).
class TypeMemo {
  public:
    bool holds(PyTypeObject* type) const { return version_ != 0 && type->tp_version_tag == version_; }
    PyObject* subject() const { return subject_; }
    // Remembers `type` as verified; a class without a valid tag is not remembered.
    void remember(PyTypeObject* type, PyObject* subject = nullptr) {
        version_ = PyUnstable_Type_AssignVersionTag(type) ? type->tp_version_tag : 0;
        subject_ = subject;
    }

  private:
    unsigned int version_ = 0;
    PyObject* subject_ = nullptr;  // borrowed; owner is the remembered class
};

// The function object; fields mirror CPython's PyFunctionObject.
struct NativeFunction {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const FunctionSpec* spec;    // static; owner is the defining table
    PyObject* func_globals;      // strong: the module dict
    PyObject* func_name;         // strong
    PyObject* func_qualname;     // strong
    PyObject* func_module;       // strong
    PyObject* func_doc;          // strong
    PyObject* func_code;         // strong
    PyObject* func_defaults;     // strong or null
    PyObject* func_kwdefaults;   // strong or null
    PyObject* func_annotations;  // strong or null
    PyObject* func_annotate;     // strong or null
    PyObject* func_dict;         // strong or null
    PyObject* func_class;        // strong or null: the class whose body defined it (for super())
    PyObject* func_weakreflist;  // weak references
    PyObject* parameter_names;   // strong: tuple of interned names in code order
    std::uint16_t positional_count;
    std::uint16_t keyword_only_count;
    bool has_var_positional;
    bool has_var_keyword;
    bool only_positional;  // no *args, keyword-only parameters or **kwargs
    TypeMemo type_memo;    // for the body's own use
};

// The most parameters a native function may declare.
inline constexpr std::size_t max_parameters = 24;

// Arguments bound to parameters, in code order; held for one call.
class Frame {
  public:
    Frame(NativeFunction* function, PyObject* const* values) : function_(function), values_(values) {}

    py::handle operator[](std::size_t index) const { return values_[index]; }
    NativeFunction* function() const { return function_; }
    py::handle globals() const { return function_->func_globals; }
    // The memo that this function keeps about a class, for its body's checks.
    TypeMemo& type_memo() const { return function_->type_memo; }
    // The class whose body defined this function (what super() needs).
    py::handle defining_class() const;

    // Module-global lookup at call time: the module dict, then builtins.
    py::object global(const Name& name) const;

    // A new generator object named after this function, running `body`.
    py::object make_generator(std::unique_ptr<GeneratorBody> body) const;

    // A new native function made from `spec` at call time (a nested def).
    py::object make_nested_function(const FunctionSpec& spec) const;

  private:
    NativeFunction* function_;  // borrowed; alive for the call
    PyObject* const* values_;   // borrowed; alive for the call
};

// Looks a name up in `globals`, then among the builtins; NameError when absent.
py::object lookup_global(py::handle globals, const Name& name);
py::object lookup_global(py::handle globals, py::handle name);

// The heap types that the runtime adds to each extension module.
struct RuntimeState {
    PyObject* function_type;   // strong
    PyObject* generator_type;  // strong
};

// Creates the runtime's types for `module`, whose state begins with RuntimeState.
void create_runtime_types(PyObject* module, RuntimeState& state);
int traverse_runtime_state(RuntimeState& state, visitproc visit, void* arg);
void clear_runtime_state(RuntimeState& state);

// Makes a function object from its static description. `defaults` and
// `kwdefaults` may be null handles (no defaults of that kind).
py::object make_function(const RuntimeState& state, const FunctionSpec& spec, py::handle globals,
                         py::handle qualname, py::handle module_name, py::handle defaults,
                         py::handle kwdefaults);

bool is_native_function(py::handle object);

// Lets calls of `cls` (a class made by type) run its native __init__ without
// going through type.__call__'s argument tuple; the call falls back to
// type.__call__ whenever __new__, __init__ or the metaclass make it differ.
void enable_native_construction(py::handle cls);

// The native __init__ (borrowed from the class) through which calling `cls`
// is object.__new__ and then that __init__ alone, or null when calling it
// does anything else.
PyObject* native_initializer(PyTypeObject* cls);

// Calls `cls` with stack[1..nargs] (stack[0] is scratch space), where
// native_initializer(cls) gave `init`: makes the instance and runs `init`
// directly, or calls the class when its construction has changed since.
py::object construct_instance(PyTypeObject* cls, PyObject* init, PyObject** stack, std::size_t nargs);
void set_defining_class(py::handle function, py::handle cls);

}  // namespace quarnel::runtime
