#include "guard.hpp"

#include <algorithm>

#include "function.hpp"

namespace quarnel::runtime {

namespace {

std::vector<const FastPath*>& registry() {
    static std::vector<const FastPath*> all;
    return all;
}

// The watchers only say that something changed; the next fast path to ask
// examines what.
int dict_changed(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) noexcept {
    ++Guard::changes;
    return 0;
}

int type_changed(PyTypeObject*) noexcept {
    ++Guard::changes;
    return 0;
}

// Whether every key of `dict` is an exact str: lookups in such a dict
// compare strings only and run no code.
bool exact_str_keys(PyObject* dict) {
    PyObject *key, *value;  // borrowed; owner is the dict
    Py_ssize_t position = 0;
    while (PyDict_Next(dict, &position, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) return false;
    }
    return true;
}

// dict[key] (borrowed) or null, for a dict of exact str keys and an exact
// str key: runs no code and raises nothing.
PyObject* lookup(PyObject* dict, PyObject* key) {
    PyObject* value = PyDict_GetItemWithError(dict, key);
    if (value == nullptr) PyErr_Clear();
    return value;
}

// Class attributes that the interpreter and the standard library cache in a
// class's namespace after it was made, and that play no part in attribute
// lookup or calls: copy's and pickle's slot names, the annotations cache.
bool harmless_addition(PyObject* key) {
    static const Name slotnames{"__slotnames__"}, annotate_function{"__annotate_func__"},
        annotations_cache{"__annotations_cache__"};
    for (const Name* name : {&slotnames, &annotate_function, &annotations_cache}) {
        if (key == name->get() || PyUnicode_Compare(key, name->get()) == 0) return true;
    }
    return false;
}

// Whether defaults `now` are the defaults `made`: the same objects (a tuple
// or dict of the very same items counts: `f.__defaults__ = (0,)` undoes a
// change). Runs no code.
bool same_defaults(PyObject* now, PyObject* made) {
    if (now == made) return true;
    if (now == nullptr || made == nullptr || Py_TYPE(now) != Py_TYPE(made)) return false;
    if (PyTuple_CheckExact(now)) {
        if (PyTuple_GET_SIZE(now) != PyTuple_GET_SIZE(made)) return false;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(now); ++i) {
            if (PyTuple_GET_ITEM(now, i) != PyTuple_GET_ITEM(made, i)) return false;
        }
        return true;
    }
    if (PyDict_CheckExact(now)) {
        if (PyDict_GET_SIZE(now) != PyDict_GET_SIZE(made) || !exact_str_keys(now) || !exact_str_keys(made))
            return false;
        PyObject *key, *value;  // borrowed
        Py_ssize_t position = 0;
        while (PyDict_Next(made, &position, &key, &value)) {
            if (lookup(now, key) != value) return false;
        }
        return true;
    }
    return false;
}

// The native function inside a class attribute: the attribute itself, a
// property's accessors, a static or class method's function.
void native_functions_of(PyObject* value, std::vector<PyObject*>& out) {
    if (is_native_function(value)) {
        out.push_back(value);
        return;
    }
    static const Name fget{"fget"}, fset{"fset"}, fdel{"fdel"}, func{"__func__"};
    static const Name* const accessors[] = {&fget, &fset, &fdel};
    static const Name* const wrapped[] = {&func};
    std::span<const Name* const> parts;
    if (PyObject_TypeCheck(value, &PyProperty_Type)) {
        parts = accessors;
    } else if (PyObject_TypeCheck(value, &PyStaticMethod_Type) ||
               PyObject_TypeCheck(value, &PyClassMethod_Type)) {
        parts = wrapped;
    }
    for (const Name* part : parts) {
        // the accessors of these builtin types are C members: no code runs
        PyObject* inner = PyObject_GetAttr(value, part->get());
        if (inner == nullptr) {
            PyErr_Clear();
            continue;
        }
        if (is_native_function(inner)) out.push_back(inner);  // the attribute holds it
        Py_DECREF(inner);
    }
}

}  // namespace

