// The path algorithms of Polyline: intersections with polylines and vertical
// lines, points on the polyline, splitting, cutting out, shared stretches and
// joining. They work on the transformed points and leave the geometry of
// single segments to the module's line functions, looked up at every call.
//
// Every walk holds what it walks: a list is walked as Python's own loop
// walks it (each item held for its step, the length read again), and the
// fast paths walk tuples, which no code can change.
//
// Fast paths: while the guard allows one (the classes, the line functions
// and the pairing function are the module's own), the polylines are exact
// Polylines and their points exact Points of plain numbers, the world
// coordinates are read once into doubles and the segment pairs that cannot
// give a result are dropped by the tests of numeric/polyline.hpp. The pairs
// that remain are handed to the very same line functions in the very same
// order, so the results, and their order, are those of the object path.
#include <cmath>

#include "geometry/profiles/polyline.hpp"

namespace quarnel::geometry::polyline {

namespace {

const Name getitem_name{"__getitem__"}, sort_name{"sort"}, key_name{"key"};

// --------------------------------------------------------------- sorting

// items.sort(key=key): as list.sort does it, the items are taken out of the
// list first (it is empty while the keys are computed and compared), the
// keys are computed in order and compared by `<` alone, stably (the sort of
// the positions by their keys does the comparing), and a list that code
// filled meanwhile gets the sorted items back and fails with ValueError.
template <class Key>
void sort_by_key(Handle items, Key&& key) {
    Object held = rt::steal(PyList_AsTuple(items.ptr()));
    rt::check(PyList_SetSlice(items.ptr(), 0, PY_SSIZE_T_MAX, nullptr));
    Object sorted;
    try {
        List keys, order;
        rt::SignalCheck signals;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(held.ptr()); ++i) {
            signals.step();
            keys.append(key(Handle(PyTuple_GET_ITEM(held.ptr(), i))));
            order.append(rt::steal(PyLong_FromSsize_t(i)));
        }
        Object fixed_keys = rt::steal(PyList_AsTuple(keys.ptr()));
        rt::call_with_keywords(rt::getattr(order, sort_name), {},
                               {{&key_name, rt::getattr(fixed_keys, getitem_name)}});
        Object positions = rt::steal(PyList_AsTuple(order.ptr()));
        List result;
        for (PyObject* position : rt::tuple_items(positions))
            result.append(PyTuple_GET_ITEM(held.ptr(), PyLong_AsSsize_t(position)));
        sorted = std::move(result);
    } catch (...) {
        // an exception leaves the items as they were
        rt::Object raised = rt::take_raised_exception();
        rt::check(PyList_SetSlice(items.ptr(), 0, PY_SSIZE_T_MAX, held.ptr()));
        rt::reraise(std::move(raised));
    }
    bool modified = length(items) != 0;
    rt::check(PyList_SetSlice(items.ptr(), 0, PY_SSIZE_T_MAX, sorted.ptr()));
    if (modified) rt::raise(PyExc_ValueError, "list modified during sort");
}

// start.vector_to(point).squared_magnitude
Object squared_distance(Handle start, Handle point) {
    return rt::getattr(rt::call_method(start, names::vector_to, point), names::squared_magnitude);
}

// list.extend(other) for a list `other`
void extend(Handle list, Handle other) {
    Py_ssize_t n = length(list);
    rt::check(PyList_SetSlice(list.ptr(), n, n, other.ptr()));
}

// The segments of a point snapshot that Line accepts, their Line objects
// made only when a pair needs them.
class Segments {
  public:
    Segments(const Frame& f, Snapshot& snapshot, FastCall& fast)
        : frame_(f),
          snapshot_(snapshot),
          starts_(numeric::segment_starts(snapshot.coordinates, fast.tolerances(), fast.interrupt())),
          lines_(starts_.size()) {
        fast.finished();
    }

    std::size_t size() const { return starts_.size(); }
    std::size_t start(std::size_t k) const { return starts_[k]; }
    Handle start_point(std::size_t k) { return snapshot_.item(starts_[k]); }
    const numeric::Coordinates& a(std::size_t k) const { return snapshot_.coordinates[starts_[k]]; }
    const numeric::Coordinates& b(std::size_t k) const { return snapshot_.coordinates[starts_[k] + 1]; }
    numeric::Box box(std::size_t k) const { return numeric::segment_box(a(k), b(k)); }

    // Line(points[i], points[i + 1]), held here for the rest of the call.
    Handle line(std::size_t k) {
        if (!lines_[k]) {
            auto made = line_or_nothing(frame_, snapshot_.item(starts_[k]), snapshot_.item(starts_[k] + 1));
            // the snapshot's equality test is Line's own: it accepts the pair
            if (!made) rt::raise(PyExc_SystemError, "a segment refused by Line");
            lines_[k] = std::move(*made);
        }
        return lines_[k];
    }

