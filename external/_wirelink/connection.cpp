// _HandleConnection: the base of every product connection. It turns each call
// and public assignment into one operation mapping for the worker session,
// encodes proxies of registered objects as handle sentinels on the way out,
// decodes sentinels in replies into new proxies on the way back, and caches
// the product's domain roots until the connection is closed.
//
// The wire format:
//   operation  {"path": str, "args": list, "kind": "call" | "set"[, "handle": int]}
//              ("handle" is present only for paths rooted at a registered object)
//   reply      read with get: "ret" (default None), "out" (default [])
//   sentinel   {"__handle__": id}
#include "wirelink.hpp"

namespace quarnel::wirelink {

namespace {

constexpr const char* handle_connection_doc = "The connection base of handle-based product bindings.";

Object class_annotations(rt::DefinitionContext&) {
    Object annotations = rt::steal(PyDict_New());
    rt::check(PyDict_SetItemString(annotations.ptr(), "_product", rt::string("str").ptr()));
    rt::check(PyDict_SetItemString(annotations.ptr(), "_domain_roots", rt::string("tuple").ptr()));
    return annotations;
}

Object no_domain_roots(rt::DefinitionContext&) { return rt::steal(PyTuple_New(0)); }

Object proxy_class(rt::DefinitionContext& context) { return context.lookup("_Wirelink"); }

Object product_of(Handle self) { return rt::getattr(self, names::product); }

Object repr_of(Handle value) { return rt::steal(PyObject_Repr(value.ptr())); }

constexpr rt::Signature setattr_signature{self_parameter(), positional("name", "str"),
                                          positional("value", "Any")};
Object connection_setattr(const Arguments<setattr_signature>& f);

constexpr rt::Signature init_signature{self_parameter(), positional("session", "Any")};
Object connection_init(const Arguments<init_signature>& f) {
    rt::Guard& guard = f.guard();
    call_super(f, guard, f.self(), names::init, {f["session"]});
    set_private_field(guard, f.self(), names::roots, rt::steal(PyDict_New()), body_of<connection_setattr>);
    return rt::none();
}

// A stored None counts as missing, so a root the worker could not resolve
// is asked for again on the next access; a failed operation stores nothing.
constexpr rt::Signature domain_root_signature{self_parameter(), positional("name", "str")};
Object connection_domain_root(const Arguments<domain_root_signature>& f) {
    Handle self = f.self(), name = f["name"];
    Object roots = rt::getattr(self, names::roots);
    Object root;
    if (PyDict_CheckExact(roots.ptr()) && PyUnicode_CheckExact(name.ptr())) {
        // an exact dict's get is the lookup itself
        PyObject* found = nullptr;  // strong
        if (PyDict_GetItemRef(roots.ptr(), name.ptr(), &found) < 0) rt::throw_current();
        root = found ? rt::adopt(found) : rt::none();
    } else {
        root = rt::call_method(roots, names::get, name);
    }
    if (root.is_none()) {
        Object arguments = rt::tuple_of(name);
        Object bound = rt::getattr(self, names::dispatch_call);
        root = dispatch(f.guard(), bound, self, f.global(names::domain_root_op), arguments, {}, {});
        rt::set_item(rt::getattr(self, names::roots), name, root);
    }
    return root;
}

// The cache is emptied also when the session fails to close; that error
// propagates afterwards.
constexpr rt::Signature no_arguments{self_parameter()};
Object connection_close(const Arguments<no_arguments>& f) {
    Handle self = f.self();
    rt::try_finally([&] { call_super(f, f.guard(), self, names::close, {}); },
                    [&] { rt::call_method(rt::getattr(self, names::roots), names::clear); });
    return rt::none();
}

// Reached only when ordinary lookup fails, so the connection's own members
// are never sent. A domain-root property that raised AttributeError lands
// here too; its error is replaced by one that names the root.
constexpr rt::Signature getattr_signature{self_parameter(), positional("name", "str")};
Object connection_getattr(const Arguments<getattr_signature>& f) {
    Handle self = f.self(), name = f["name"];
    if (rt::contains(rt::getattr(self, names::domain_roots), name)) {
        Object message = join_text({repr_of(name), rt::string(" is a "), product_of(self),
                                    rt::string(" domain root; resolving it failed")});
        PyErr_SetObject(PyExc_AttributeError, message.ptr());
        rt::throw_current();
    }
    return call_super(f, f.guard(), self, names::getattr_, {name});
}

// Private names are the connection's own fields (the base class's among
// them); every other name is a property of the remote application.
Object connection_setattr(const Arguments<setattr_signature>& f) {
    Handle self = f.self(), name = f["name"], value = f["value"];
    if (is_private_name(name)) {
        rt::check(PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()));
        return rt::none();
    }
    if (rt::contains(rt::getattr(self, names::domain_roots), name)) {
        Object message =
            join_text({repr_of(name), rt::string(" is a "), product_of(self),
                       rt::string(" domain root and cannot be assigned; call members on it instead")});
        PyErr_SetObject(PyExc_AttributeError, message.ptr());
        rt::throw_current();
    }
    Object bound = rt::getattr(self, names::dispatch_call);
    Object arguments = rt::tuple_of(value);
    dispatch(f.guard(), bound, self, name, arguments, {}, names::set_kind.handle());
    return rt::none();
}

// A failed "__open__" closes the connection again before the error reaches
// the caller; an interrupt (not an Exception) passes through as it is.
Object connection_open(const Arguments<no_arguments>& f) {
    Handle self = f.self();
    rt::Guard& guard = f.guard();
    Object session_id = call_super(f, guard, self, names::open, {});
    try {
        Object bound = rt::getattr(self, names::dispatch_call);
        Object arguments = rt::steal(PyTuple_New(0));
        dispatch(guard, bound, self, f.global(names::open_op), arguments, {}, {});
    } catch (...) {
        Object exception = rt::take_raised_exception();
        if (PyErr_GivenExceptionMatches(exception.ptr(), PyExc_Exception)) {
            rt::while_handling(exception, [&] { rt::call_method(self, names::close); });
        }
        rt::reraise(std::move(exception));
    }
    return session_id;
}

// Recursion through nested lists is bounded like the interpreter's own:
// cyclic or absurdly deep values raise RecursionError instead of exhausting
// the C stack.
class RecursionGuard {
  public:
    explicit RecursionGuard(const char* where) {
        if (Py_EnterRecursiveCall(where)) rt::throw_current();
    }
    ~RecursionGuard() { Py_LeaveRecursiveCall(); }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
};

Handle type_handle(PyTypeObject* type) { return reinterpret_cast<PyObject*>(type); }

// Values whose handling runs no Python code: after them, the connection's
// methods are still what they were.
bool runs_no_code(Handle value) {
    PyTypeObject* type = Py_TYPE(value.ptr());
    return type == &PyLong_Type || type == &PyFloat_Type || type == &PyUnicode_Type || type == &PyBool_Type ||
           type == Py_TYPE(Py_None);
}

constexpr rt::Signature value_signature{self_parameter(), positional("value", "Any")};
Object connection_encode(const Arguments<value_signature>& f);
Object connection_decode(const Arguments<value_signature>& f);

// One value handled as the native method `function` handles it (its globals
// and builtins are the ones the body reads).
using ValueStep = Object (*)(rt::Guard& guard, rt::NativeFunction* function, Handle self, Handle value);

Object global(const rt::NativeFunction* function, const Name& name) {
    return rt::lookup_global(function->func_globals, function->func_builtins, name.handle());
}

// self._encode(value) and self._decode(value) run in place, for the
// arguments of _dispatch_call and for the items of a list or tuple, while
// the method looked up is this module's own bound to the connection.
const rt::FastPath values_in_place{
    "_encode and _decode run in place",
    {"_HandleConnection._encode", "_HandleConnection._decode", "_HandleConnection._dispatch_call"},
    {}};

// [self.<method>(item) for item in value]. Exact lists and tuples are walked
// here, and while self.<method> is this module's own (`body`) each element
// is handled by `step` directly. The method is looked up again after every
// element whose handling may have run Python code, so each element meets
// the method that the loop would call for it. A long walk answers Ctrl-C.
Object map_items(rt::Guard& guard, Handle self, const Name& method, rt::Implementation body, ValueStep step,
                 Handle value) {
    Object result = rt::steal(PyList_New(0));
    if (PyList_CheckExact(value.ptr()) || PyTuple_CheckExact(value.ptr())) {
        bool is_list = PyList_CheckExact(value.ptr());
        Object own;
        bool resolved = false;  // whether `own` holds the method that the next element meets
        rt::SignalCheck signals;
        // a list's length is read at every step, as its iterator does
        for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(value.ptr()) : PyTuple_GET_SIZE(value.ptr()));
             ++i) {
            signals.step();
            Object item =
                rt::borrow(is_list ? PyList_GET_ITEM(value.ptr(), i) : PyTuple_GET_ITEM(value.ptr(), i));
            if (!resolved) own = guard.may_run(values_in_place) ? own_method(self, method, body) : Object();
            Object mapped = own ? step(guard, native(own), self, item) : rt::call_method(self, method, item);
            rt::check(PyList_Append(result.ptr(), mapped.ptr()));
            resolved = own && runs_no_code(item);
        }
        return result;
    }
    rt::for_each(value, [&](Handle item) {
        rt::check(PyList_Append(result.ptr(), rt::call_method(self, method, item).ptr()));
    });
    return result;
}

