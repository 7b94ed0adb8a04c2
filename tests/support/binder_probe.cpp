// Test support for the argument binder's property test
// (tests/runtime/test_binder_properties.py): makes native functions of any
// signature, whose body returns the arguments as bound, in code order
// (*args as a tuple, **kwargs as a dict). Built with the C++ test programs; never
// installed.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/module.hpp"
#include "runtime/unpack.hpp"

namespace rt = quarnel::runtime;
using rt::Handle;
using rt::Object;

namespace {

// The bound values of a call, by position (bodies of real functions name
// them through rt::Arguments, which needs the signature when compiled).
class BoundValues : public rt::Frame {
  public:
    explicit BoundValues(const rt::Frame& frame) : Frame(frame) {}
    Handle at(std::size_t index) const { return value(index); }
};

Object echo_arguments(rt::Frame& frame) {
    BoundValues values(frame);
    Py_ssize_t count = PyTuple_GET_SIZE(frame.function()->parameter_names);
    Object result = rt::steal(PyTuple_New(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyTuple_SET_ITEM(result.ptr(), i, Py_NewRef(values.at(static_cast<std::size_t>(i)).ptr()));
    }
    return result;
}

// A function object borrows its definition, so every definition made here lives as long
// as the process; a signature asked for again reuses its definition.
struct MadeFunction {
    std::vector<std::string> names;  // [0] the function's name, then the parameters'
    std::vector<rt::Parameter> parameters;
    rt::FunctionDefinition definition;
};
std::map<std::string, std::unique_ptr<MadeFunction>> made_functions;

rt::ParameterKind parameter_kind(const std::string& kind) {
    if (kind == "positional") return rt::ParameterKind::positional;
    if (kind == "*") return rt::ParameterKind::var_positional;
    if (kind == "keyword") return rt::ParameterKind::keyword_only;
    if (kind == "**") return rt::ParameterKind::var_keyword;
    rt::raise(PyExc_ValueError, "unknown parameter kind '%s'", kind.c_str());
}

std::string text_of(Handle object) {
    const char* text = PyUnicode_AsUTF8(object.ptr());
    if (text == nullptr) rt::throw_current();
    return text;
}

constexpr rt::Signature make_function_signature{rt::positional("name", "str"),
                                                rt::positional("parameters", "list")};

Object make_function(const rt::Arguments<make_function_signature>& f) {
    auto made = std::make_unique<MadeFunction>();
    made->names.push_back(text_of(f["name"]));
    std::vector<rt::ParameterKind> kinds;
    std::string key = made->names[0];
    Object entries = rt::steal(PySequence_Tuple(f["parameters"].ptr()));
    for (Handle entry : rt::tuple_items(entries)) {
        auto [name, kind_name] = rt::unpack<2>(entry);
        made->names.push_back(text_of(name));
        std::string kind = text_of(kind_name);
        kinds.push_back(parameter_kind(kind));
        key += " " + kind + ":" + made->names.back();
    }
    if (kinds.size() > rt::max_parameters) rt::raise(PyExc_ValueError, "too many parameters");
    int phase = 0;  // the code order: positional, *args, keyword-only, **kwargs
    for (rt::ParameterKind kind : kinds) {
        int next = static_cast<int>(kind);
        if (next < phase || (next == phase && (next == 1 || next == 3)))
            rt::raise(PyExc_ValueError, "parameters out of code order");
        phase = next;
    }
    auto found = made_functions.find(key);
    if (found == made_functions.end()) {
        // The names are in place now: the parameters may point into them.
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            made->parameters.push_back(
                {.name = made->names[i + 1].c_str(), .annotation = nullptr, .kind = kinds[i]});
        }
        made->definition = {.name = made->names[0].c_str(),
                            .parameters = made->parameters,
                            .implementation = &echo_arguments};
        found = made_functions.emplace(key, std::move(made)).first;
    }
    return f.make_nested_function(found->second->definition);
}

extern const rt::FunctionDefinition make_function_definition = rt::function_definition<make_function>(
    {.name = "make_function",
     .doc = "A native function of the given parameters ((name, kind) pairs, kind one of "
            "'positional', '*', 'keyword', '**'; no defaults: set __defaults__ and __kwdefaults__) "
            "returning its bound arguments in code order."});

const std::vector<rt::Definition>& probe_definitions() {
    static const std::vector<rt::Definition> definitions = {rt::exported(make_function_definition)};
    return definitions;
}

const rt::ModuleBody& probe_body() {
    static const rt::ModuleBody body = {.statements = {rt::statements::define(probe_definitions())}};
    return body;
}

rt::NativeModule probe_module{"binder_probe", probe_body};

}  // namespace

PyMODINIT_FUNC PyInit_binder_probe() { return probe_module.init(); }
