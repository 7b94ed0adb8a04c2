// The one place that decides whether a fast path may run.
//
// A fast path computes what its object path computes without calling the
// Python-level members, functions and module attributes that the object path
// would call. That is exact only while those are what the module made them.
// Each fast path says what it relies on in a FastPath definition (a table
// beside its code, naming the same Names that its object path looks up);
// the module's Guard examines all of that once, watches it, and examines it
// again only after something watched changed:
//   - dict watchers on the module globals, on the builtins and on the
//     namespaces of the modules whose functions a fast path relies on;
//   - type watchers on every class the class builder made, and on the other
//     heap types in their MROs;
//   - the native functions' own setters (__defaults__, __kwdefaults__, ...).
// A change undone (a monkeypatch's undo, say) restores the fast path at the
// next examination. Examining runs no Python code: dicts are read with
// PyDict_Next and exact str keys only, and a namespace holding any other key
// counts as changed.
//
// What can differ from one call to the next (the types of the arguments,
// what an instance's __dict__ holds) each fast path checks at its call:
// exact types, and read_fields for the instance dict.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "names.hpp"

namespace quarnel::runtime {

// One thing a fast path relies on.
struct Reliance {
    enum class Kind : std::uint8_t {
        global,            // the module global `name` is what the module body bound
        builtin,           // `name` is no module global and the builtin is the interpreter's
        class_as_defined,  // global(name), a class holding exactly what the class builder put in it
        module_function,   // global(name), a module whose `attribute` is what it was at import
    };
    Kind kind;
    const Name* name;
    const Name* attribute = nullptr;
};

namespace relies_on {
constexpr Reliance global(const Name& name) { return {Reliance::Kind::global, &name}; }
constexpr Reliance builtin(const Name& name) { return {Reliance::Kind::builtin, &name}; }
// The class and every heap type of its MRO: each holds the namespace that was
// recorded when it was made (the same keys, the same objects), its native
// functions keep their defaults, and its metaclass and MRO are unchanged.
constexpr Reliance class_as_defined(const Name& name) { return {Reliance::Kind::class_as_defined, &name}; }
constexpr Reliance module_function(const Name& module, const Name& attribute) {
    return {Reliance::Kind::module_function, &module, &attribute};
}
}  // namespace relies_on

// A fast path's definition: its name, the callables that take it (their
// qualified names, for the tests that drive every fast path) and what it
// relies on. Definitions register themselves when the library loads, so a
// module's guard knows every fast path of its library.
class FastPath {
  public:
    FastPath(const char* name, std::initializer_list<const char*> callables,
             std::initializer_list<Reliance> relies_on);
    FastPath(const FastPath&) = delete;
    FastPath& operator=(const FastPath&) = delete;

    const char* name() const { return name_; }
    std::span<const char* const> callables() const { return callables_; }
    std::span<const Reliance> relies_on() const { return relies_on_; }
    std::size_t index() const { return index_; }

    // Every fast path of this library, in the order they registered.
    static std::span<const FastPath* const> all();

  private:
    const char* name_;
    std::vector<const char*> callables_;
    std::vector<Reliance> relies_on_;
    std::size_t index_;
};

// What a module's classes and namespaces were when the module made them, and
// which fast paths may run now. One per module state.
class Guard {
  public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // The class builder records each class it made, once it is complete.
    void record_class(Handle cls);
    // After the module body ran: takes the bindings it made and starts
    // watching. Fast paths may run from then on.
    void arm(Handle module);

    // Whether `path` may run now (counted, for the tests).
    bool may_run(const FastPath& path) {
        if (examined_ != changes) examine();
        std::size_t k = path.index();  // below paths_.size(): the path registered with this library
        bool allowed = allowed_[k] && !object_paths_only_;
        ++(allowed ? taken_ : refused_)[k];
        return allowed;
    }

    // The object the module body bound to the global `name` (borrowed; the
    // guard's record holds it). Only for a name that a fast path allowed to
    // run relies on.
    PyObject* original(const Name& name) const;
    // The same for module.<attribute> of a module_function reliance.
    PyObject* original(const Name& module, const Name& attribute) const;

    // A new instance of `cls`, a class the module made and a running fast
    // path relies on as defined, with the fields `names` set to `values` in
    // order: what calling the class gives when its __init__ (which the fast
    // path knows) stores exactly these, made without the class call. Null
    // when calling the class is more than object.__new__ and __init__.
    Object new_instance(PyObject* cls, std::span<const Name* const> names,
                        std::span<PyObject* const> values) const;

