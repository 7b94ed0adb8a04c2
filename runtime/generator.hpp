// The native generator type: what calling a native generator function returns.
#pragma once

#include "function.hpp"

#include <memory>
#include <new>

namespace quarnel::runtime {

// The resumable body of a generator. `resume` returns the next value, or a
// null object when the generator is exhausted; it runs only when the
// generator is advanced, never when it is made.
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
    virtual py::object resume() = 0;
    virtual int traverse(visitproc visit, void* arg) = 0;
};

// A generator body that, on its first step, calls `snapshot` for a tuple
// and then yields the tuple's items one by one.
class SnapshotGenerator final : public GeneratorBody {
  public:
    using Snapshot = py::object (*)(py::handle subject);
    SnapshotGenerator(py::handle subject, Snapshot snapshot)
        : subject_(py::reinterpret_borrow<py::object>(subject)), snapshot_(snapshot) {}

    py::object resume() override;
    int traverse(visitproc visit, void* arg) override;

  private:
    py::object subject_;  // released once the snapshot is taken
    Snapshot snapshot_;
    py::object items_;    // the tuple taken at the first step
    Py_ssize_t next_ = 0;
};

PyObject* create_generator_type(PyObject* module);

py::object new_generator(const RuntimeState& state, std::unique_ptr<GeneratorBody> body, py::handle name,
                         py::handle qualname, py::handle code);

}  // namespace quarnel::runtime
