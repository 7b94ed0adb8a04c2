// Binding the arguments of one call to a native function's parameters.
#pragma once

#include <vector>

#include "function.hpp"

namespace quarnel::runtime {

// The arguments of one call, bound to parameters in code order, in phases:
// the positional arguments, the positional parameters left to keywords or
// defaults, the keyword-only parameters, and the keywords left over (errors,
// or **kwargs). The messages name the bare function and count positional
// arguments including self or cls, as the caller passed them ("takes
// exactly/at least/at most N positional argument(s) (M given)"), and a
// missing positional argument is reported before a keyword that repeats a
// positional one or is unknown.
class BoundArguments {
  public:
    BoundArguments(NativeFunction* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

    PyObject* const* values() const { return values_.items; }

  private:
    void bind_positional(PyObject* const* args, Py_ssize_t nargs);
    void bind_missing_positional(PyObject* const* keyword_values, PyObject* kwnames, Py_ssize_t nargs);
    void bind_keyword_only(PyObject* const* keyword_values, PyObject* kwnames);
    void bind_remaining_keywords(PyObject* const* keyword_values, PyObject* kwnames, Py_ssize_t nargs);
    PyObject* take_keyword(PyObject* name, PyObject* const* keyword_values, PyObject* kwnames);
    bool consumed(Py_ssize_t keyword) const;
    void consume(Py_ssize_t keyword);

    // Released by its own destructor, so a binding error part way through
    // (thrown from the constructor) still drops what was bound.
    // Only the first `size` items are in use: they start null.
    struct OwnedValues {
        explicit OwnedValues(std::size_t used) : size(used) {
            for (std::size_t i = 0; i < size; ++i) items[i] = nullptr;
        }
        ~OwnedValues() {
            for (std::size_t i = 0; i < size; ++i) Py_XDECREF(items[i]);
        }
        PyObject*& operator[](Py_ssize_t i) { return items[i]; }
        std::size_t size;
        PyObject* items[max_parameters];  // strong
    };

    NativeFunction* function_;  // borrowed; alive for the call
    OwnedValues values_;
    std::uint64_t consumed_ = 0;  // keywords already bound (the first 64)
    std::vector<bool> consumed_more_;
};

}  // namespace quarnel::runtime
