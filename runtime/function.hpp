// The native function type: a Python-visible function whose body is C++.
//
// It carries what a `def` carries (name, qualified name, module, doc, a code
// object with the parameter layout, defaults read live at every call,
// annotations as source strings, a __dict__, __builtins__ taken from the
// defining module) and binds as a method through the descriptor protocol, so
// property, staticmethod, classmethod, abstractmethod and inspect.signature
// treat it like a Python function.
#pragma once

#include <memory>

#include "signature.hpp"

namespace quarnel::runtime {

class GeneratorBody;
class Guard;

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
    PyObject_HEAD vectorcallfunc vectorcall;
    const FunctionDefinition* definition;  // static; owner is the defining table
    PyObject* func_globals;                // strong: the module dict
    PyObject* func_builtins;               // strong: the builtins dict of the defining module
    PyObject* func_name;                   // strong
    PyObject* func_qualname;               // strong
    PyObject* func_module;                 // strong or null
    PyObject* func_doc;                    // strong or null
    PyObject* func_code;                   // strong
    PyObject* func_defaults;               // strong or null
    PyObject* func_kwdefaults;             // strong or null
    PyObject* func_annotations;            // strong or null
    PyObject* func_annotate;               // strong: a callable or None
    PyObject* func_dict;                   // strong or null
    PyObject* func_class;                  // strong or null: the class whose body defined it (for super())
    PyObject* func_weakreflist;            // weak references
    PyObject* parameter_names;             // strong: tuple of interned names in code order
    PyObject* traceback_code;              // strong or null: the code object that traceback entries name
    std::uint16_t positional_count;
    std::uint16_t keyword_only_count;
    bool has_var_positional;
    bool has_var_keyword;
    bool only_positional;  // no *args, keyword-only parameters or **kwargs
    TypeMemo type_memo;    // the class-call cache of call_class_of
};

// Arguments bound to parameters, in code order; held for one call. Bodies
// see it as Arguments<signature> (arguments.hpp), which names the values.
class Frame {
  public:
    Frame(NativeFunction* function, PyObject* const* values) : function_(function), values_(values) {}

    NativeFunction* function() const { return function_; }
    Handle globals() const { return function_->func_globals; }
    // The class whose body defined this function (what super() needs).
    Handle defining_class() const;
    // What `super()` gives in this method: super(defining class, self).
    Object super(Handle self) const;

    // Module-global lookup at call time: the module dict, then the builtins
    // of the defining module.
    Object global(const Name& name) const;

    // The same lookup, or a null Object where the name is bound nowhere.
    Object find_global(const Name& name) const;

    // The defining module's guard, which every fast path asks (guard.hpp).
    Guard& guard() const;

    // A new generator object named after this function, running `body`.
    Object make_generator(std::unique_ptr<GeneratorBody> body) const;

    // A new native function made from `definition` at call time (a nested def).
    Object make_nested_function(const FunctionDefinition& definition) const;

  protected:
    Handle value(std::size_t index) const { return values_[index]; }

  private:
    NativeFunction* function_;  // borrowed; alive for the call
    PyObject* const* values_;   // borrowed; alive for the call
};

// Looks a name up in `globals`, then in `builtins`; NameError when absent.
Object lookup_global(Handle globals, Handle builtins, Handle name);
// The same, with the builtins that `globals` names (its "__builtins__").
Object lookup_global(Handle globals, Handle name);
Object lookup_global(Handle globals, const Name& name);

// The builtins dict that a function defined in `globals` uses, as CPython
// takes it: globals["__builtins__"] (a module's dict or a dict), else the
// interpreter's.
Object builtins_of(Handle globals);

// The heap types that the runtime adds to each extension module.
struct RuntimeState {
    const char* tag;           // "quarnel.runtime": what test-support modules check before reading the rest
    PyObject* function_type;   // strong
    PyObject* generator_type;  // strong
    Guard* guard;              // owned: made by the module's exec, deleted when the module is freed
};

// Creates the runtime's types for `module`, whose state begins with RuntimeState.
void create_runtime_types(PyObject* module, RuntimeState& state);
int traverse_runtime_state(RuntimeState& state, visitproc visit, void* arg);
void clear_runtime_state(RuntimeState& state);
// Clears the state and deletes what it owns (the module is being freed).
void free_runtime_state(RuntimeState& state);

// Makes a function object from its static description. `defaults` and
// `kwdefaults` may be null handles (no defaults of that kind).
Object make_function(const RuntimeState& state, const FunctionDefinition& definition, Handle globals,
                     Handle qualname, Handle module_name, Handle defaults, Handle kwdefaults);

bool is_native_function(Handle object);

// The vectorcall of native functions (the class-call fast path enters it directly).
PyObject* native_function_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf,
                                     PyObject* kwnames) noexcept;
void set_defining_class(Handle function, Handle cls);

// Calls the class of `self`, read as `self.__class__`, with `arguments`:
// what `self.__class__(...)` does in a method body. While the class stays as
// the frame's function last saw it (plain construction through a native
// __init__), the instance is made and initialised directly.
Object call_class_of(const Frame& frame, Handle self, std::initializer_list<Handle> arguments);

}  // namespace quarnel::runtime
