// Shared by the sources of Polyline: the names it uses, the small Python
// steps its members are made of, what its fast paths share, and the table
// entries of the path algorithms, which live in their own file.
#pragma once

#include <optional>
#include <vector>

#include "geometry/geometry.hpp"
#include "geometry/lines/lines.hpp"
#include "geometry/lines/numeric/line.hpp"
#include "geometry/profiles/numeric/polyline.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry::polyline {

// The names of Line and of the line functions come from lines.hpp, the same
// constants with which the line code looks them up.
namespace names {
using namespace geometry::names;
inline const Name Polyline{"Polyline"};
inline const Name points{"points"}, lines{"lines"}, orig_points{"_orig_points"};
inline const Name squared_magnitude{"squared_magnitude"};
inline const Name split{"split"}, find_overlaps{"find_overlaps"};
inline const Name point_is_on_polyline{"point_is_on_polyline"}, get_polyline_between{"get_polyline_between"};
inline const Name get_reversed_polyline{"get_reversed_polyline"}, is_equal_to{"is_equal_to"};
inline const Name concatenate{"_concatenate"}, combine_with{"combine_with"};
inline const Name intersections_with_x_location{"intersections_with_x_location"};
inline const Name intersections_with_polyline{"intersections_with_polyline"};
inline const Name is_monotonic_ascending_x{"is_monotonic_ascending_x"};
inline const Name x_min{"x_min"}, x_max{"x_max"};
inline const Name find_lowest_or_highest_profile{"_find_lowest_or_highest_profile"};
inline const Name strict{"strict"}, inclusive{"inclusive"};
inline const Name calculate_intersection_bounded_lines{"calculate_intersection_bounded_lines"};
inline const Name point_is_on_bounded_line{"point_is_on_bounded_line"};
}  // namespace names

// `polyline.points` read as an attribute, so a subclass's own property counts.
Object points_of(Handle polyline);

// A list of the sequence's items (the list itself when it is one).
Object as_list(Handle sequence);

inline Py_ssize_t length(Handle list) { return PyList_GET_SIZE(list.ptr()); }

// a == b, as `if a == b:` takes it.
bool equal(Handle a, Handle b);

// `list and value == list[-1]`: the last item is held while it is compared.
bool last_equals(Handle list, Handle value);

// Polyline(points): the module's plain class, looked up now.
Object new_polyline(const Frame& f, Handle points);

// Line(a, b) through the module's Line; empty when the constructor refuses
// the pair with ValueError (a subclass of it included), as the callers'
// `except ValueError` does.
std::optional<Object> line_or_nothing(const Frame& f, Handle a, Handle b);

// ------------------------------------------------------------ fast paths

// Consecutive pairs read by index in place of a call of _current_next,
// which yields exactly these pairs while it and what it looks up are the
// module's own.
extern const rt::FastPath pairs_fast_path;

// Thrown by a fast path whose call must start again on the object path;
// caught where the member chooses between the two, never across a call
// into Python.
struct Restart {};

// One call of a polyline fast path, once the guard allowed it: the
// tolerances as this call reads them (exact non-negative numbers below 1, so
// that the pruning margins mean something), the originals the module bound,
// and the step of its loops. The module's own functions that a fast path
// still calls run no code of the caller's; but anything the guard watches
// (a module global such as a tolerance, a class) that changes meanwhile,
// through a signal handler, say, bumps rt::Guard::changes, and the call
// then starts again on the object path, which reads the new value.
class FastCall {
  public:
    // `with_tolerances` false: a fast path that compares nothing.
    FastCall(const Frame& f, const rt::FastPath& path, bool with_tolerances = true);

    bool usable() const { return usable_; }
    const numeric::Tolerances& tolerances() const { return tolerances_; }
    // The class or function the module body bound to `name` (borrowed).
    PyObject* original(const Name& name) const { return guard_.original(name); }
    PyTypeObject* original_type(const Name& name) const {
        return reinterpret_cast<PyTypeObject*>(guard_.original(name));
    }
    const rt::Guard& guard() const { return guard_; }

