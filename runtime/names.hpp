// Interned names and other per-interpreter constants, made on first use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "errors.hpp"

namespace quarnel::runtime {

// The interpreter lifetime that cached objects belong to. Finalizing the
// interpreter ends it, so objects cached while an earlier interpreter ran
// (and freed by its finalization) are made again instead of being used after
// a Py_Finalize/Py_Initialize round in one process.
inline unsigned interpreter_generation = 1;
inline bool watching_interpreter_end = false;

inline void end_interpreter_generation() {
    ++interpreter_generation;
    watching_interpreter_end = false;
}

// Called by each module exec: makes sure that the end of the running
// interpreter ends the generation (exit functions are forgotten after they
// ran, so each interpreter lifetime registers its own).
inline void watch_interpreter_end() {
    if (watching_interpreter_end) return;
    if (Py_AtExit(end_interpreter_generation) < 0) {
        // No room left for exit functions: the next exec cannot trust the cache.
        ++interpreter_generation;
        return;
    }
    watching_interpreter_end = true;
}

// A name such as "x" or "np": an interned str made on first use in each
// interpreter lifetime and kept for the rest of it.
class Name {
  public:
    constexpr explicit Name(const char* text) : text_(text) {}

    const char* text() const { return text_; }

    // A small number of this Name's own, given on first use: where caches
    // keyed by names (the guard's cache of module globals) keep its entry.
    std::uint32_t slot() const {
        if (slot_ == 0) slot_ = ++slots_given;
        return slot_;
    }
    static inline std::uint32_t slots_given = 0;

    // borrowed; owner is this Name for the interpreter's lifetime
    PyObject* get() const {
        if (generation_ != interpreter_generation) make();
        return object_;
    }
    Handle handle() const { return get(); }
    operator Handle() const { return get(); }

  private:
    void make() const {
        PyObject* object = PyUnicode_InternFromString(text_);
        if (object == nullptr) throw_current();
        object_ = object;
        generation_ = interpreter_generation;
    }

    const char* text_;
    mutable PyObject* object_ = nullptr;  // strong, never released: lives as long as the interpreter
    mutable unsigned generation_ = 0;
    mutable std::uint32_t slot_ = 0;
};

// A constant object (a tuple key, say) built by `make` on first use in each
// interpreter lifetime.
class Constant {
  public:
    using Maker = Object (*)();
    constexpr explicit Constant(Maker make) : make_(make) {}

    // borrowed; owner is this Constant for the interpreter's lifetime
    PyObject* get() const {
        if (generation_ != interpreter_generation) {
            object_ = make_().release();
            generation_ = interpreter_generation;
        }
        return object_;
    }
    Handle handle() const { return get(); }

  private:
    Maker make_;
    mutable PyObject* object_ = nullptr;  // strong, never released
    mutable unsigned generation_ = 0;
};

// The Python names that every module's code uses.
namespace names {
inline const Name init{"__init__"}, new_{"__new__"}, call{"__call__"};
inline const Name enter{"__enter__"}, exit{"__exit__"};
inline const Name class_{"__class__"}, name{"__name__"}, qualname{"__qualname__"}, module{"__module__"};
inline const Name doc{"__doc__"}, dict{"__dict__"}, file{"__file__"}, package{"__package__"};
inline const Name builtins{"__builtins__"}, prepare{"__prepare__"}, all{"__all__"};
inline const Name replace{"replace"}, register_{"register"};
}  // namespace names

// Attribute access through interned names.
//
// A plain module (exactly ModuleType) keeps its attributes in its dict, and
// its type defines no descriptor for a name that does not start with "__",
// so for those names the dict entry is what attribute lookup returns. Names
// that are not found take the ordinary path (module __getattr__, errors).
inline Object getattr(Handle object, const Name& name) {
    if (PyModule_CheckExact(object.ptr()) && name.text()[0] != '_') {
        PyObject* value = nullptr;  // strong
        if (PyDict_GetItemRef(PyModule_GetDict(object.ptr()), name.get(), &value) > 0) {
            return adopt(value);
        }
        PyErr_Clear();
    }
    return steal(PyObject_GetAttr(object.ptr(), name.get()));
}
inline void setattr(Handle object, const Name& name, Handle value) {
    check(PyObject_SetAttr(object.ptr(), name.get(), value.ptr()));
}

// Calls through the vectorcall protocol.
template <class... Args>
inline Object call(Handle callable, const Args&... arguments) {
    PyObject* stack[sizeof...(Args) + 1] = {nullptr, Handle(arguments).ptr()...};
    return steal(PyObject_Vectorcall(callable.ptr(), stack + 1,
                                     sizeof...(Args) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}
template <class... Args>
inline Object call_method(Handle object, const Name& name, const Args&... arguments) {
    PyObject* stack[sizeof...(Args) + 1] = {object.ptr(), Handle(arguments).ptr()...};
    return steal(PyObject_VectorcallMethod(name.get(), stack,
                                           (sizeof...(Args) + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// A call with keyword arguments: positional values, then keyword values.
Object call_with_keywords(Handle callable, std::initializer_list<Handle> positional,
                          std::initializer_list<std::pair<const Name*, Handle>> keywords);

}  // namespace quarnel::runtime