[[noreturn, gnu::cold]] void refuse_mapping(Handle self, Handle value) {
    Object product = product_of(self);
    Object message = join_text({repr_of(value), rt::string(" cannot be passed to "), product,
                                rt::string(": arguments must be numbers, strings, booleans, "), product,
                                rt::string(" objects, or lists of those")});
    PyErr_SetObject(PyExc_TypeError, message.ptr());
    rt::throw_current();
}

// Only a proxy that stands for a registered object itself can be sent: not a
// member path on it, and not a member path on the application.
// Exact numbers, strings, bools and None pass unchanged while _Wirelink is
// the class the module made: they report their own types as their classes,
// and none of those is a subclass of it.
const rt::FastPath scalars_unchanged{
    "scalar arguments passed unchanged",
    {"_HandleConnection._encode", "_HandleConnection._dispatch_call", "_Wirelink.__call__",
     "_Wirelink.__setattr__", "_HandleConnection.__setattr__"},
    {rt::relies_on::class_as_defined(names::Wirelink)}};

Object encode_value(rt::Guard& guard, rt::NativeFunction* function, Handle self, Handle value) {
    RecursionGuard recursion(" while encoding an argument");
    if (runs_no_code(value) && guard.may_run(scalars_unchanged)) return rt::borrow(value);
    if (is_instance_of(value, global(function, names::Wirelink))) {
        if (rt::is_true(rt::getattr(value, names::path)) || rt::getattr(value, names::handle).is_none()) {
            raise_error(rt::call_method(value, names::not_a_value, rt::string("passed as an argument")));
        }
        Object sentinel = rt::steal(PyDict_New());
        rt::set_item(sentinel, global(function, names::handle_key), rt::getattr(value, names::handle));
        return sentinel;
    }
    if (is_instance_of(value, type_handle(&PyDict_Type))) refuse_mapping(self, value);
    if (is_instance_of(value, type_handle(&PyList_Type)) ||
        is_instance_of(value, type_handle(&PyTuple_Type))) {
        return map_items(guard, self, names::encode, body_of<connection_encode>, encode_value, value);
    }
    return rt::borrow(value);
}