  private:
    const Frame& frame_;
    Snapshot& snapshot_;
    std::vector<std::size_t> starts_;
    std::vector<Object> lines_;
};

// ---------------------------------------------------- intersections_with_polyline

// What the crossing search reaches: both polylines' lines (their points,
// the pairing function, Line), the crossing function, which decides a pair
// whose boxes are apart by its first test, and the Points' equality and
// distances.
const rt::FastPath crossings_fast_path{
    "polyline crossings",
    {"Polyline.intersections_with_polyline", "Polyline.get_lowest_or_highest_profile_x"},
    {rt::relies_on::class_as_defined(names::Polyline), rt::relies_on::class_as_defined(names::Point),
     rt::relies_on::class_as_defined(names::Line), rt::relies_on::class_as_defined(names::Vector),
     rt::relies_on::global(names::calculate_intersection_bounded_lines),
     rt::relies_on::global(names::current_next), rt::relies_on::global(names::tee),
     rt::relies_on::builtin(names::next), rt::relies_on::builtin(names::zip),
     rt::relies_on::module_function(names::math, names::isclose)}};

// One crossing found for the segment S: kept unless it repeats the last
// crossing kept so far or the last one found for S.
void collect_crossing(Handle p, List& result, List& candidates) {
    if (p.is_none()) return;
    if (last_equals(result, p)) return;
    if (last_equals(candidates, p)) return;
    candidates.append(p);
}

// S's crossings, in order of their distance from S's start, join the result.
void finish_segment(Handle segment, List& candidates, List& result) {
    if (length(candidates) == 0) return;
    // one crossing is in order already
    if (length(candidates) > 1) {
        Object start = rt::getattr(segment, names::start_point);
        sort_by_key(candidates, [&](Handle point) { return squared_distance(start, point); });
    }
    extend(result, candidates);
}

Object bounded_crossing(const Frame& f, Handle s, Handle t) {
    Object function = f.global(names::calculate_intersection_bounded_lines);
    Object yes = rt::boolean(true);
    return rt::call_with_keywords(function, {s, t}, {{&names::inclusive, yes}});
}

Object intersections_general(const Frame& f, Handle self, Handle other) {
    List result;
    rt::for_each(rt::getattr(self, names::lines), [&](Handle segment) {
        List candidates;
        rt::for_each(rt::getattr(other, names::lines), [&](Handle other_segment) {
            collect_crossing(bounded_crossing(f, segment, other_segment), result, candidates);
        });
        finish_segment(segment, candidates, result);
    });
    return result;
}

std::optional<Object> intersections_fast(const Frame& f, Handle self, Handle other) {
    FastCall fast(f, crossings_fast_path);
    PyTypeObject* polyline_type = fast.original_type(names::Polyline);
    if (!fast.usable() || Py_TYPE(self.ptr()) != polyline_type || Py_TYPE(other.ptr()) != polyline_type)
        return std::nullopt;
    auto own = snapshot_of(fast, self);
    if (!own) return std::nullopt;
    Segments mine(f, *own, fast);
    // without segments of its own, the object path never reads the other's
    if (mine.size() == 0) return List();
    auto other_points = snapshot_of(fast, other);
    if (!other_points) return std::nullopt;
    Segments theirs(f, *other_points, fast);
    std::vector<numeric::Box> boxes;
    for (std::size_t k = 0; k < theirs.size(); ++k) boxes.push_back(theirs.box(k));
    numeric::BoxIndex index(std::move(boxes), fast.interrupt());
    fast.finished();
    List result;
    std::vector<std::size_t> near;
    for (std::size_t k = 0; k < mine.size(); ++k) {
        fast.step();
        index.meeting(mine.box(k), near, fast.interrupt());
        fast.finished();
        if (near.empty()) continue;
        List candidates;
        Handle segment = mine.line(k);
        fast.check();
        for (std::size_t j : near) {
            fast.step();
            Handle other_segment = theirs.line(j);
            fast.check();
            Object crossing = bounded_crossing(f, segment, other_segment);
            fast.check();
            collect_crossing(crossing, result, candidates);
            fast.check();
        }
        finish_segment(segment, candidates, result);
        fast.check();
    }
    return result;
}

constexpr rt::Signature intersections_with_polyline_signature{self_parameter(),
                                                              positional("other_polyline", "'Polyline'")};
Object polyline_intersections_with_polyline(const Arguments<intersections_with_polyline_signature>& f) {
    Handle self = f.self(), other = f["other_polyline"];
    try {
        if (auto result = intersections_fast(f, self, other)) return std::move(*result);
    } catch (const Restart&) {
    }
    return intersections_general(f, self, other);
}

// ---------------------------------------------------- intersections_with_x_location

// What the walk along the vertical line at x reaches: the polyline's points
// and pairs, Line, the crossing function and what it calls by name before it
// can answer (the extended-line intersection, the line tests, the bound test,
// the line parameters), and math.isclose.
const rt::FastPath x_locations_fast_path{
    "polyline x locations",
    {"Polyline.intersections_with_x_location", "Polyline._find_lowest_or_highest_profile",
     "Polyline.get_lowest_or_highest_profile_x"},
    {rt::relies_on::class_as_defined(names::Polyline), rt::relies_on::class_as_defined(names::Point),
     rt::relies_on::class_as_defined(names::Line), rt::relies_on::class_as_defined(names::Vector),
     rt::relies_on::global(names::calculate_intersection_bounded_line_extended_line),
     rt::relies_on::global(names::calculate_intersection_extended_lines),
     rt::relies_on::global(names::calculate_intersection_extended_line_with_x),
     rt::relies_on::global(names::get_line_function_parameters),
     rt::relies_on::global(names::line_is_horizontal), rt::relies_on::global(names::line_is_vertical),
     rt::relies_on::global(names::between_bounds), rt::relies_on::global(names::np),
     rt::relies_on::global(names::current_next), rt::relies_on::global(names::tee),
     rt::relies_on::builtin(names::next), rt::relies_on::builtin(names::zip),
     rt::relies_on::module_function(names::math, names::isclose)}};

// One pair (a, b) of consecutive points and its candidate crossing.
void collect_x_location(const Frame& f, Handle a, Handle b, Handle candidate, Handle x, List& result) {
    if (!candidate.is_none()) {
        if (!last_equals(result, candidate)) result.append(candidate);
        return;
    }
    if (isclose_absolute(f, rt::getattr(a, names::x), x) &&
        isclose_absolute(f, rt::getattr(b, names::x), x)) {
        if (!last_equals(result, a)) result.append(a);
        Object last = rt::get_item(result, -1);  // `b == result[-1]`
        if (!equal(b, last)) result.append(b);
    }
}

Object x_candidate(const Frame& f, Handle a, Handle b, Handle probe) {
    auto segment = line_or_nothing(f, a, b);
    if (!segment) return rt::none();
    return rt::call(f.global(names::calculate_intersection_bounded_line_extended_line), *segment, probe);
}

// Line(Point(x, 0), Point(x, 1))
Object vertical_probe(const Frame& f, Handle x) {
    Object zero = rt::steal(PyLong_FromLong(0)), one = rt::steal(PyLong_FromLong(1));
    Object bottom = rt::call(f.global(names::Point), x, zero);
    Object top = rt::call(f.global(names::Point), x, one);
    return rt::call(f.global(names::Line), bottom, top);
}

// The walk along the vertical line at x over a snapshot, skipping the pairs
// far from x; `stop` tells after each pair walked whether to leave.
template <class Stop>
void walk_x(const Frame& f, FastCall& fast, Snapshot& points, double x_value, Handle x, Handle probe,
            List& result, Stop&& stop) {
    const std::vector<numeric::Coordinates>& c = points.coordinates;
    for (std::size_t i = numeric::next_reaching_x(c, 0, x_value, fast.tolerances(), fast.interrupt());
         i < c.size(); i = numeric::next_reaching_x(c, i + 1, x_value, fast.tolerances(), fast.interrupt())) {
        fast.finished();
        fast.step();
        Handle a = points.item(i), b = points.item(i + 1);
        Object candidate = x_candidate(f, a, b, probe);
        fast.check();
        collect_x_location(f, a, b, candidate, x, result);
        fast.check();
        if (stop()) return;
    }
    fast.finished();
}

// far from x, a pair gives no crossing and does not lie on x
std::optional<Object> x_locations_fast(const Frame& f, Handle self, Handle x, Handle probe) {
    FastCall fast(f, x_locations_fast_path);
    if (!fast.usable() || Py_TYPE(self.ptr()) != fast.original_type(names::Polyline)) return std::nullopt;
    auto value = plain_value(x);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    auto points = snapshot_of(fast, self);
    if (!points) return std::nullopt;
    List result;
    walk_x(f, fast, *points, *value, x, probe, result, [] { return false; });
    return result;
}

constexpr rt::Signature intersections_with_x_location_signature{self_parameter(), positional("x", "float")};
Object polyline_intersections_with_x_location(const Arguments<intersections_with_x_location_signature>& f) {
    Handle self = f.self(), x = f["x"];
    Object probe = vertical_probe(f, x);
    try {
        if (auto result = x_locations_fast(f, self, x, probe)) return std::move(*result);
    } catch (const Restart&) {
    }
    Object points = as_list(points_of(self));
    List result;
    for_each_pair(f, points, [&](Py_ssize_t, Handle a, Handle b) {
        collect_x_location(f, a, b, x_candidate(f, a, b, probe), x, result);
    });
    return result;
}

// ---------------------------------------------------- point_is_on_polyline

// What the tests of a point against the segments reach: the polyline's
// lines (its points, the pairing function, Line), the point-on-segment test
// and what it computes with (Point, Line, Vector, math.isclose and
// math.sqrt).
const rt::FastPath point_on_segments_fast_path{
    "polyline point on segments",
    {"Polyline.point_is_on_polyline", "Polyline.split", "Polyline.get_polyline_between",
     "Polyline.combine_with", "Polyline.get_lowest_or_highest_profile_x"},
    {rt::relies_on::class_as_defined(names::Polyline), rt::relies_on::class_as_defined(names::Point),
     rt::relies_on::class_as_defined(names::Line), rt::relies_on::class_as_defined(names::Vector),
     rt::relies_on::global(names::point_is_on_bounded_line), rt::relies_on::global(names::current_next),
     rt::relies_on::global(names::tee), rt::relies_on::builtin(names::next),
     rt::relies_on::builtin(names::zip), rt::relies_on::module_function(names::math, names::isclose),
     rt::relies_on::module_function(names::math, names::sqrt)}};

bool on_segment(const Frame& f, Handle point, Handle line) {
    return rt::is_true(rt::call(f.global(names::point_is_on_bounded_line), point, line));
}

// The segments that cannot hold the point are not tested.
std::optional<bool> point_is_on_polyline_fast(const Frame& f, Handle self, Handle point) {
    FastCall fast(f, point_on_segments_fast_path);
    if (!fast.usable() || Py_TYPE(self.ptr()) != fast.original_type(names::Polyline)) return std::nullopt;
    auto p = point_argument(fast, point);
    if (!p) return std::nullopt;
    auto points = snapshot_of(fast, self);
    if (!points) return std::nullopt;
    Segments segments(f, *points, fast);
    for (std::size_t k = 0; k < segments.size(); ++k) {
        fast.step();
        if (!numeric::may_hold_point(segments.a(k), segments.b(k), *p, fast.tolerances())) continue;
        Handle line = segments.line(k);
        fast.check();
        bool on = on_segment(f, point, line);
        fast.check();
        if (on) return true;
    }
    return false;
}

constexpr rt::Signature point_is_on_polyline_signature{self_parameter(), positional("point", "Point")};
Object polyline_point_is_on_polyline(const Arguments<point_is_on_polyline_signature>& f) {
    Handle self = f.self(), point = f["point"];
    try {
        if (auto answer = point_is_on_polyline_fast(f, self, point)) return rt::boolean(*answer);
    } catch (const Restart&) {
    }
    bool on = false;
    rt::for_each(rt::getattr(self, names::lines), [&](Handle line) {
        on = on_segment(f, point, line);
        return !on;
    });
    return rt::boolean(on);
}

// ---------------------------------------------------- get_polyline_between

Object empty_polyline(const Frame& f) { return new_polyline(f, List()); }

bool on_polyline(Handle polyline, Handle point) {
    return rt::is_true(rt::call_method(polyline, names::point_is_on_polyline, point));
}

constexpr rt::Signature get_polyline_between_signature{
    self_parameter(), positional("start_point", "Point"), positional("end_point", "Point"),
    positional("inclusive", "bool", defaults::boolean(false))};
Object polyline_get_polyline_between(const Arguments<get_polyline_between_signature>& f) {
    Handle self = f.self(), start = f["start_point"], end = f["end_point"];
    if (!on_polyline(self, start)) rt::raise(PyExc_ValueError, "start_point not on given polyline");
    if (!on_polyline(self, end)) rt::raise(PyExc_ValueError, "end_point not on given polyline");
    Object after_start = rt::get_item(rt::call_method(self, names::split, start), 1);
    PyObject* parts = PyObject_CallMethodOneArg(after_start.ptr(), names::split.get(), end.ptr());
    if (parts == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) rt::throw_current();
        PyErr_Clear();
        return empty_polyline(f);
    }
    Object between = rt::get_item(rt::adopt(parts), 0);
    if (!rt::is_true(f["inclusive"])) {
        Object points = points_of(between);
        Object inner = rt::steal(PySequence_GetSlice(points.ptr(), 1, -1));
        return new_polyline(f, inner);
    }
    return between;
}

