// _Wirelink: one member path in the remote application's object model,
// rooted at the session's application object (handle None) or at an object
// that the worker registered under an integer handle.
//
// A proxy never changes after construction: every attribute step makes a new
// proxy, and only calls and public assignments reach the dispatcher, each
// exactly once. Value-like uses (text, numbers, truth, comparison of a member
// path, iteration) are refused with a message saying what to do instead.
#include "wirelink.hpp"

namespace quarnel::wirelink {

namespace {

// Turns attribute steps, calls and assignments on a proxy into dispatcher operations. A proxy
// carries a dispatcher, a tuple of path steps and a handle; an attribute step passes them on to a
// new proxy with a longer path, while a call or public assignment joins the path with dots and
// hands it to the dispatcher together with the handle. Uses that need a real value end in a
// TypeError made by one of two builder methods. Names with a leading underscore stay local
// throughout, so the proxy's own fields never become remote members.
const Name dot{"."}, opening{"<"}, closing{">"}, object_handle{" object handle "},
    remote_member{" remote member '"}, closing_quote{"'>"};
// Each text completes the sentence "... cannot be <action>" in _not_a_value, so a new one has to
// be a past participle phrase as well.
const Name formatted_as_text{"formatted as text"}, converted_to_a_number{"converted to a number"},
    used_as_a_truth_value{"used as a truth value"}, compared{"compared"};

constexpr const char* wirelink_doc =
    "One proxy class parameterised by its root.\n"
    "\n"
    "With ``handle=None`` the path is rooted at the session's application object\n"
    "(the behaviour of ``_RemoteProxy``); with an id as handle the path is rooted at\n"
    "a worker-registered object. Handles are opaque, session-scoped tokens: a\n"
    "decoded proxy is usable only within the session that issued it.";

Object empty_tuple(rt::DefinitionContext&) { return rt::steal(PyTuple_New(0)); }

// ".".join(path)
Object dotted(Handle path) { return rt::steal(PyUnicode_Join(dot.get(), path.ptr())); }

// Works for a proxy and for a dispatcher: on a proxy the lookup lands in the _product property
// below, which calls this again with the dispatcher.
Object product_of(Handle self) { return rt::getattr(self, names::product); }

// Messages need this text rather than the proxy itself: join_text formats every piece that is not
// an exact str, and formatting a proxy raises.
Object repr_of(Handle self) { return rt::steal(PyObject_Repr(self.ptr())); }

// raise self.<builder>(action)
[[noreturn]] void refuse(Handle self, const Name& action) {
    // The builder is looked up on the proxy, so a subclass may supply its own; raise_error answers
    // with a TypeError if the result is not an exception.
    raise_error(rt::call_method(self, names::not_a_value, action.handle()));
}

constexpr rt::Signature setattr_signature{self_parameter(), positional("name", "str"),
                                          positional("value", "Any")};
// Declared early because __init__ needs this body to tell whether the class still uses this
// module's __setattr__.
Object wirelink_setattr(const Arguments<setattr_signature>& f);

constexpr rt::Signature init_signature{self_parameter(), positional("dispatcher", "Any"),
                                       positional("path", "tuple", defaults::expression(empty_tuple)),
                                       positional("handle", "Optional[int]", defaults::none())};
// The body of __init__, asking `guard` (the module's) for its fast paths.
Object initialize(const Arguments<init_signature>& f, rt::Guard& guard) {
    // The base initializer receives only the dispatcher and the path; the handle is this class's
    // addition and is stored separately.
    call_super(f, guard, f.self(), names::init, {f["dispatcher"], f["path"]});
    // Stored directly while the class has this module's __setattr__; with any other one the
    // assignment goes through it, so an override sees the field being set.
    set_private_field(guard, f.self(), names::handle, f["handle"], body_of<wirelink_setattr>);
    return rt::none();
}

// The body is kept apart from this entry so that make_proxy can run it under its caller's guard.
Object wirelink_init(const Arguments<init_signature>& f) { return initialize(f, f.guard()); }

// Calling a proxy class whose construction is object.__new__ followed by
// this module's own __init__ (metaclass type, __new__ object's, not
// abstract) makes the instance and runs that __init__'s body directly.
const rt::FastPath construction_in_place{
    "proxy construction in place",
    {"_Wirelink.__getattr__", "_HandleConnection._decode", "_HandleConnection._dispatch_call"},
    {}};

}  // namespace

// Gives the result of cls(dispatcher, path, handle). The short way is taken only when that call
// would do nothing beyond allocating the instance and running this module's __init__.
Object make_proxy(rt::Guard& guard, Handle cls, Handle dispatcher, Handle path, Handle handle) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    // A metaclass other than type could override the call, a different tp_new could do work of its
    // own, and an abstract class must be refused, so each of these goes to the ordinary call at
    // the end.
    if (guard.may_run(construction_in_place) && Py_IS_TYPE(cls.ptr(), &PyType_Type) &&
        type->tp_new == PyBaseObject_Type.tp_new && !PyType_HasFeature(type, Py_TPFLAGS_IS_ABSTRACT)) {
        // Looked up for each construction, so an __init__ replaced on the class, or overridden in
        // a subclass, is noticed and sent to the ordinary call. The reference is held while the
        // body runs, since that code could rebind the attribute.
        PyObject* init = _PyType_LookupRef(type, rt::names::init.get());  // strong or null
        Object held = rt::adopt(init);
        if (init == nullptr && PyErr_Occurred()) rt::throw_current();
        if (rt::NativeFunction* function = as_own_function(init, body_of<wirelink_init>)) {
            // The new instance is owned here, so it is released if the initializer throws.
            Object self = rt::steal(type->tp_alloc(type, 0));
            // The order is that of init_signature, and the pointers are borrowed from the caller.
            // No defaults are filled in on this route, so a missing handle has to arrive as None,
            // not as null.
            PyObject* values[4] = {self.ptr(), dispatcher.ptr(), path.ptr(), handle.ptr()};
            initialize(Arguments<init_signature>(Frame(function, values)), guard);
            return self;
        }
    }
    return rt::call(cls, dispatcher, path, handle);
}