Object connection_encode(const Arguments<value_signature>& f) {
    return encode_value(f.guard(), f.function(), f.self(), f["value"]);
}

// A handle is the worker's integer id; anything else in a sentinel (a
// string, a float, True) is a fault of the peer, refused before a proxy
// could carry it back to the worker.
void check_handle(Handle self, Handle handle) {
    if (is_instance_of(handle, type_handle(&PyLong_Type)) &&
        !is_instance_of(handle, type_handle(&PyBool_Type))) {
        return;
    }
    Object message = join_text(
        {product_of(self), rt::string(" sent an object handle that is not an integer: "), repr_of(handle)});
    PyErr_SetObject(PyExc_TypeError, message.ptr());
    rt::throw_current();
}

// The handle of a sentinel (a mapping whose one key is `key`), or null.
Object sentinel_handle(Handle value, Handle key) {
    if (PyDict_CheckExact(value.ptr()) && PyUnicode_CheckExact(key.ptr())) {
        // one lookup answers both `key in value` and `value[key]`
        if (PyDict_GET_SIZE(value.ptr()) != 1) return {};
        PyObject* handle = nullptr;  // strong
        if (PyDict_GetItemRef(value.ptr(), key.ptr(), &handle) < 0) rt::throw_current();
        return rt::adopt(handle);
    }
    Py_ssize_t size = PyObject_Size(value.ptr());
    if (size < 0) rt::throw_current();
    if (size != 1 || !rt::contains(value, key)) return {};
    return rt::get_item(value, key);
}

