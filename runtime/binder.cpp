/*
 * Binds one vectorcall's arguments into an array of strong references, one slot per parameter in
 * code order, or throws a Python exception. The constructor does all the work in four steps, each
 * relying on those before it. A keyword that fills a parameter is marked consumed, so the last
 * step sees just the leftovers and decides between an error and the **kwargs dict. Slots start
 * null and belong to the object from the moment they are filled, so a throw at any step releases
 * what was already bound.
 */
#include "binder.hpp"

namespace quarnel::runtime {

namespace {

[[noreturn, gnu::cold]] void raise_positional_count(const NativeFunction* function, bool exact,
                                                    Py_ssize_t minimum, Py_ssize_t maximum,
                                                    Py_ssize_t found) {
    // A count below the minimum is reported against the minimum, any other against the maximum.
    // With minimum 2 and maximum 3, one argument gives "at least 2" and four give "at most 3".
    Py_ssize_t expected = found < minimum ? minimum : maximum;
    const char* more_or_less = exact ? "exactly" : (found < minimum ? "at least" : "at most");
    raise(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
          function->definition->name, more_or_less, expected, expected == 1 ? "" : "s", found);
}

[[noreturn, gnu::cold]] void raise_keyword_error(const NativeFunction* function, const char* format,
                                                 PyObject* keyword) {
    raise(PyExc_TypeError, format, function->definition->name, keyword);
}

// Whether a keyword names a parameter: by
// identity first, then by the keyword's own equality, as the interpreter
// compares (so a str subclass's __eq__ takes part).
bool same_name(PyObject* keyword, PyObject* name) {
    if (keyword == name) return true;
    // A keyword that is not a string matches nothing here, so it stays unconsumed until
    // bind_remaining_keywords rejects it.
    if (!PyUnicode_Check(keyword)) return false;
    return check(PyObject_RichCompareBool(keyword, name, Py_EQ)) != 0;
}

}  // namespace

BoundArguments::BoundArguments(NativeFunction* function, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames)
    : function_(function), values_(static_cast<std::size_t>(PyTuple_GET_SIZE(function->parameter_names))) {
    // Up to 64 keywords are tracked in the bit mask alone, without an allocation. Beyond that the
    // vector is sized for the full count, so keyword j keeps index j and its first 64 entries are
    // unused.
    Py_ssize_t keyword_count = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    if (keyword_count > 64) consumed_more_.assign(static_cast<std::size_t>(keyword_count), false);
    // In the vectorcall layout the keyword values follow the positional ones, in the order of
    // kwnames.
    PyObject* const* keyword_values = args + nargs;
    bind_positional(args, nargs);
    bind_missing_positional(keyword_values, kwnames, nargs);
    bind_keyword_only(keyword_values, kwnames);
    bind_remaining_keywords(keyword_values, kwnames, nargs);
}

bool BoundArguments::consumed(Py_ssize_t j) const {
    return j < 64 ? (consumed_ >> j) & 1 : consumed_more_[static_cast<std::size_t>(j)];
}

void BoundArguments::consume(Py_ssize_t j) {
    // The bound keeps the shift below the mask's 64 bits; keyword 64 is the first one kept in the
    // vector.
    if (j < 64)
        consumed_ |= std::uint64_t{1} << j;
    else
        consumed_more_[static_cast<std::size_t>(j)] = true;
}

void BoundArguments::bind_positional(PyObject* const* args, Py_ssize_t nargs) {
    Py_ssize_t positional = function_->positional_count;
    if (nargs > positional && !function_->has_var_positional) {
        Py_ssize_t defaults = function_->func_defaults ? PyTuple_GET_SIZE(function_->func_defaults) : 0;
        // The defaults are capped at the parameter count so that the minimum cannot go negative.
        // Three positional parameters with one default give a minimum of 2, hence "at most 3" when
        // four are passed.
        Py_ssize_t minimum = positional - (defaults < positional ? defaults : positional);
        raise_positional_count(function_, minimum == positional, minimum, positional, nargs);
    }
    Py_ssize_t direct = nargs < positional ? nargs : positional;
    // Each slot needs its own reference because the destructor of values_ drops one. Slots from
    // `direct` up to `positional` stay null for bind_missing_positional.
    for (Py_ssize_t i = 0; i < direct; ++i) values_[i] = Py_NewRef(args[i]);
    if (function_->has_var_positional) {
        // The *args slot gets a tuple even when nothing is left over. With two positional
        // parameters and five arguments it holds the last three.
        Py_ssize_t extra = nargs > positional ? nargs - positional : 0;
        PyObject* rest = PyTuple_New(extra);  // strong
        if (rest == nullptr) throw_current();
        for (Py_ssize_t i = 0; i < extra; ++i) PyTuple_SET_ITEM(rest, i, Py_NewRef(args[positional + i]));
        // Nothing between the null check and this store can throw, so the raw reference in `rest`
        // cannot leak.
        values_[positional] = rest;
    }
}

// Finds the value passed for `name`, marks its keyword consumed and returns it borrowed, or
// returns null if no unconsumed keyword matches. The identity pass covers all keywords before any
// equality test, so a later identical keyword wins over an earlier one that is merely equal.
PyObject* BoundArguments::take_keyword(PyObject* name, PyObject* const* keyword_values, PyObject* kwnames) {
    if (kwnames == nullptr) return nullptr;
    Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    // Interned names usually match by identity; equality is the fallback.
    for (int pass = 0; pass < 2; ++pass) {
        for (Py_ssize_t j = 0; j < count; ++j) {
            if (consumed(j)) continue;
            PyObject* keyword = PyTuple_GET_ITEM(kwnames, j);
            bool match = pass == 0 ? keyword == name : same_name(keyword, name);
            if (!match) continue;
            consume(j);
            return keyword_values[j];
        }
    }
    return nullptr;
}

void BoundArguments::bind_missing_positional(PyObject* const* keyword_values, PyObject* kwnames,
                                             Py_ssize_t nargs) {
    Py_ssize_t positional = function_->positional_count;
    if (nargs >= positional) return;
    PyObject* defaults = function_->func_defaults;  // read live
    Py_ssize_t default_count = defaults ? PyTuple_GET_SIZE(defaults) : 0;
    Py_ssize_t minimum = positional - (default_count < positional ? default_count : positional);
    bool exact = minimum == positional && !function_->has_var_positional;
    // The loop starts after the parameters filled by position, so a keyword repeating one of those
    // is not taken here and is left for bind_remaining_keywords to report.
    for (Py_ssize_t i = nargs; i < positional; ++i) {
        PyObject* name = PyTuple_GET_ITEM(function_->parameter_names, i);
        if (PyObject* value = take_keyword(name, keyword_values, kwnames)) {
            values_[i] = Py_NewRef(value);
        } else if (i < minimum) {
            // The count passed is the position of the first gap, so parameters before it that were
            // filled by keyword are included.
            raise_positional_count(function_, exact, minimum, positional, i);
        } else {
            // Defaults belong to the last parameters. With four parameters and two defaults,
            // parameter 3 takes default 3 - (4 - 2) = 1, the second one.
            values_[i] = Py_NewRef(PyTuple_GET_ITEM(defaults, i - (positional - default_count)));
        }
    }
}

void BoundArguments::bind_keyword_only(PyObject* const* keyword_values, PyObject* kwnames) {
    // Skips the *args slot: two positional parameters and *args put the first keyword-only
    // parameter at 3.
    Py_ssize_t first = function_->positional_count + (function_->has_var_positional ? 1 : 0);
    for (Py_ssize_t i = first; i < first + function_->keyword_only_count; ++i) {
        PyObject* name = PyTuple_GET_ITEM(function_->parameter_names, i);
        if (PyObject* value = take_keyword(name, keyword_values, kwnames)) {
            values_[i] = Py_NewRef(value);
            continue;
        }
        PyObject* value = nullptr;  // strong
        if (function_->func_kwdefaults != nullptr)
            check(PyDict_GetItemRef(function_->func_kwdefaults, name, &value));
        if (value == nullptr)
            raise(PyExc_TypeError, "%s() needs keyword-only argument %U", function_->definition->name, name);
        // The lookup gave a strong reference, which passes to the slot without a further
        // increment.
        values_[i] = value;
    }
}

void BoundArguments::bind_remaining_keywords(PyObject* const* keyword_values, PyObject* kwnames,
                                             Py_ssize_t nargs) {
    Object extra;
    if (function_->has_var_keyword) extra = steal(PyDict_New());
    Py_ssize_t count = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    // Just these parameters can receive a second value from a keyword. Extra arguments that went
    // to *args do not count, hence the cap.
    Py_ssize_t given_positional = nargs < function_->positional_count ? nargs : function_->positional_count;
    for (Py_ssize_t j = 0; j < count; ++j) {
        if (consumed(j)) continue;
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, j);
        if (!PyUnicode_Check(keyword))
            raise(PyExc_TypeError, "%.200s() keywords must be strings", function_->definition->name);
        for (Py_ssize_t i = 0; i < given_positional; ++i) {
            if (same_name(keyword, PyTuple_GET_ITEM(function_->parameter_names, i))) {
                raise_keyword_error(function_, "%s() got multiple values for keyword argument '%U'", keyword);
            }
        }
        if (!function_->has_var_keyword) {
            raise_keyword_error(function_, "%s() got an unexpected keyword argument '%U'", keyword);
        }
        // Reached just when the function has **kwargs, so `extra` holds a dict here.
        check(PyDict_SetItem(extra.ptr(), keyword, keyword_values[j]));
    }
    // **kwargs is the last parameter in code order. Its dict is stored even when empty, and stays
    // owned by `extra` until now so that a throw in the loop frees it.
    if (function_->has_var_keyword) values_[static_cast<Py_ssize_t>(values_.size) - 1] = extra.release();
}

}  // namespace quarnel::runtime
