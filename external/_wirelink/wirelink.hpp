// Shared by the _wirelink module's sources: the runtime, the module's
// definition tables and the names its code uses.
#pragma once

#include <initializer_list>

#include "runtime/definitions.hpp"
#include "runtime/errors.hpp"
#include "runtime/guard.hpp"
#include "runtime/names.hpp"
#include "runtime/operations.hpp"
#include "runtime/vocabulary.hpp"

namespace quarnel::wirelink {

namespace rt = quarnel::runtime;
using namespace rt::vocabulary;

// The definitions of the module body, in source order.
const std::vector<rt::Definition>& module_definitions();

// The module globals, fields and keywords that the module's code uses.
namespace names {
using namespace rt::names;
inline const Name Wirelink{"_Wirelink"}, handle_key{"_HANDLE_KEY"}, open_op{"_OPEN_OP"},
    domain_root_op{"_DOMAIN_ROOT_OP"};
inline const Name dispatcher{"_dispatcher"}, path{"_path"}, handle{"_handle"}, product{"_product"};
inline const Name session{"_session"}, roots{"_roots"}, domain_roots{"_domain_roots"},
    proxy_class{"_proxy_class"};
inline const Name dispatch_call{"_dispatch_call"}, encode{"_encode"}, decode{"_decode"}, reshape{"_reshape"},
    execute{"_execute"};
inline const Name not_a_value{"_not_a_value"}, not_iterable{"_not_iterable"};
inline const Name getattr_{"__getattr__"}, setattr_{"__setattr__"}, eq{"__eq__"}, open{"open"},
    close{"close"}, get{"get"}, clear{"clear"}, startswith{"startswith"};
inline const Name handle_keyword{"handle"}, kind_keyword{"kind"};
inline const Name out_key{"out"}, ret_key{"ret"}, path_key{"path"}, args_key{"args"}, kind_key{"kind"},
    handle_wire_key{"handle"};
inline const Name call_kind{"call"}, set_kind{"set"};
}  // namespace names

// The pieces joined into one str, each inserted as format(piece, "") gives it.
Object join_text(std::initializer_list<Handle> pieces);

// `name.startswith("_")` for an attribute name.
bool is_private_name(Handle name);

// `raise error`, for the exception objects that the refusal builders return.
[[noreturn]] void raise_error(Object error);

// super().<name>(*arguments) in a method that `frame` runs for `self`;
// `guard` is the frame's.
Object call_super(const Frame& frame, rt::Guard& guard, Handle self, const Name& name,
                  std::initializer_list<Handle> arguments);

// isinstance(value, cls). Exact builtin values (numbers, strings, None,
// lists, tuples, dicts) cannot report another __class__, so against a class
// whose metaclass is type itself the answer is their type's subclass test.
bool is_instance_of(Handle value, Handle cls);

// The body through which the runtime runs the native method `Body`.
template <auto Body>
inline constexpr rt::Implementation body_of = &rt::detail::invoke<Body>;

// The fast paths of this module verify at each call that the method they
// run in place is the one the object path would look up and call (this
// module's own function, bound to the instance), so they rely on nothing
// else; the guard is asked all the same, which lets the tests drive every
// fast path and force every object path.

// `function` when it is one of this module's native functions running
// `body`, else null.
inline rt::NativeFunction* as_own_function(PyObject* function, rt::Implementation body) {
    if (function == nullptr || !rt::is_native_function(function)) return nullptr;
    auto* native = reinterpret_cast<rt::NativeFunction*>(function);
    return native->definition->implementation == body ? native : nullptr;
}

// The function of `bound`, an attribute just looked up on `self`, when it is
// a method bound to `self` of this module's function running `body`; else
// null.
inline rt::NativeFunction* own_bound_function(Handle bound, Handle self, rt::Implementation body) {
    if (!PyMethod_Check(bound.ptr()) || PyMethod_GET_SELF(bound.ptr()) != self.ptr()) return nullptr;
    return as_own_function(PyMethod_GET_FUNCTION(bound.ptr()), body);
}

// The native function that `self.<name>(...)` would run (strong), when it
// is this module's function running `body` bound to `self` (nothing in the
// instance or a subclass shadows it); else null.
Object own_method(Handle self, const Name& name, rt::Implementation body);

// bound(path, args[, handle=handle][, kind=kind]) where `bound` is
// dispatcher._dispatch_call; a null handle or kind is not passed.
Object dispatch(rt::Guard& guard, Handle bound, Handle dispatcher, Handle path, Handle args, Handle handle,
                Handle kind);

// cls(dispatcher, path, handle) for a proxy class.
Object make_proxy(rt::Guard& guard, Handle cls, Handle dispatcher, Handle path, Handle handle);

inline rt::NativeFunction* native(Handle function) {
    return reinterpret_cast<rt::NativeFunction*>(function.ptr());
}

// `self.<name> = value` for a private field, stored directly when the
// class's __setattr__ is this module's own (`setattr_body`), which stores
// private names as object.__setattr__ does.
void set_private_field(rt::Guard& guard, Handle self, const Name& name, Handle value,
                       rt::Implementation setattr_body);

}  // namespace quarnel::wirelink