FastPath::FastPath(const char* name, std::initializer_list<const char*> callables,
                   std::initializer_list<Reliance> relies_on)
    : name_(name), callables_(callables), relies_on_(relies_on), index_(registry().size()) {
    registry().push_back(this);
}

std::span<const FastPath* const> FastPath::all() { return registry(); }

Guard::Guard()
    : paths_(registry()),
      allowed_(registry().size(), false),
      taken_(registry().size(), 0),
      refused_(registry().size(), 0) {}

Guard::~Guard() {
    clear();
    if (dict_watcher_ >= 0) PyDict_ClearWatcher(dict_watcher_);
    if (type_watcher_ >= 0) PyType_ClearWatcher(type_watcher_);
    if (PyErr_Occurred()) PyErr_Clear();
}

void Guard::record_type(PyObject* type, bool made_by_module) {
    for (const ClassRecord& record : classes_) {
        if (record.type == type) return;
    }
    auto* t = reinterpret_cast<PyTypeObject*>(type);
    Object namespace_ = steal(PyType_GetDict(t));
    Object snapshot = steal(PyDict_Copy(namespace_.ptr()));
    ClassRecord record{.type = Py_NewRef(type),
                       .snapshot = snapshot.release(),
                       .mro = Py_XNewRef(t->tp_mro),
                       .metaclass = Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(type))),
                       .functions = {},
                       .made_by_module = made_by_module};
    std::vector<PyObject*> functions;
    PyObject *key, *value;  // borrowed; owner is the snapshot
    Py_ssize_t position = 0;
    while (PyDict_Next(record.snapshot, &position, &key, &value)) native_functions_of(value, functions);
    for (PyObject* function : functions) {
        auto* f = reinterpret_cast<NativeFunction*>(function);
        record.functions.push_back({.function = function,
                                    .defaults = Py_XNewRef(f->func_defaults),
                                    .kwdefaults = Py_XNewRef(f->func_kwdefaults)});
    }
    record_index_.emplace(record.type, classes_.size());
    classes_.push_back(std::move(record));
}

void Guard::record_class(Handle cls) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    record_type(cls.ptr(), true);
    // The other heap types of its MRO (abc.ABC, say) take part in its
    // attribute lookup too; the builtin static types cannot change.
    if (PyObject* mro = type->tp_mro) {
        for (PyObject* base : tuple_items(mro)) {
            if (base != cls.ptr() &&
                PyType_HasFeature(reinterpret_cast<PyTypeObject*>(base), Py_TPFLAGS_HEAPTYPE))
                record_type(base, false);
        }
    }
}

void Guard::watch_dict(PyObject* dict) {
    for (PyObject* watched : watched_dicts_) {
        if (watched == dict) return;
    }
    if (PyDict_Watch(dict_watcher_, dict) < 0) throw_current();
    watched_dicts_.push_back(Py_NewRef(dict));
}

void Guard::arm(Handle module) {
    globals_ = Py_NewRef(PyModule_GetDict(module.ptr()));
    bound_ = steal(PyDict_Copy(globals_)).release();
    builtins_ = builtins_of(globals_).release();
    if (!PyDict_Check(builtins_)) return;  // never armed: object paths only
    builtins_bound_ = steal(PyDict_Copy(builtins_)).release();
    dict_watcher_ = PyDict_AddWatcher(dict_changed);
    type_watcher_ = dict_watcher_ < 0 ? -1 : PyType_AddWatcher(type_changed);
    if (dict_watcher_ < 0 || type_watcher_ < 0) {
        // No watcher slot left in this interpreter: the object paths alone.
        PyErr_Clear();
        return;
    }
    watch_dict(globals_);
    watch_dict(builtins_);
    for (const FastPath* path : paths_) {
        for (const Reliance& reliance : path->relies_on()) {
            if (reliance.kind != Reliance::Kind::module_function) continue;
            PyObject* bound_module = lookup(bound_, reliance.name->get());
            if (bound_module == nullptr || !PyModule_Check(bound_module)) continue;
            PyObject* dict = PyModule_GetDict(bound_module);  // borrowed
            watch_dict(dict);
            PyObject* value = lookup(dict, reliance.attribute->get());
            if (value != nullptr && original(*reliance.name, *reliance.attribute) == nullptr) {
                module_functions_.push_back(
                    {reliance.name->get(), reliance.attribute->get(), Py_NewRef(value)});
            }
        }
    }
    for (ClassRecord& record : classes_) {
        if (PyType_Watch(type_watcher_, record.type) < 0) throw_current();
        if (record.made_by_module) record.members = members_of(record).release();
    }
    armed_ = true;
    allowed_.assign(paths_.size(), false);
    ++changes;
}