namespace {

constexpr rt::Signature product_signature{self_parameter()};
Object wirelink_product(const Arguments<product_signature>& f) {
    // Read from the dispatcher on every access. If that read raises AttributeError, Python falls
    // back to __getattr__, which refuses the name as private instead of making a remote path of
    // it.
    return product_of(rt::getattr(f.self(), names::dispatcher));
}

// Reached only for names that ordinary lookup does not find. Private and
// special names are never remote, so probes of generic code (copy, pickle,
// numpy, IPython) find nothing and no remote path holds such a name.
constexpr rt::Signature getattr_signature{self_parameter(), positional("name", "str")};
Object wirelink_getattr(const Arguments<getattr_signature>& f) {
    Handle self = f.self(), name = f["name"];
    if (is_private_name(name)) {
        PyErr_SetObject(PyExc_AttributeError, name.ptr());
        rt::throw_current();
    }
    // The new proxy has the type of this one, so steps taken from a subclass instance stay in the
    // subclass.
    Handle cls = reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()));
    Object step = rt::tuple_of(name);
    Object dispatcher = rt::getattr(self, names::dispatcher);
    // Adding tuples makes a new one: ("ActiveDocument",) and the step "Surfaces" give
    // ("ActiveDocument", "Surfaces"), and the path of this proxy stays as it was.
    Object path = rt::binary(PyNumber_Add, rt::getattr(self, names::path), step);
    Object handle = rt::getattr(self, names::handle);
    return make_proxy(f.guard(), cls, dispatcher, path, handle);
}

constexpr rt::Signature call_signature{self_parameter(), var_positional("args", "Any")};
Object wirelink_call(const Arguments<call_signature>& f) {
    Handle self = f.self();
    // An empty path means the root itself, which names no member to invoke; the error comes before
    // anything is dispatched.
    if (!rt::is_true(rt::getattr(self, names::path))) {
        Object message = join_text({repr_of(self), rt::string(" is a remote "), product_of(self),
                                    rt::string(" object, not a method \u2014 call a member on it instead, "
                                               "e.g. .ObjectName()")});
        PyErr_SetObject(PyExc_TypeError, message.ptr());
        rt::throw_current();
    }
    Object dispatcher = rt::getattr(self, names::dispatcher);
    Object bound = rt::getattr(dispatcher, names::dispatch_call);
    Object path = dotted(rt::getattr(self, names::path));
    Object handle = rt::getattr(self, names::handle);
    // The kind is left null, so the dispatcher's default "call" applies. A handle of None is still
    // passed, and the operation then carries no handle entry. For example, handle 12 with path
    // ("Layer",) called without arguments sends path "Layer", empty args and handle 12.
    return dispatch(f.guard(), bound, dispatcher, path, f["args"], handle, {});
}