    // Reads the fields `names` of `object`, whose exact class is one the
    // module made and a running fast path relies on, from its instance
    // dict, as attribute access would find them: true when every key of the
    // dict is an exact str, every field is there, and no other key names a
    // member of the class that the instance would hide (the object path
    // would call the instance's own). `values` receives borrowed references,
    // valid until code runs. Runs no Python code. `names` is a list of
    // static storage (a namespace-scope array): its address is remembered.
    bool read_fields(Handle object, std::span<const Name* const> names, PyObject** values) const;

    // The value of the module global (or builtin) `name` as the module's code
    // looks it up, for a function whose globals and builtins are this
    // module's: from a cache while neither dict changed since it was read
    // (the watchers say so), else read and cached. Borrowed, valid until code
    // runs; null when the name is bound nowhere (the caller raises).
    PyObject* global(PyObject* function_globals, PyObject* function_builtins, const Name& name);

    // Any watched namespace, class or function changed: examine again before
    // the next fast path runs. Bumped by the watchers and by the native
    // functions' setters.
    static inline std::uint64_t changes = 1;

    // For the tests (tests/support/guard_probe.cpp, a library of its own,
    // which reads these and calls nothing that examines).
    std::span<const FastPath* const> fast_paths() const { return paths_; }
    struct Counts {
        std::uint64_t taken, refused;
    };
    Counts counts(const FastPath& path) const;
    std::uint64_t examinations() const { return examinations_; }
    // The reliances of `path` that do not hold now (why it is refused).
    std::vector<const Reliance*> unmet(const FastPath& path);
    void reset_counts();
    void set_object_paths_only(bool only) { object_paths_only_ = only; }

    int traverse(visitproc visit, void* arg) const;
    void clear();

  private:
    struct ClassRecord {
        PyObject* type;       // strong
        PyObject* snapshot;   // strong: a copy of the namespace the builder made
        PyObject* mro;        // strong: the MRO tuple when recorded
        PyObject* metaclass;  // strong
        // The native functions of the namespace with their defaults then.
        struct Defaults {
            PyObject* function;    // borrowed; the snapshot holds it
            PyObject* defaults;    // strong or null
            PyObject* kwdefaults;  // strong or null
        };
        std::vector<Defaults> functions;
        bool made_by_module;  // false: another heap type of a recorded MRO
        // Every name the class's MRO defines (but object's), once armed.
        PyObject* members = nullptr;  // strong: a dict used as a set
        // Instance keys already found to name no member (strong; a few).
        mutable std::vector<PyObject*> plain_keys;
        // The field lists (by their first element's address) whose names were
        // all found to name no member: the members never change once armed.
        mutable std::vector<const void*> plain_field_lists;

        // Whether an instance dict key `key` (an exact str) hides no member.
        bool plain_key(PyObject* key) const;
    };

    void examine();
    bool holds(const Reliance& reliance);
    bool global_as_bound(const Name& name);
    bool class_as_recorded(PyObject* cls);
    bool record_as_made(const ClassRecord& record) const;
    const ClassRecord* record_of(PyObject* type) const;
    Object members_of(const ClassRecord& record) const;
    static std::size_t field_index(PyObject* key, std::span<const Name* const> names);
    void record_type(PyObject* type, bool made_by_module);
    void watch_dict(PyObject* dict);

    std::span<const FastPath* const> paths_;  // this library's registry
    std::vector<ClassRecord> classes_;
    std::unordered_map<PyObject*, std::size_t> record_index_;  // type -> its record in classes_
    PyObject* globals_ = nullptr;                              // strong: the module dict
    PyObject* bound_ = nullptr;                                // strong: a copy of it when the body had run
    PyObject* builtins_ = nullptr;                             // strong: the builtins dict of the module
    PyObject* builtins_bound_ = nullptr;                       // strong: a copy of it then
    // module.<attribute> of each module_function reliance when the body had run.
    struct ModuleFunction {
        PyObject* module;     // borrowed: an interned name
        PyObject* attribute;  // borrowed: an interned name
        PyObject* value;      // strong
    };
    std::vector<ModuleFunction> module_functions_;
    std::vector<PyObject*> watched_dicts_;  // strong
    int dict_watcher_ = -1;
    int type_watcher_ = -1;
    bool armed_ = false;
    bool object_paths_only_ = false;
    std::uint64_t examined_ = 0;
    std::uint64_t examinations_ = 0;
    std::vector<bool> allowed_;
    std::vector<PyObject*> cached_globals_;  // borrowed: by Name slot; the dicts hold them
    std::uint64_t cached_at_ = 0;
    bool cache_usable_ = false;
    std::vector<std::uint64_t> taken_, refused_;
};

}  // namespace quarnel::runtime
