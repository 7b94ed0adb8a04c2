// How a long numeric loop answers Ctrl-C without knowing about Python: it
// counts its steps, and at a bounded interval asks its caller whether to stop.
// The Python glue passes one whose question runs the interpreter's signal
// handlers (geometry.hpp: interrupt_on_signals); a handler that raised
// (KeyboardInterrupt) makes every later step answer yes, the loop leaves
// with nothing half-built, and the glue raises the interpreter's exception.
#pragma once

namespace quarnel::geometry::numeric {

class Interrupt {
  public:
    using Poll = bool (*)();
    // Never stops (the numeric tests, short loops).
    constexpr Interrupt() = default;
    constexpr explicit Interrupt(Poll poll, unsigned interval = 4096) : poll_(poll), interval_(interval) {}

    // Counts one step; true when the loop must stop.
    bool step() {
        if (stopped_) return true;
        if (poll_ == nullptr || ++count_ < interval_) return false;
        count_ = 0;
        stopped_ = poll_();
        return stopped_;
    }
    bool stopped() const { return stopped_; }

  private:
    Poll poll_ = nullptr;
    unsigned interval_ = 4096;
    unsigned count_ = 0;
    bool stopped_ = false;
};

}  // namespace quarnel::geometry::numeric