// ---------------------------------------------------- find_overlaps

// What the search for shared stretches reaches: both polylines' points and
// pairs, Line and its find_overlap with what that calls (the interval
// overlap, the line parameters, numpy's nan), Point and Vector, math.isclose.
const rt::FastPath overlaps_fast_path{
    "polyline overlaps",
    {"Polyline.find_overlaps", "Polyline.combine_with", "Polyline.get_lowest_or_highest_profile_x"},
    {rt::relies_on::class_as_defined(names::Polyline), rt::relies_on::class_as_defined(names::Point),
     rt::relies_on::class_as_defined(names::Line), rt::relies_on::class_as_defined(names::Vector),
     rt::relies_on::global(names::find_overlap), rt::relies_on::global(names::np),
     rt::relies_on::global(names::current_next), rt::relies_on::global(names::tee),
     rt::relies_on::builtin(names::next), rt::relies_on::builtin(names::zip),
     rt::relies_on::module_function(names::math, names::isclose)}};

// One shared stretch of a segment of this polyline: its two ends, the same
// Point object twice for a stretch of zero length.
struct Stretch {
    Object start, end;
};

// What own_line.find_overlap(other_line) gives, as a stretch.
std::optional<Stretch> stretch_of(const Frame& f, Handle own_line, Handle other_line) {
    Object overlap = rt::call_method(own_line, names::find_overlap, other_line);
    if (overlap.is_none()) return std::nullopt;
    if (rt::is_instance(overlap, f.global(names::Point))) return Stretch{overlap, overlap};
    if (rt::is_instance(overlap, f.global(names::Line))) {
        return Stretch{rt::getattr(overlap, names::start_point), rt::getattr(overlap, names::end_point)};
    }
    rt::raise_class(PyExc_NotImplementedError);
}