Object decode_value(rt::Guard& guard, rt::NativeFunction* function, Handle self, Handle value) {
    RecursionGuard recursion(" while decoding a reply");
    if (is_instance_of(value, type_handle(&PyDict_Type))) {
        Object handle = sentinel_handle(value, global(function, names::handle_key));
        if (!handle) return rt::borrow(value);
        check_handle(self, handle);
        Object empty = rt::steal(PyTuple_New(0));
        return make_proxy(guard, rt::getattr(self, names::proxy_class), self, empty, handle);
    }
    if (is_instance_of(value, type_handle(&PyList_Type))) {
        return map_items(guard, self, names::decode, body_of<connection_decode>, decode_value, value);
    }
    return rt::borrow(value);
}

Object connection_decode(const Arguments<value_signature>& f) {
    return decode_value(f.guard(), f.function(), f.self(), f["value"]);
}

// self.<method>(value), run directly when it is this module's own `body`
// and `in_place` (the guard's answer for values_in_place).
Object apply(rt::Guard& guard, bool in_place, Handle self, const Name& method, rt::Implementation body,
             ValueStep step, Handle value) {
    Object bound = rt::getattr(self, method);
    if (in_place) {
        if (rt::NativeFunction* function = own_bound_function(bound, self, body))
            return step(guard, function, self, value);
    }
    return rt::call(bound, value);
}

// result.get(key[, default]) (`fallback` null: no default); an exact dict's
// get is the lookup itself.
Object reply_get(Handle result, const Name& key, Handle fallback) {
    if (PyDict_CheckExact(result.ptr())) {
        PyObject* value = nullptr;  // strong
        if (PyDict_GetItemRef(result.ptr(), key.get(), &value) < 0) rt::throw_current();
        if (value != nullptr) return rt::adopt(value);
        return fallback ? rt::borrow(fallback) : rt::none();
    }
    if (!fallback) return rt::call_method(result, names::get, key.handle());
    return rt::call_method(result, names::get, key.handle(), fallback);
}

constexpr rt::Signature dispatch_call_signature{self_parameter(), positional("path", "str"),
                                                positional("args", "tuple"),
                                                positional("handle", "Optional[int]", defaults::none()),
                                                positional("kind", "str", defaults::text("call"))};
Object connection_dispatch_call(const Arguments<dispatch_call_signature>& f) {
    Handle self = f.self(), handle = f["handle"];
    rt::Guard& guard = f.guard();
    bool in_place = guard.may_run(values_in_place);
    Object listed = rt::steal(PySequence_List(f["args"].ptr()));
    Object arguments =
        apply(guard, in_place, self, names::encode, body_of<connection_encode>, encode_value, listed);
    Object operation = rt::steal(PyDict_New());
    rt::check(PyDict_SetItem(operation.ptr(), names::path_key.get(), f["path"].ptr()));
    rt::check(PyDict_SetItem(operation.ptr(), names::args_key.get(), arguments.ptr()));
    rt::check(PyDict_SetItem(operation.ptr(), names::kind_key.get(), f["kind"].ptr()));
    if (!handle.is_none())
        rt::check(PyDict_SetItem(operation.ptr(), names::handle_wire_key.get(), handle.ptr()));

    Object result = rt::call_method(rt::getattr(self, names::session), names::execute, operation);
    Object no_output = rt::steal(PyList_New(0));
    Object out = apply(guard, in_place, self, names::decode, body_of<connection_decode>, decode_value,
                       reply_get(result, names::out_key, no_output));
    Object ret = apply(guard, in_place, self, names::decode, body_of<connection_decode>, decode_value,
                       reply_get(result, names::ret_key, Handle()));
    return rt::call_method(self, names::reshape, out, ret);
}