void Guard::examine() {
    examined_ = changes;
    ++examinations_;
    allowed_.assign(paths_.size(), false);
    if (!armed_) return;
    // A modified class tells its watchers only while it has a version tag:
    // give each one again, so that the next change is seen.
    for (const ClassRecord& record : classes_) {
        PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(record.type));
    }
    if (!exact_str_keys(globals_) || !exact_str_keys(builtins_)) return;
    for (const FastPath* path : paths_) {
        bool all = true;
        for (const Reliance& reliance : path->relies_on()) {
            if (!holds(reliance)) {
                all = false;
                break;
            }
        }
        allowed_[path->index()] = all;
    }
}

bool Guard::global_as_bound(const Name& name) {
    PyObject* now = lookup(globals_, name.get());
    return now != nullptr && now == lookup(bound_, name.get());
}

bool Guard::holds(const Reliance& reliance) {
    switch (reliance.kind) {
        case Reliance::Kind::global:
            return global_as_bound(*reliance.name);
        case Reliance::Kind::builtin: {
            if (lookup(globals_, reliance.name->get()) != nullptr) return false;
            PyObject* now = lookup(builtins_, reliance.name->get());
            return now != nullptr && now == lookup(builtins_bound_, reliance.name->get());
        }
        case Reliance::Kind::class_as_defined:
            return global_as_bound(*reliance.name) &&
                   class_as_recorded(lookup(globals_, reliance.name->get()));
        case Reliance::Kind::module_function: {
            if (!global_as_bound(*reliance.name)) return false;
            PyObject* module = lookup(globals_, reliance.name->get());
            if (!PyModule_Check(module)) return false;
            PyObject* dict = PyModule_GetDict(module);
            if (!exact_str_keys(dict)) return false;
            PyObject* now = lookup(dict, reliance.attribute->get());
            return now != nullptr && now == original(*reliance.name, *reliance.attribute);
        }
    }
    return false;
}

const Guard::ClassRecord* Guard::record_of(PyObject* type) const {
    auto found = record_index_.find(type);
    return found == record_index_.end() ? nullptr : &classes_[found->second];
}

Object Guard::members_of(const ClassRecord& record) const {
    // Every name that the class and its bases but object define, from the
    // namespaces as recorded (and the builtin bases' own).
    Object members = steal(PyDict_New());
    for (PyObject* base : tuple_items(record.mro)) {
        if (base == reinterpret_cast<PyObject*>(&PyBaseObject_Type)) continue;
        const ClassRecord* base_record = record_of(base);
        PyObject* names =
            base_record ? base_record->snapshot : reinterpret_cast<PyTypeObject*>(base)->tp_dict;
        if (names == nullptr) return Object();
        PyObject *key, *value;  // borrowed
        Py_ssize_t position = 0;
        while (PyDict_Next(names, &position, &key, &value))
            check(PyDict_SetItem(members.ptr(), key, Py_None));
    }
    return members;
}