// The runs of connected stretches, closed into polylines as they end. The
// stretches are held in C++ vectors, which no Python code reaches.
class Runs {
  public:
    explicit Runs(const Frame& f) : frame_(f) {}

    // The stretches of one segment, from `own_start` (held by the caller), in
    // the order found.
    void add_segment(Handle own_start, std::vector<Stretch> local) {
        if (local.empty()) return;
        sort_by_distance(own_start, local);
        if (!run_.empty() && !equal(local.front().start, run_.back().end)) close();
        run_.push_back(local.front());
        for (std::size_t k = 1; k < local.size(); ++k) {
            // A later stretch of the same segment that starts beyond the end
            // of the run leaves a gap: it begins a run of its own.
            Object run_end = run_.back().end;
            if (!equal(local[k].start, run_end) &&
                rt::check(PyObject_RichCompareBool(squared_distance(own_start, local[k].start).ptr(),
                                                   squared_distance(own_start, run_end).ptr(), Py_GT)))
                close();
            run_.push_back(local[k]);
        }
    }

    Object finish() {
        if (!run_.empty()) close();
        return std::move(result_);
    }

  private:
    // Stable, by the squared distance from the segment's start to each end.
    static void sort_by_distance(Handle own_start, std::vector<Stretch>& local) {
        if (local.size() < 2) return;
        List positions;
        for (std::size_t k = 0; k < local.size(); ++k) positions.append(rt::steal(PyLong_FromSize_t(k)));
        sort_by_key(positions, [&](Handle position) {
            return squared_distance(own_start, local[PyLong_AsSize_t(position.ptr())].end);
        });
        Object order = rt::steal(PyList_AsTuple(positions.ptr()));
        std::vector<Stretch> sorted;
        for (PyObject* position : rt::tuple_items(order)) sorted.push_back(local[PyLong_AsSize_t(position)]);
        local = std::move(sorted);
    }

    void close() {
        List points;
        points.append(run_.front().start);
        for (const Stretch& stretch : run_) points.append(stretch.end);
        result_.append(new_polyline(frame_, points));
        run_.clear();
    }

    const Frame& frame_;
    std::vector<Stretch> run_;
    List result_;
};

Object find_overlaps_general(const Frame& f, Handle self, Handle other) {
    Runs runs(f);
    Object own_points = as_list(points_of(self));
    for_each_pair(f, own_points, [&](Py_ssize_t, Handle own_start, Handle own_end) {
        auto own_line = line_or_nothing(f, own_start, own_end);
        if (!own_line) return;
        std::vector<Stretch> local;
        Object other_points = as_list(points_of(other));
        for_each_pair(f, other_points, [&](Py_ssize_t, Handle other_start, Handle other_end) {
            auto other_line = line_or_nothing(f, other_start, other_end);
            if (!other_line) return;
            if (auto stretch = stretch_of(f, *own_line, *other_line)) local.push_back(std::move(*stretch));
        });
        runs.add_segment(own_start, std::move(local));
    });
    return runs.finish();
}