    // After code ran: Restart when anything watched changed since the call began.
    void check() const {
        if (rt::Guard::changes != changes_) throw Restart{};
    }
    // One step of a loop of the fast path: answers signals at a bounded
    // interval, then checks.
    void step() {
        signals_.step();
        check();
    }
    // For a numeric loop: polls the signal handlers at a bounded interval;
    // after it, finished() raises what a handler raised, then checks.
    numeric::Interrupt& interrupt() { return interrupt_; }
    void finished() const {
        if (interrupt_.stopped()) rt::throw_current();
        check();
    }

  private:
    rt::Guard& guard_;
    bool usable_ = false;
    std::uint64_t changes_ = 0;
    numeric::Tolerances tolerances_{};
    rt::SignalCheck signals_;
    numeric::Interrupt interrupt_;
};

// The world coordinates of a polyline's points and the points themselves,
// as the fast paths hold them while they call out: either the items of a
// list of exact Points of the module holding plain coordinates in their
// instance dicts (read without running code), kept in a tuple, which no
// code can change; or coordinates computed as `points` computes them, whose
// Points are made (as `points` makes them) only where a step needs one, and
// kept in a vector that no Python code reaches.
struct Snapshot {
    Object items;  // a tuple, or null
    std::vector<numeric::Coordinates> coordinates;
    std::vector<Object> made;
    PyObject* point_class;  // borrowed: the guard's record holds it

    // points[i]; may make it (and so run the Point constructor)
    Handle item(std::size_t i);
    std::size_t size() const { return coordinates.size(); }
};
// Of a list of points.
std::optional<Snapshot> snapshot(FastCall& fast, Handle points);
// Of the points of an exact Polyline: computed where the matrix only
// translates and every stored item is plain, else read from `points`.
std::optional<Snapshot> snapshot_of(FastCall& fast, Handle polyline);

// What `points` gives for an exact Polyline whose matrix only translates and
// whose stored items hold plain finite coordinates, as doubles; runs no code
// but the fast call's steps.
std::optional<std::vector<numeric::Point3>> translated_points(FastCall& fast, Handle self);

// The coordinates that Point(*point) would hold, for an exact Point of the
// module or an exact tuple of two or three plain numbers; runs no code.
std::optional<numeric::Coordinates> point_argument(const FastCall& fast, Handle point);

// The value of an exact float, a numpy float64 or a small exact int.
std::optional<double> plain_value(Handle value);

// for i, (a, b) in enumerate(_current_next(points)): body(i, a, b)
//
// Each pair is held for its step. While _current_next is the module's own,
// an exact list is walked as its tee and zip walk it: the first item read
// before the loop, then item k read when step k begins, against the list's
// length at that moment.
template <class Body>
void for_each_pair(const Frame& f, Handle points, Body&& body) {
    if (PyList_CheckExact(points.ptr()) && f.guard().may_run(pairs_fast_path)) {
        if (length(points) == 0) return;
        rt::SignalCheck signals;
        Object previous = rt::borrow(PyList_GET_ITEM(points.ptr(), 0));
        for (Py_ssize_t k = 1; k < length(points); ++k) {
            signals.step();
            Object current = rt::borrow(PyList_GET_ITEM(points.ptr(), k));
            body(k - 1, Handle(previous), Handle(current));
            previous = std::move(current);
        }
        return;
    }
    Py_ssize_t i = 0;
    rt::for_each(rt::call(f.global(names::current_next), points), [&](Handle pair) {
        auto [a, b] = rt::unpack<2>(pair);
        body(i++, Handle(a), Handle(b));
    });
}

// Table entries of the path algorithms, in their source order.
rt::Member intersections_with_polyline_member();
rt::Member intersections_with_x_location_member();
rt::Member point_is_on_polyline_member();
rt::Member get_polyline_between_member();
rt::Member find_overlaps_member();
rt::Member combine_with_member();
rt::Member concatenate_member();
rt::Member split_member();
rt::Member get_lowest_or_highest_profile_x_member();
rt::Member find_lowest_or_highest_profile_member();

}  // namespace quarnel::geometry::polyline