bool Guard::record_as_made(const ClassRecord& record) const {
    auto* type = reinterpret_cast<PyTypeObject*>(record.type);
    if (reinterpret_cast<PyObject*>(Py_TYPE(record.type)) != record.metaclass || type->tp_mro != record.mro)
        return false;
    PyObject* now = type->tp_dict;  // borrowed; owner is the class (a heap type's own dict)
    if (now == nullptr || !exact_str_keys(now)) return false;
    PyObject *key, *value;  // borrowed
    Py_ssize_t position = 0;
    while (PyDict_Next(record.snapshot, &position, &key, &value)) {
        if (lookup(now, key) != value) return false;
    }
    if (PyDict_GET_SIZE(now) != PyDict_GET_SIZE(record.snapshot)) {
        position = 0;
        while (PyDict_Next(now, &position, &key, &value)) {
            if (lookup(record.snapshot, key) == nullptr && !harmless_addition(key)) return false;
        }
    }
    for (const ClassRecord::Defaults& made : record.functions) {
        auto* f = reinterpret_cast<NativeFunction*>(made.function);
        if (!same_defaults(f->func_defaults, made.defaults) ||
            !same_defaults(f->func_kwdefaults, made.kwdefaults))
            return false;
    }
    return true;
}

bool Guard::class_as_recorded(PyObject* cls) {
    const ClassRecord* record = record_of(cls);
    if (record == nullptr || !record->made_by_module) return false;
    for (PyObject* base : tuple_items(record->mro)) {
        auto* type = reinterpret_cast<PyTypeObject*>(base);
        if (!PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) continue;
        const ClassRecord* base_record = record_of(base);
        if (base_record == nullptr || !record_as_made(*base_record)) return false;
    }
    return true;
}

PyObject* Guard::original(const Name& name) const { return bound_ ? lookup(bound_, name.get()) : nullptr; }

PyObject* Guard::original(const Name& module, const Name& attribute) const {
    for (const ModuleFunction& record : module_functions_) {
        if (record.module == module.get() && record.attribute == attribute.get()) return record.value;
    }
    return nullptr;
}

bool Guard::read_fields(Handle object, std::span<const Name* const> names, PyObject** values) const {
    const ClassRecord* record = record_of(reinterpret_cast<PyObject*>(Py_TYPE(object.ptr())));
    if (record == nullptr || !record->made_by_module || record->members == nullptr) return false;
    // A field the class itself defines (a descriptor, say) is not read from the dict.
    const void* list = names.data();
    if (std::find(record->plain_field_lists.begin(), record->plain_field_lists.end(), list) ==
        record->plain_field_lists.end()) {
        for (const Name* name : names) {
            if (!record->plain_key(name->get())) return false;
        }
        record->plain_field_lists.push_back(list);
    }
    PyObject* dict = PyObject_GenericGetDict(object.ptr(), nullptr);  // strong or null
    if (dict == nullptr) {
        PyErr_Clear();
        return false;
    }
    Object held = adopt(dict);
    std::size_t found = 0;
    for (std::size_t i = 0; i < names.size(); ++i) values[i] = nullptr;
    PyObject *key, *value;  // borrowed; owner is the dict
    Py_ssize_t position = 0;
    while (PyDict_Next(dict, &position, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) return false;
        // setattr stores the interned names themselves: identity decides most keys.
        std::size_t field = 0;
        while (field < names.size() && key != names[field]->get()) ++field;
        if (field == names.size() && !PyUnicode_CHECK_INTERNED(key)) field = field_index(key, names);
        if (field < names.size()) {
            if (values[field] == nullptr) ++found;
            values[field] = value;
            continue;
        }
        // Any other key must not hide a member of the class or its bases.
        if (!record->plain_key(key)) return false;
    }
    // The dict is held by the object, which the caller holds: the values
    // stay alive until code runs.
    return found == names.size();
}

std::size_t Guard::field_index(PyObject* key, std::span<const Name* const> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (key == names[i]->get()) return i;
    }
    // Names are interned: an interned key that is none of them differs from all.
    if (PyUnicode_CHECK_INTERNED(key)) return names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (PyUnicode_Compare(key, names[i]->get()) == 0) return i;
    }
    return names.size();
}

bool Guard::ClassRecord::plain_key(PyObject* key) const {
    for (PyObject* known : plain_keys) {
        if (known == key) return true;
    }
    if (lookup(members, key) != nullptr) return false;
    // Kept (and held) so that the next instance's same key costs a compare.
    if (plain_keys.size() < 16 && PyUnicode_CHECK_INTERNED(key)) plain_keys.push_back(Py_NewRef(key));
    return true;
}