// The x extent of a segment, grown by what Line.find_overlap allows between
// the x of two vertical lines.
numeric::Box overlap_extent(const numeric::Coordinates& a, const numeric::Coordinates& b,
                            const numeric::Tolerances& t) {
    numeric::Box box = numeric::segment_box(a, b);
    double scale = std::max(std::fabs(box.x_min), std::fabs(box.x_max));
    double margin =
        2.0 * (t.absolute + std::max(t.relative, numeric::default_relative) * scale) + 1e-12 * scale;
    // Collinear lines of a slope close to 0 may take their y from the
    // intercept alone, so only x says which pairs can share a stretch.
    return {box.x_min - margin, box.x_max + margin, 0.0, 0.0};
}

std::optional<Object> find_overlaps_fast(const Frame& f, Handle self, Handle other) {
    FastCall fast(f, overlaps_fast_path);
    PyTypeObject* polyline_type = fast.original_type(names::Polyline);
    if (!fast.usable() || Py_TYPE(self.ptr()) != polyline_type || Py_TYPE(other.ptr()) != polyline_type)
        return std::nullopt;
    auto own = snapshot_of(fast, self);
    if (!own) return std::nullopt;
    Segments mine(f, *own, fast);
    // without segments of its own, the object path never reads the other's points
    if (mine.size() == 0) return List();
    auto other_points = snapshot_of(fast, other);
    if (!other_points) return std::nullopt;
    Segments theirs(f, *other_points, fast);
    const numeric::Tolerances& t = fast.tolerances();
    std::vector<numeric::Box> extents;
    for (std::size_t k = 0; k < theirs.size(); ++k)
        extents.push_back(overlap_extent(theirs.a(k), theirs.b(k), t));
    numeric::BoxIndex index(std::move(extents), fast.interrupt());
    fast.finished();
    Runs runs(f);
    std::vector<std::size_t> near;
    for (std::size_t k = 0; k < mine.size(); ++k) {
        fast.step();
        index.meeting(overlap_extent(mine.a(k), mine.b(k), t), near, fast.interrupt());
        fast.finished();
        std::vector<Stretch> local;
        for (std::size_t j : near) {
            fast.step();
            if (!numeric::may_overlap(mine.a(k), mine.b(k), theirs.a(j), theirs.b(j), t)) continue;
            Handle own_line = mine.line(k), other_line = theirs.line(j);
            fast.check();
            auto stretch = stretch_of(f, own_line, other_line);
            fast.check();
            if (stretch) local.push_back(std::move(*stretch));
        }
        runs.add_segment(mine.start_point(k), std::move(local));
        fast.check();
    }
    return runs.finish();
}

constexpr rt::Signature find_overlaps_signature{self_parameter(), positional("other", "'Polyline'")};
Object polyline_find_overlaps(const Arguments<find_overlaps_signature>& f) {
    Handle self = f.self(), other = f["other"];
    try {
        if (auto result = find_overlaps_fast(f, self, other)) return std::move(*result);
    } catch (const Restart&) {
    }
    return find_overlaps_general(f, self, other);
}

// ---------------------------------------------------- joining

Object point_of(Handle polyline, const Name& end) { return rt::getattr(polyline, end); }

bool ends_equal(Handle a, const Name& a_end, Handle b, const Name& b_end) {
    return equal(point_of(a, a_end), point_of(b, b_end));
}

Object concatenate(const Frame& f, Handle first, Handle second) {
    Object first_points = points_of(first), second_points = points_of(second);
    if (rt::is_true(first_points) && rt::is_true(second_points) &&
        !ends_equal(first, names::end_point, second, names::start_point)) {
        rt::raise(
            PyExc_ValueError,
            "Polylines can only be concatenated if the endpoint of the first line coincides with the start "
            "point of the second");
    }
    if (rt::is_true(first_points)) {
        Object points = rt::steal(PySequence_List(first_points.ptr()));
        Object rest = rt::steal(PySequence_GetSlice(second_points.ptr(), 1, PY_SSIZE_T_MAX));
        Object joined = rt::steal(PySequence_InPlaceConcat(points.ptr(), rest.ptr()));
        return new_polyline(f, joined);
    }
    return new_polyline(f, rt::steal(PySequence_List(second_points.ptr())));
}

// Polyline._concatenate, looked up through the module's Polyline.
Object plus(const Frame& f, Handle combined, Handle piece) {
    Object method = rt::getattr(f.global(names::Polyline), names::concatenate);
    return rt::call(method, combined, piece);
}

Object part(Handle polyline, Handle at, Py_ssize_t which) {
    return rt::get_item(rt::call_method(polyline, names::split, at), which);
}

[[noreturn]] void raise_not_at_ends() {
    rt::raise(PyExc_ValueError,
              "The overlapping region of two combined polylines must lie at either end of those polylines");
}

constexpr rt::Signature concatenate_signature{positional("polyline_1", "'Polyline'"),
                                              positional("polyline_2", "'Polyline'")};
Object polyline_concatenate(const Arguments<concatenate_signature>& f) {
    return concatenate(f, f["polyline_1"], f["polyline_2"]);
}