Object wirelink_setattr(const Arguments<setattr_signature>& f) {
    Handle self = f.self(), name = f["name"], value = f["value"];
    if (is_private_name(name)) {
        // This is the storage step of object.__setattr__; an ordinary assignment here would enter
        // this method again without end.
        rt::check(PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()));
        return rt::none();
    }
    Object dispatcher = rt::getattr(self, names::dispatcher);
    Object bound = rt::getattr(dispatcher, names::dispatch_call);
    Object step = rt::tuple_of(name);
    // Unlike a call, this needs no check for an empty path, because the assigned name always adds
    // a step: setting Layer directly on an object gives "Layer".
    Object path = dotted(rt::binary(PyNumber_Add, rt::getattr(self, names::path), step));
    Object arguments = rt::tuple_of(value);
    Object handle = rt::getattr(self, names::handle);
    // The reply is dropped because an assignment has no result, but errors raised by the
    // dispatcher still reach the caller.
    dispatch(f.guard(), bound, dispatcher, path, arguments, handle, names::set_kind.handle());
    return rt::none();
}

// <Civil 3D object handle 12.Layer> or <Civil 3D remote member 'ActiveDocument.Surfaces'>;
// a handle of 0 is a handle.
constexpr rt::Signature repr_signature{self_parameter()};
Object wirelink_repr(const Arguments<repr_signature>& f) {
    Handle self = f.self();
    // An empty path joins to an empty string, which is how the object form below knows to leave
    // out the dot and the member.
    Object member = dotted(rt::getattr(self, names::path));
    Object handle = rt::getattr(self, names::handle);
    if (!handle.is_none()) {
        Object product = product_of(self);
        if (rt::is_true(member)) {
            return join_text({opening, product, object_handle, handle, dot, member, closing});
        }
        return join_text({opening, product, object_handle, handle, closing});
    }
    // The application root has neither handle nor steps, so its text shows an empty member name
    // between the quotes.
    return join_text({opening, product_of(self), remote_member, member, closing_quote});
}

constexpr rt::Signature not_a_value_signature{self_parameter(), positional("action", "str")};
// Returns the exception instead of raising it, so the connection can use the same wording when it
// refuses a proxy passed as an argument.
Object wirelink_not_a_value(const Arguments<not_a_value_signature>& f) {
    Handle self = f.self(), action = f["action"];
    Object path = rt::getattr(self, names::path);
    Object message;
    if (rt::is_true(path)) {
        // Only the last step goes into the hint: for the path ("ActiveDocument", "Name") the
        // message suggests '.Name()'.
        Object last = rt::get_item(path, -1);
        message =
            join_text({repr_of(self), rt::string(" cannot be "), action,
                       rt::string(": it is a remote member, not a value \u2014 property reads are calls, "
                                  "did you mean '."),
                       last, rt::string("()'?")});
    } else {
        message =
            join_text({repr_of(self), rt::string(" cannot be "), action, rt::string(": "), product_of(self),
                       rt::string(" objects live on the worker \u2014 read a property with call syntax "
                                  "(e.g. .ObjectName()), or pass the object itself as an argument")});
    }
    return rt::call(reinterpret_cast<PyObject*>(PyExc_TypeError), message);
}

constexpr rt::Signature no_arguments{self_parameter()};

// Refused for registered objects as well as member paths; repr() remains the way to get a text for
// logs and messages.
Object wirelink_str(const Arguments<no_arguments>& f) { refuse(f.self(), formatted_as_text); }

constexpr rt::Signature format_signature{self_parameter(), positional("format_spec", "str")};
Object wirelink_format(const Arguments<format_signature>& f) { refuse(f.self(), formatted_as_text); }

// int() and float() use these conversions, and __index__ is also what indexing and range() ask
// for, so a proxy used there is refused too.
Object wirelink_int(const Arguments<no_arguments>& f) { refuse(f.self(), converted_to_a_number); }
Object wirelink_index(const Arguments<no_arguments>& f) { refuse(f.self(), converted_to_a_number); }
Object wirelink_float(const Arguments<no_arguments>& f) { refuse(f.self(), converted_to_a_number); }

// A member path has no truth value; a registered object is always true.
Object wirelink_bool(const Arguments<no_arguments>& f) {
    // The test is on the path, not the handle, so the application root counts as true just like a
    // registered object.
    if (rt::is_true(rt::getattr(f.self(), names::path))) refuse(f.self(), used_as_a_truth_value);
    return rt::boolean(true);
}