PyObject* Guard::global(PyObject* function_globals, PyObject* function_builtins, const Name& name) {
    if (!armed_ || function_globals != globals_ || function_builtins != builtins_) return nullptr;
    if (cached_at_ != changes) {
        // A watched dict changed (or a class: the cache does not tell them
        // apart). A lookup in a dict with a key other than an exact str can
        // run code: then the module's own lookups alone do it.
        std::fill(cached_globals_.begin(), cached_globals_.end(), nullptr);
        cached_at_ = changes;
        cache_usable_ = exact_str_keys(globals_) && exact_str_keys(builtins_);
    }
    if (!cache_usable_) return nullptr;
    std::uint32_t slot = name.slot();
    if (slot < cached_globals_.size() && cached_globals_[slot] != nullptr) return cached_globals_[slot];
    PyObject* value = lookup(globals_, name.get());  // borrowed; runs no code
    if (value == nullptr) value = lookup(builtins_, name.get());
    if (value == nullptr) return nullptr;
    if (slot >= cached_globals_.size()) cached_globals_.resize(slot + 16, nullptr);
    cached_globals_[slot] = value;
    return value;
}

std::vector<const Reliance*> Guard::unmet(const FastPath& path) {
    std::vector<const Reliance*> result;
    if (!armed_ || !exact_str_keys(globals_) || !exact_str_keys(builtins_)) {
        for (const Reliance& reliance : path.relies_on()) result.push_back(&reliance);
        return result;
    }
    for (const Reliance& reliance : path.relies_on()) {
        if (!holds(reliance)) result.push_back(&reliance);
    }
    return result;
}

Guard::Counts Guard::counts(const FastPath& path) const {
    std::size_t k = path.index();
    return {k < taken_.size() ? taken_[k] : 0, k < refused_.size() ? refused_[k] : 0};
}

void Guard::reset_counts() {
    taken_.assign(paths_.size(), 0);
    refused_.assign(paths_.size(), 0);
}

int Guard::traverse(visitproc visit, void* arg) const {
    for (const ClassRecord& record : classes_) {
        Py_VISIT(record.type);
        Py_VISIT(record.snapshot);
        Py_VISIT(record.mro);
        Py_VISIT(record.metaclass);
        Py_VISIT(record.members);
        for (const ClassRecord::Defaults& made : record.functions) {
            Py_VISIT(made.defaults);
            Py_VISIT(made.kwdefaults);
        }
    }
    Py_VISIT(globals_);
    Py_VISIT(bound_);
    Py_VISIT(builtins_);
    Py_VISIT(builtins_bound_);
    for (const ModuleFunction& record : module_functions_) Py_VISIT(record.value);
    for (PyObject* dict : watched_dicts_) Py_VISIT(dict);
    return 0;
}

void Guard::clear() {
    armed_ = false;
    cached_globals_.clear();
    allowed_.assign(paths_.size(), false);
    for (PyObject* dict : watched_dicts_) {
        if (dict_watcher_ >= 0) PyDict_Unwatch(dict_watcher_, dict);
        Py_DECREF(dict);
    }
    watched_dicts_.clear();
    std::vector<ClassRecord> classes = std::move(classes_);
    classes_.clear();
    record_index_.clear();
    for (ClassRecord& record : classes) {
        if (type_watcher_ >= 0) PyType_Unwatch(type_watcher_, record.type);
        for (ClassRecord::Defaults& made : record.functions) {
            Py_XDECREF(made.defaults);
            Py_XDECREF(made.kwdefaults);
        }
        Py_DECREF(record.snapshot);
        Py_XDECREF(record.members);
        for (PyObject* key : record.plain_keys) Py_DECREF(key);
        Py_XDECREF(record.mro);
        Py_DECREF(record.metaclass);
        Py_DECREF(record.type);
    }
    Py_CLEAR(globals_);
    Py_CLEAR(bound_);
    Py_CLEAR(builtins_);
    Py_CLEAR(builtins_bound_);
    for (ModuleFunction& record : module_functions_) Py_DECREF(record.value);
    module_functions_.clear();
    if (PyErr_Occurred()) PyErr_Clear();
}

}  // namespace quarnel::runtime