// When the bound method is this module's own _dispatch_call, its body runs
// directly on the arguments, with the function's live __defaults__ for the
// ones not given; anything else is called as it is.
const rt::FastPath dispatch_in_place{
    "_dispatch_call entered in place",
    {"_Wirelink.__call__", "_Wirelink.__setattr__", "_HandleConnection.__setattr__", "_HandleConnection.open",
     "_HandleConnection._domain_root"},
    {}};

}  // namespace

Object dispatch(rt::Guard& guard, Handle bound, Handle dispatcher, Handle path, Handle args, Handle handle,
                Handle kind) {
    if (guard.may_run(dispatch_in_place)) {
        rt::NativeFunction* function =
            own_bound_function(bound, dispatcher, body_of<connection_dispatch_call>);
        // Held for the call, as the runtime's own call holds it: code that the
        // call runs may rebind __defaults__, which would free the old tuple
        // and the default values taken from it.
        Object defaults = rt::borrow(function ? function->func_defaults : nullptr);
        if (defaults && PyTuple_CheckExact(defaults.ptr()) && PyTuple_GET_SIZE(defaults.ptr()) == 2) {
            PyObject* values[5] = {dispatcher.ptr(), path.ptr(), args.ptr(),
                                   handle ? handle.ptr() : PyTuple_GET_ITEM(defaults.ptr(), 0),
                                   kind ? kind.ptr() : PyTuple_GET_ITEM(defaults.ptr(), 1)};
            Object held = rt::borrow(reinterpret_cast<PyObject*>(function));
            return connection_dispatch_call(Arguments<dispatch_call_signature>(Frame(function, values)));
        }
    }
    if (handle && kind) {
        return rt::call_with_keywords(bound, {path, args},
                                      {{&names::handle_keyword, handle}, {&names::kind_keyword, kind}});
    }
    if (handle) return rt::call_with_keywords(bound, {path, args}, {{&names::handle_keyword, handle}});
    if (kind) return rt::call_with_keywords(bound, {path, args}, {{&names::kind_keyword, kind}});
    return rt::call(bound, path, args);
}

extern const rt::ClassDefinition handle_connection_class = {
    .name = "_HandleConnection",
    .bases = {"_PathTranslator"},
    .doc = handle_connection_doc,
    .members =
        {
            rt::attribute("__annotations__", class_annotations),
            rt::attribute("_domain_roots", no_domain_roots),
            rt::attribute("_proxy_class", proxy_class),
            rt::method<connection_init>({.name = "__init__", .return_annotation = "None"}),
            rt::method<connection_domain_root>({.name = "_domain_root", .return_annotation = "Any"}),
            rt::method<connection_close>({.name = "close", .return_annotation = "None"}),
            rt::method<connection_getattr>({.name = "__getattr__", .return_annotation = "_Wirelink"}),
            rt::method<connection_setattr>({.name = "__setattr__", .return_annotation = "None"}),
            rt::method<connection_open>({.name = "open", .return_annotation = "str"}),
            rt::method<connection_dispatch_call>({.name = "_dispatch_call", .return_annotation = "Any"}),
            rt::method<connection_encode>({.name = "_encode", .return_annotation = "Any"}),
            rt::method<connection_decode>({.name = "_decode", .return_annotation = "Any"}),
        },
};

}  // namespace quarnel::wirelink
