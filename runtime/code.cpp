/*
 * Gives native functions the metadata that Python code expects of a `def`: a code object,
 * annotations and traceback entries. The code objects have no real body; they carry names, counts,
 * flags and a line. make_code and make_annotations work from the static definition and throw on
 * failure, while add_traceback_entry runs with an exception already raised and must hand that same
 * exception back.
 */
#include "code.hpp"

#include <frameobject.h>

namespace quarnel::runtime {

namespace {

// These are the interpreter's co_flags bits, which the inspect module reads to recognise *args,
// **kwargs and generators.
constexpr int code_optimized = 0x0001;
constexpr int code_new_locals = 0x0002;
constexpr int code_var_positional = 0x0004;
constexpr int code_var_keyword = 0x0008;
constexpr int code_generator = 0x0020;

// The project-relative path of a source file as the compiler names it.
const char* source_path(const char* file) {
    // The result points into `file`, so nothing is allocated. A path such as
    // "/build/runtime/code.cpp" gives "runtime/code.cpp". The directories are tried in the listed
    // order and the first one found decides, even if another stands later in the path.
    std::string_view path(file);
    for (std::string_view top : {"/geometry/", "/external/", "/runtime/"}) {
        std::size_t at = path.rfind(top);
        if (at != std::string_view::npos) return file + at + 1;
    }
    return file;
}

// co_varnames in the interpreter's order: positional parameters, keyword-only
// ones, then the *args name and the **kwargs name. `parameter_names` is in
// the order a `def` line reads, where *args stands before the keyword-only
// parameters.
Object interpreter_varnames(Handle parameter_names, const NativeFunction& layout) {
    // For `def f(a, *args, b, **kw)` the input is (a, args, b, kw) and the result (a, b, args,
    // kw). Each index is taken once, so no slot of the new tuple is left null.
    Py_ssize_t count = PyTuple_GET_SIZE(parameter_names.ptr());
    Object varnames = steal(PyTuple_New(count));
    Py_ssize_t next = 0;
    auto take = [&](Py_ssize_t from) {
        PyTuple_SET_ITEM(varnames.ptr(), next++, Py_NewRef(PyTuple_GET_ITEM(parameter_names.ptr(), from)));
    };
    Py_ssize_t positional = layout.positional_count;
    Py_ssize_t keyword_only_start = positional + (layout.has_var_positional ? 1 : 0);
    for (Py_ssize_t i = 0; i < positional; ++i) take(i);
    for (Py_ssize_t i = 0; i < layout.keyword_only_count; ++i) take(keyword_only_start + i);
    if (layout.has_var_positional) take(positional);
    if (layout.has_var_keyword) take(count - 1);
    return varnames;
}

}  // namespace

Object make_code(const FunctionDefinition& definition, Handle parameter_names, Handle qualname,
                 const NativeFunction& layout, Handle filename) {
    // An empty code object supplies valid values for the fields not replaced below.
    Object empty = steal(
        reinterpret_cast<PyObject*>(PyCode_NewEmpty(PyUnicode_AsUTF8(filename.ptr()), definition.name, 1)));
    int flags = code_optimized | code_new_locals;
    if (layout.has_var_positional) flags |= code_var_positional;
    if (layout.has_var_keyword) flags |= code_var_keyword;
    if (definition.generator) flags |= code_generator;
    Object changes = steal(PyDict_New());
    auto change = [&](const char* key, Handle value) {
        check(PyDict_SetItemString(changes.ptr(), key, value.ptr()));
    };
    // The counts leave out *args and **kwargs, which the flags announce instead, while co_nlocals
    // covers every name and must equal the length of co_varnames. All changes go into one replace
    // call so that the interpreter never checks a half-changed layout.
    change("co_argcount", integer(layout.positional_count));
    change("co_posonlyargcount", integer(0));
    change("co_kwonlyargcount", integer(layout.keyword_only_count));
    change("co_nlocals", integer(PyTuple_GET_SIZE(parameter_names.ptr())));
    change("co_varnames", interpreter_varnames(parameter_names, layout));
    change("co_flags", integer(flags));
    change("co_qualname", qualname);
    Object replace = getattr(empty, names::replace);
    Object no_positional = steal(PyTuple_New(0));
    return steal(PyObject_Call(replace.ptr(), no_positional.ptr(), changes.ptr()));
}

Object make_annotations(const FunctionDefinition& definition) {
    Object annotations = steal(PyDict_New());
    for (const Parameter& parameter : definition.parameters) {
        if (parameter.annotation == nullptr) continue;
        check(PyDict_SetItemString(annotations.ptr(), parameter.name, string(parameter.annotation).ptr()));
    }
    // "return" is a Python keyword, so this key cannot clash with a parameter name.
    if (definition.return_annotation != nullptr) {
        check(PyDict_SetItemString(annotations.ptr(), "return", string(definition.return_annotation).ptr()));
    }
    return annotations;
}

void add_traceback_entry(NativeFunction* function) noexcept {
    if (function->func_globals == nullptr) return;
    // Takes the exception out of the thread state, so that the calls below run without a pending
    // error and cannot overwrite it.
    PyObject* pending = PyErr_GetRaisedException();  // strong
    if (pending == nullptr) return;
    // The code object is made on the first error and kept on the function for later ones. If
    // making it fails the field stays null and the next error tries again.
    if (function->traceback_code == nullptr) {
        const std::source_location& where = function->definition->location;
        const char* file = where.file_name()[0] != '\0' ? source_path(where.file_name()) : "<native>";
        const char* qualname = PyUnicode_AsUTF8(function->func_qualname);
        if (qualname != nullptr) {
            // The qualified name serves as the code's name and the definition's line as its first
            // line, which is what the traceback shows for a frame that never ran.
            function->traceback_code =
                reinterpret_cast<PyObject*>(PyCode_NewEmpty(file, qualname, static_cast<int>(where.line())));
        }
    }
    PyFrameObject* frame = nullptr;
    if (function->traceback_code != nullptr) {
        frame = PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(function->traceback_code),
                            function->func_globals, nullptr);
    }
    PyErr_Clear();  // a failure to make the entry must not replace the error
    PyErr_SetRaisedException(pending);
    // PyTraceBack_Here extends the traceback of the current exception, so it must come after the
    // exception is restored.
    if (frame != nullptr) {
        PyTraceBack_Here(frame);
        Py_DECREF(frame);
    }
}

}  // namespace quarnel::runtime
