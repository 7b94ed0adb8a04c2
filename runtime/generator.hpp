// The native generator type: what calling a native generator function returns.
#pragma once

#include <memory>
#include <new>

#include "function.hpp"

namespace quarnel::runtime {

// What one step of a generator body gives: a value to yield, or the end of
// the body with its return value (what StopIteration carries).
struct Step {
    Object value;
    bool finished = false;

    static Step yield(Object value) { return {std::move(value), false}; }
    static Step finish(Object result = none()) { return {std::move(result), true}; }
};

// The resumable body of a generator, as a `def` with `yield` would be.
// `resume` runs only when the generator is advanced, never when it is made.
// A body that raises ends the generator (a StopIteration it raises becomes
// RuntimeError, as for any generator). The generator detaches and frees the
// body once it has finished, so nothing a body holds is reachable after.
class GeneratorBody {
  public:
    virtual ~GeneratorBody() = default;
    // Bodies are small and short-lived, like the generator objects that own
    // them: they come from the interpreter's small-object allocator (always
    // with the GIL held: they are made and released by Python calls).
    static void* operator new(std::size_t size) {
        void* memory = PyObject_Malloc(size);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    static void operator delete(void* memory) noexcept { PyObject_Free(memory); }

    // The next step; `sent` is the value of the `yield` expression the body
    // was suspended at (None for next(), and on the first step).
    virtual Step resume(Handle sent) = 0;
    // `exception` thrown in at the suspension point (gen.throw): handle it
    // and give the next step, or let it (or another) propagate by throwing.
    // By default it propagates.
    virtual Step thrown(Handle exception);
    // gen.close(), or finalization, while suspended: the body's `finally`.
    // An exception raised here is what close() raises.
    virtual void closing() {}
    virtual int traverse(visitproc visit, void* arg) = 0;
};

// A generator body that, on its first step, calls `snapshot` for a tuple
// and then yields the tuple's items one by one.
class SnapshotGenerator final : public GeneratorBody {
  public:
    using Snapshot = Object (*)(Handle subject);
    SnapshotGenerator(Handle subject, Snapshot snapshot) : subject_(borrow(subject)), snapshot_(snapshot) {}

    Step resume(Handle sent) override;
    int traverse(visitproc visit, void* arg) override;

  private:
    Object subject_;  // released once the snapshot is taken
    Snapshot snapshot_;
    Object items_;  // the tuple taken at the first step
    Py_ssize_t next_ = 0;
};

PyObject* create_generator_type(PyObject* module);

Object new_generator(const RuntimeState& state, std::unique_ptr<GeneratorBody> body, Handle name,
                     Handle qualname, Handle code, Handle globals);

}  // namespace quarnel::runtime