// Registered objects compare by identity: two proxies of one handle are two
// references the worker handed out, not provably the same entity.
constexpr rt::Signature compare_signature{self_parameter(), positional("other", "Any")};
Object wirelink_eq(const Arguments<compare_signature>& f) {
    // Answering False would hide a forgotten call, as in comparing a Layer member path with "0".
    // With the string on the left the refusal still comes, because str declines the comparison and
    // Python then tries this method.
    if (rt::is_true(rt::getattr(f.self(), names::path))) refuse(f.self(), compared);
    return rt::boolean(f.self().ptr() == f["other"].ptr());
}

Object wirelink_ne(const Arguments<compare_signature>& f) {
    // Goes through __eq__ so that the refusal of member paths, and an __eq__ overridden in a
    // subclass, hold for != as well.
    Object equal = rt::call_method(f.self(), names::eq, f["other"]);
    return rt::boolean(!rt::is_true(equal));
}

// Python makes a class that defines __eq__ without __hash__ unhashable, so object's identity hash
// is put back. It agrees with the identity comparison above, and registered objects can serve as
// dict keys.
Object object_hash(rt::DefinitionContext&) {
    return rt::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyBaseObject_Type), "__hash__"));
}

Object wirelink_iter(const Arguments<no_arguments>& f) {
    raise_error(rt::call_method(f.self(), names::not_iterable));
}

constexpr rt::Signature contains_signature{self_parameter(), positional("item", "Any")};
// The item is not looked at: a membership test would have to walk the collection, so it gets the
// same refusal as iteration.
Object wirelink_contains(const Arguments<contains_signature>& f) {
    raise_error(rt::call_method(f.self(), names::not_iterable));
}

// Shared by __iter__ and __contains__, which raise what this returns; it applies whether or not
// the path is empty.
Object wirelink_not_iterable(const Arguments<no_arguments>& f) {
    Handle self = f.self();
    Object message = join_text({repr_of(self), rt::string(" is not iterable \u2014 "), product_of(self),
                                rt::string(" collections are read one round trip at a time via .Count() and "
                                           ".Item(i)")});
    return rt::call(reinterpret_cast<PyObject*>(PyExc_TypeError), message);
}

}  // namespace

// The extern is needed because a const object at namespace scope is otherwise local to its source
// file, and the module's definition list refers to this one.
extern const rt::ClassDefinition wirelink_class = {
    .name = "_Wirelink",
    .bases = {"_RemoteProxy"},
    .doc = wirelink_doc,
    .members =
        {
            rt::method<wirelink_init>({.name = "__init__"}),
            rt::property<wirelink_product>({.name = "_product", .return_annotation = "str"}),
            rt::method<wirelink_getattr>({.name = "__getattr__", .return_annotation = "'_Wirelink'"}),
            rt::method<wirelink_call>({.name = "__call__", .return_annotation = "Any"}),
            rt::method<wirelink_setattr>({.name = "__setattr__", .return_annotation = "None"}),
            rt::method<wirelink_repr>({.name = "__repr__", .return_annotation = "str"}),
            rt::method<wirelink_not_a_value>({.name = "_not_a_value", .return_annotation = "TypeError"}),
            rt::method<wirelink_str>({.name = "__str__", .return_annotation = "str"}),
            rt::method<wirelink_format>({.name = "__format__", .return_annotation = "str"}),
            rt::method<wirelink_int>({.name = "__int__", .return_annotation = "int"}),
            rt::method<wirelink_index>({.name = "__index__", .return_annotation = "int"}),
            rt::method<wirelink_float>({.name = "__float__", .return_annotation = "float"}),
            rt::method<wirelink_bool>({.name = "__bool__", .return_annotation = "bool"}),
            rt::method<wirelink_eq>({.name = "__eq__", .return_annotation = "bool"}),
            rt::method<wirelink_ne>({.name = "__ne__", .return_annotation = "bool"}),
            rt::attribute("__hash__", object_hash),
            rt::method<wirelink_iter>({.name = "__iter__", .return_annotation = "Any"}),
            rt::method<wirelink_contains>({.name = "__contains__", .return_annotation = "bool"}),
            rt::method<wirelink_not_iterable>({.name = "_not_iterable", .return_annotation = "TypeError"}),
        },
};

}  // namespace quarnel::wirelink