// Two polylines meeting end to end (when they share no single stretch).
Object combine_end_to_end(const Frame& f, Handle s, Handle t, Py_ssize_t count) {
    if (!rt::is_true(points_of(s)) || !rt::is_true(points_of(t)) ||
        ends_equal(s, names::end_point, t, names::start_point))
        return plus(f, s, t);
    if (ends_equal(s, names::end_point, t, names::end_point))
        return plus(f, s, rt::call_method(t, names::get_reversed_polyline));
    if (ends_equal(s, names::start_point, t, names::end_point)) return plus(f, t, s);
    if (ends_equal(s, names::start_point, t, names::start_point))
        return plus(f, rt::call_method(t, names::get_reversed_polyline), s);
    rt::raise(PyExc_ValueError,
              "Only polylines with exactly one overlapping region can be combined, %zd were found.", count);
}

constexpr rt::Signature combine_with_signature{self_parameter(), positional("other", "'Polyline'")};
Object polyline_combine_with(const Arguments<combine_with_signature>& f) {
    Handle s = f.self(), t = f["other"];
    Object overlaps = rt::call_method(s, names::find_overlaps, t);
    Py_ssize_t count = PyObject_Size(overlaps.ptr());
    if (count < 0) rt::throw_current();
    if (count != 1) return combine_end_to_end(f, s, t, count);
    Object o = rt::get_item(overlaps, 0);
    Object combined = empty_polyline(f);
    const Name &start = names::start_point, &end = names::end_point;
    if (ends_equal(o, end, s, end) && !ends_equal(o, start, s, start)) {  // O at the end of S only
        combined = plus(f, combined, part(s, point_of(o, start), 0));
        combined = plus(f, combined, o);
        if (ends_equal(o, start, t, start)) {
            combined = plus(f, combined, part(t, point_of(o, end), 1));
        } else if (ends_equal(o, start, t, end)) {
            combined = plus(f, combined,
                            part(rt::call_method(t, names::get_reversed_polyline), point_of(o, end), 1));
        } else {
            raise_not_at_ends();
        }
    } else if (ends_equal(o, start, s, start) && !ends_equal(o, end, s, end)) {  // O at the start of S only
        if (ends_equal(o, end, t, end)) {
            combined = plus(f, combined, part(t, point_of(o, start), 0));
        } else if (ends_equal(o, end, t, start)) {
            combined = plus(f, combined,
                            part(rt::call_method(t, names::get_reversed_polyline), point_of(o, start), 0));
        } else {
            raise_not_at_ends();
        }
        combined = plus(f, combined, o);
        combined = plus(f, combined, part(s, point_of(o, end), 1));
    } else if ((ends_equal(o, start, t, start) && ends_equal(o, end, t, end)) ||
               (ends_equal(o, start, t, end) && ends_equal(o, end, t, start))) {  // O covers T
        combined = plus(f, combined, part(s, point_of(o, start), 0));
        combined = plus(f, combined, o);
        combined = plus(f, combined, part(s, point_of(o, end), 1));
    } else if (ends_equal(o, start, s, start) && ends_equal(o, end, s, end)) {  // O covers S
        Object first = rt::get_item(rt::call_method(t, names::find_overlaps, o), 0);
        Object source = rt::borrow(t);
        if (!rt::is_true(rt::call_method(first, names::is_equal_to, o))) {
            source = rt::call_method(t, names::get_reversed_polyline);  // T runs against S
        }
        combined = plus(f, combined, part(source, point_of(o, start), 0));
        combined = plus(f, combined, o);
        combined = plus(f, combined, part(source, point_of(o, end), 1));
    }
    return combined;
}

// ---------------------------------------------------- split

// point_is_on_bounded_line of the split point and the pair's segment; a pair
// of coinciding points holds the split point when it is that point.
bool pair_holds(const Frame& f, Handle point, Handle start, Handle end) {
    auto line = line_or_nothing(f, start, end);
    if (!line) return equal(start, point);
    return on_segment(f, point, *line);
}

// The split's step for one pair, once it is known whether the pair holds the point.
class SplitParts {
  public:
    void pair(Handle point, Handle start, Handle end, bool holds) {
        if (holds) {
            bool at_start = equal(point, start);
            bool at_end = equal(point, end);
            if (at_start && at_end) return;  // a repeated point at the split point
            if (!at_end && !at_start) {
                before_.append(point);
                after_.append(point);
                found_ = true;
            } else if (at_start && !at_end) {
                after_.append(point);
                found_ = true;
            }
        }
        (found_ ? after_ : before_).append(end);
    }
    // The first pair's start begins the part before the point.
    void first(Handle start) { before_.append(start); }

    Object result(const Frame& f) const {
        return rt::tuple_of(new_polyline(f, before_), new_polyline(f, after_));
    }

  private:
    List before_, after_;
    bool found_ = false;
};

// The pairs that certainly do not hold the point skip the segment test.
std::optional<Object> split_fast(const Frame& f, Handle self, Handle point) {
    FastCall fast(f, point_on_segments_fast_path);
    if (!fast.usable() || Py_TYPE(self.ptr()) != fast.original_type(names::Polyline)) return std::nullopt;
    auto p = point_argument(fast, point);
    if (!p) return std::nullopt;
    auto points = snapshot_of(fast, self);
    if (!points) return std::nullopt;
    const numeric::Tolerances& t = fast.tolerances();
    SplitParts parts;
    for (std::size_t i = 0; i + 1 < points->size(); ++i) {
        fast.step();
        Handle start = points->item(i), end = points->item(i + 1);
        if (i == 0) parts.first(start);
        const numeric::Coordinates &a = points->coordinates[i], &b = points->coordinates[i + 1];
        bool holds;
        if (numeric::points_equal(a, b, t)) {
            holds = equal(start, point);  // Line refuses the pair
        } else {
            holds = numeric::may_hold_point(a, b, *p, t) && pair_holds(f, point, start, end);
        }
        fast.check();
        parts.pair(point, start, end, holds);
        fast.check();
    }
    return parts.result(f);
}

constexpr rt::Signature split_signature{self_parameter(), positional("point", "Point")};
Object polyline_split(const Arguments<split_signature>& f) {
    Handle self = f.self(), point = f["point"];
    if (!on_polyline(self, point)) {
        Object points = points_of(self);
        rt::raise(PyExc_ValueError, "Trying to split a polyline on point %S that is not on the polyline %S",
                  point.ptr(), points.ptr());
    }
    try {
        if (auto result = split_fast(f, self, point)) return std::move(*result);
    } catch (const Restart&) {
    }
    Object points = as_list(points_of(self));
    SplitParts parts;
    for_each_pair(f, points, [&](Py_ssize_t i, Handle start, Handle end) {
        if (i == 0) parts.first(start);
        parts.pair(point, start, end, pair_holds(f, point, start, end));
    });
    return parts.result(f);
}

// ---------------------------------------------------- lowest or highest profile

bool less(Handle a, Handle b) { return rt::check(PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_LT)) != 0; }

// second.intersections_with_x_location(x)[0] for the vertices of the other
// section. While `second` is an exact Polyline and the guard allows the
// x-location walk, its points are read once for all vertices (the object
// path reads them again for each; nothing but the module's own code runs
// in between), and each walk stops at the first point it would append: the
// pairs far from x are skipped as in the method itself.
class FirstAtX {
  public:
    FirstAtX(const Frame& f, Handle second, bool fast) : frame_(f), second_(second) {
        if (!fast) return;
        fast_.emplace(f, x_locations_fast_path);
        if (!fast_->usable() || Py_TYPE(second.ptr()) != fast_->original_type(names::Polyline)) return;
        points_ = snapshot_of(*fast_, second);
    }

    Object operator()(Handle x) {
        auto value = points_ ? plain_value(x) : std::nullopt;
        if (!value || !std::isfinite(*value)) {
            Object crossings = rt::call_method(second_, names::intersections_with_x_location, x);
            return rt::get_item(crossings, 0);
        }
        Object probe = vertical_probe(frame_, x);
        fast_->check();
        List found;
        walk_x(frame_, *fast_, *points_, *value, x, probe, found, [&] { return length(found) > 0; });
        return rt::get_item(found, 0);  // the IndexError of an empty result
    }

  private:
    const Frame& frame_;
    Handle second_;
    std::optional<FastCall> fast_;
    std::optional<Snapshot> points_;
};

// The section chosen by the first vertex of `first` whose height differs
// from `second` at its x; empty when every vertex agrees.
std::optional<Object> decided_by(const Frame& f, Handle first, Handle second, Handle lowest, bool fast) {
    std::optional<FirstAtX> first_at_x;
    std::optional<Object> chosen;
    rt::for_each(points_of(first), [&](Handle v) {
        if (!first_at_x) first_at_x.emplace(f, second, fast);  // second's points are read at the first vertex
        Object y_other = rt::getattr((*first_at_x)(rt::getattr(v, names::x)), names::y);
        Object y = rt::getattr(v, names::y);
        if (isclose_absolute(f, y, y_other)) return true;  // equal heights decide nothing
        bool below = less(y, y_other), above = less(y_other, y);
        bool seeking_lowest = rt::is_true(lowest);
        bool first_wins = seeking_lowest ? below : above;
        bool second_wins = seeking_lowest ? above : below;
        if (first_wins)
            chosen = rt::borrow(first);
        else if (second_wins)
            chosen = rt::borrow(second);
        return !chosen;
    });
    return chosen;
}

Object lowest_or_highest(const Frame& f, Handle p1, Handle p2, Handle lowest, bool fast) {
    if (auto chosen = decided_by(f, p1, p2, lowest, fast)) return *chosen;
    if (auto chosen = decided_by(f, p2, p1, lowest, fast)) return *chosen;
    return rt::borrow(p1);
}

constexpr rt::Signature find_lowest_or_highest_profile_signature{
    positional("p1", "'Polyline'"), positional("p2", "'Polyline'"), positional("lowest", "bool")};
Object polyline_find_lowest_or_highest_profile(const Arguments<find_lowest_or_highest_profile_signature>& f) {
    Handle p1 = f["p1"], p2 = f["p2"], lowest = f["lowest"];
    try {
        return lowest_or_highest(f, p1, p2, lowest, true);
    } catch (const Restart&) {
    }
    return lowest_or_highest(f, p1, p2, lowest, false);
}

Object crossings_at(Handle profile, Handle x) {
    return rt::call_method(profile, names::intersections_with_x_location, x);
}

Object between(Handle part, Handle a, Handle b) {
    Object yes = rt::boolean(true);
    return rt::call_method(part, names::get_polyline_between, a, b, yes);
}

// [first, *crossings, last]
Object with_ends(Handle first, Handle crossings, Handle last) {
    List list;
    list.append(first);
    rt::for_each(crossings, [&](Handle crossing) { list.append(crossing); });
    list.append(last);
    return list;
}

constexpr rt::Signature get_lowest_or_highest_profile_x_signature{
    cls_parameter(), positional("profile_1", "'Polyline'"), positional("profile_2", "'Polyline'"),
    positional("lowest", "bool")};
Object polyline_get_lowest_or_highest_profile_x(
    const Arguments<get_lowest_or_highest_profile_x_signature>& f) {
    Handle cls = f.self(), profile_1 = f["profile_1"], profile_2 = f["profile_2"], lowest = f["lowest"];
    Object no = rt::boolean(false);
    auto monotonic = [&](Handle profile) {
        return rt::is_true(rt::call_with_keywords(rt::getattr(profile, names::is_monotonic_ascending_x), {},
                                                  {{&names::strict, no}}));
    };
    if (!monotonic(profile_1))
        rt::raise(PyExc_ValueError, "profile_1 is not monotonic ascending in x direction");
    if (!monotonic(profile_2))
        rt::raise(PyExc_ValueError, "profile_2 is not monotonic ascending in x direction");
    if (!rt::is_true(points_of(profile_1)) || !rt::is_true(points_of(profile_2))) return empty_polyline(f);

    Object min_1 = rt::getattr(profile_1, names::x_min), min_2 = rt::getattr(profile_2, names::x_min);
    Object x_min = rt::check(PyObject_RichCompareBool(min_2.ptr(), min_1.ptr(), Py_GT)) ? min_2 : min_1;
    Object max_1 = rt::getattr(profile_1, names::x_max), max_2 = rt::getattr(profile_2, names::x_max);
    Object x_max = less(max_2, max_1) ? max_2 : max_1;

    Object start_1 = rt::get_item(crossings_at(profile_1, x_min), -1);
    Object end_1 = rt::get_item(crossings_at(profile_1, x_max), 0);
    Object start_2 = rt::get_item(crossings_at(profile_2, x_min), -1);
    Object end_2 = rt::get_item(crossings_at(profile_2, x_max), 0);
    Object part_1 = between(profile_1, start_1, end_1);
    Object part_2 = between(profile_2, start_2, end_2);
    Object crossings = rt::call_method(part_1, names::intersections_with_polyline, part_2);
    Object ends_1 = with_ends(start_1, crossings, end_1), ends_2 = with_ends(start_2, crossings, end_2);
    Py_ssize_t count = PyObject_Size(crossings.ptr());
    if (count < 0) rt::throw_current();
    Object result = rt::call(cls, List());
    Object choose = rt::getattr(cls, names::find_lowest_or_highest_profile);
    rt::SignalCheck signals;
    // for i in range(len(crossings) + 1): the ends read by index at each step
    for (Py_ssize_t i = 0; i <= count; ++i) {
        signals.step();
        Object a1 = rt::get_item(ends_1, i), b1 = rt::get_item(ends_1, i + 1);
        Object a2 = rt::get_item(ends_2, i), b2 = rt::get_item(ends_2, i + 1);
        std::optional<Object> section_1, section_2;
        if (!equal(a1, b1)) section_1 = between(part_1, a1, b1);
        if (!equal(a2, b2)) section_2 = between(part_2, a2, b2);
        if (!section_1 || !section_2) continue;
        Object chosen = rt::call(choose, *section_1, *section_2, lowest);
        result = rt::call_method(result, names::combine_with, chosen);
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------- table entries

rt::Member intersections_with_polyline_member() {
    return rt::method<polyline_intersections_with_polyline>(
        {.name = "intersections_with_polyline",
         .return_annotation = "List[Point]",
         .doc =
             R"(The points where this polyline crosses or touches another one, in order along this polyline.

        :param other_polyline: The other polyline.
        )"});
}

rt::Member intersections_with_x_location_member() {
    return rt::method<polyline_intersections_with_x_location>(
        {.name = "intersections_with_x_location",
         .return_annotation = "List[Point]",
         .doc = R"(The points where the polyline meets the vertical line at x, in order along the polyline.

        :param x: The x of the vertical line.
        )"});
}

rt::Member point_is_on_polyline_member() {
    return rt::method<polyline_point_is_on_polyline>(
        {.name = "point_is_on_polyline",
         .return_annotation = "bool",
         .doc = "True when the point lies on one of the segments of the polyline, its ends included."});
}

rt::Member get_polyline_between_member() {
    return rt::method<polyline_get_polyline_between>(
        {.name = "get_polyline_between",
         .return_annotation = "'Polyline'",
         .doc = R"(The stretch of the polyline from start_point to end_point.

        :param start_point: A point on the polyline.
        :param end_point: A point on the polyline after start_point.
        :param inclusive: True to keep start_point and end_point in the result (default: False).
        )"});
}

rt::Member find_overlaps_member() {
    return rt::method<polyline_find_overlaps>(
        {.name = "find_overlaps",
         .return_annotation = "List['Polyline']",
         .doc =
             R"(The stretches that this polyline shares with another one, in the direction of this polyline.

        Connected stretches make one polyline; stretches with a gap between them, also two on one
        segment, make one each.
        )"});
}

rt::Member combine_with_member() {
    return rt::method<polyline_combine_with>(
        {.name = "combine_with",
         .return_annotation = "'Polyline'",
         .doc = "Joins two polylines that meet end to end or share one stretch at their ends."});
}

rt::Member concatenate_member() {
    return rt::method<polyline_concatenate>({.name = "_concatenate", .return_annotation = "'Polyline'"},
                                            {decorators::staticmethod()});
}

rt::Member split_member() {
    return rt::method<polyline_split>(
        {.name = "split",
         .return_annotation = "Tuple['Polyline', 'Polyline']",
         .doc = "The part of the polyline before the point and the part after it."});
}

rt::Member get_lowest_or_highest_profile_x_member() {
    return rt::method<polyline_get_lowest_or_highest_profile_x>(
        {.name = "get_lowest_or_highest_profile_x",
         .return_annotation = "'Polyline'",
         .doc = R"(The lowest (or highest) profile of two profiles ascending in x, over their common x range.

        :param profile_1: The first profile.
        :param profile_2: The second profile.
        :param lowest: True for the lowest profile, False for the highest.
        )"},
        {decorators::classmethod()});
}

rt::Member find_lowest_or_highest_profile_member() {
    return rt::method<polyline_find_lowest_or_highest_profile>(
        {.name = "_find_lowest_or_highest_profile", .return_annotation = "'Polyline'"},
        {decorators::staticmethod()});
}

}  // namespace quarnel::geometry::polyline
