// The path algorithms of Polyline: intersections with polylines and vertical
// lines, points on the polyline, splitting, cutting out, shared stretches and
// joining. They work on the transformed points and leave the geometry of
// single segments to the module's line functions, looked up at every call.
//
// Fast paths: when the polylines, their points and the line algebra are the
// module's own (nothing overridden or rebound), the world coordinates are
// read once into doubles and the segment pairs that cannot give a result are
// dropped by the tests of numeric/polyline.hpp. The pairs that remain are
// handed to the very same line functions in the very same order, so the
// results, and their order, are those of the object path.
#include "geometry/profiles/polyline.hpp"

namespace quarnel::geometry::polyline {

namespace {

const Name getitem_name{"__getitem__"}, sort_name{"sort"}, key_name{"key"};

// --------------------------------------------------------------- sorting

// Reorders `items` as items.sort(key=...) would with these keys: stable, by
// `<` alone (the list's own sort does the comparing).
void sort_by_keys(List& items, List& keys) {
    Py_ssize_t n = length(items);
    List order;
    for (Py_ssize_t i = 0; i < n; ++i) order.append(rt::steal(PyLong_FromSsize_t(i)));
    rt::call_with_keywords(rt::getattr(order, sort_name), {}, {{&key_name, rt::getattr(keys, getitem_name)}});
    List sorted;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_ssize_t position = PyLong_AsSsize_t(item(order, i).ptr());
        sorted.append(item(items, position));
    }
    items = std::move(sorted);
}

// start.vector_to(point).squared_magnitude
Object squared_distance(Handle start, Handle point) {
    return rt::getattr(rt::call_method(start, names::vector_to, point), names::squared_magnitude);
}

bool last_equals(Handle list, Handle value) {
    Py_ssize_t n = length(list);
    return n > 0 && equal(value, item(list, n - 1));
}

// ---------------------------------------------------- intersections_with_polyline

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
    if (length(candidates) > 1) {
        Object start = rt::getattr(segment, names::start_point);
        List keys;
        for (Py_ssize_t i = 0; i < length(candidates); ++i)
            keys.append(squared_distance(start, item(candidates, i)));
        sort_by_keys(candidates, keys);
    }
    for (Py_ssize_t i = 0; i < length(candidates); ++i) result.append(item(candidates, i));
}

Object bounded_crossing(Handle function, Handle s, Handle t) {
    Object yes = rt::boolean(true);
    return rt::call_with_keywords(function, {s, t}, {{&names::inclusive, yes}});
}

Object intersections_general(const Frame& f, Handle self, Handle other) {
    List result;
    Object own_lines = as_list(rt::getattr(self, names::lines));
    for (Py_ssize_t i = 0; i < length(own_lines); ++i) {
        Handle segment = item(own_lines, i);
        List candidates;
        Object other_lines = as_list(rt::getattr(other, names::lines));
        for (Py_ssize_t j = 0; j < length(other_lines); ++j) {
            Object function = f.global(names::calculate_intersection_bounded_lines);
            collect_crossing(bounded_crossing(function, segment, item(other_lines, j)), result, candidates);
        }
        finish_segment(segment, candidates, result);
    }
    return result;
}

// The segments of a point list that Line accepts, their Line objects made
// only when a pair needs them.
class Segments {
  public:
    Segments(const Frame& f, Handle points, const Snapshot& snapshot, const numeric::Tolerances& t)
        : frame_(f),
          points_(points),
          coordinates_(snapshot.coordinates),
          starts_(numeric::segment_starts(snapshot.coordinates, t)),
          lines_(starts_.size()) {}

    std::size_t size() const { return starts_.size(); }
    std::size_t start(std::size_t k) const { return starts_[k]; }
    const numeric::Coordinates& a(std::size_t k) const { return coordinates_[starts_[k]]; }
    const numeric::Coordinates& b(std::size_t k) const { return coordinates_[starts_[k] + 1]; }
    numeric::Box box(std::size_t k) const { return numeric::segment_box(a(k), b(k)); }

    Handle line(std::size_t k) {
        if (!lines_[k]) {
            auto i = static_cast<Py_ssize_t>(starts_[k]);
            auto made = line_or_nothing(frame_, item(points_, i), item(points_, i + 1));
            // the snapshot's equality test is Line's own: it accepts the pair
            if (!made) rt::raise(PyExc_SystemError, "a segment refused by Line");
            lines_[k] = std::move(*made);
        }
        return lines_[k];
    }

  private:
    const Frame& frame_;
    Handle points_;
    const std::vector<numeric::Coordinates>& coordinates_;
    std::vector<std::size_t> starts_;
    std::vector<Object> lines_;
};

Object intersections_fast(const Frame& f, Handle own_points, Handle other_points, const Snapshot& own,
                          const Snapshot& other, const numeric::Tolerances& t) {
    Segments mine(f, own_points, own, t), theirs(f, other_points, other, t);
    std::vector<numeric::Box> boxes;
    for (std::size_t k = 0; k < theirs.size(); ++k) boxes.push_back(theirs.box(k));
    numeric::BoxIndex index(std::move(boxes));
    Object function = f.global(names::calculate_intersection_bounded_lines);
    List result;
    std::vector<std::size_t> near;
    for (std::size_t k = 0; k < mine.size(); ++k) {
        index.meeting(mine.box(k), near);
        if (near.empty()) continue;
        List candidates;
        for (std::size_t j : near) {
            collect_crossing(bounded_crossing(function, mine.line(k), theirs.line(j)), result, candidates);
        }
        finish_segment(mine.line(k), candidates, result);
    }
    return result;
}

// Both polylines read their segments through the module's own `lines` and
// `points`, and the crossing function is the module's own.
bool intersections_may_prune(const Frame& f, Handle self, Handle other) {
    return inherits_own_member(f, self, names::lines) && inherits_own_member(f, self, names::points) &&
           inherits_own_member(f, other, names::lines) && inherits_own_member(f, other, names::points) &&
           own_function(f, names::calculate_intersection_bounded_lines) && own_line_algebra(f);
}

constexpr rt::Signature intersections_with_polyline_signature{self_parameter(),
                                                              positional("other_polyline", "'Polyline'")};
Object polyline_intersections_with_polyline(const Arguments<intersections_with_polyline_signature>& f) {
    Handle self = f.self(), other = f["other_polyline"];
    if (intersections_may_prune(f, self, other)) {
        Object own_points = points_of(self), other_points = points_of(other);
        auto own = snapshot(f, own_points);
        auto theirs = own ? snapshot(f, other_points) : std::nullopt;
        if (theirs) return intersections_fast(f, own_points, other_points, *own, *theirs, *tolerances(f));
    }
    return intersections_general(f, self, other);
}

// ---------------------------------------------------- intersections_with_x_location

void append_unless_last(List& result, Handle point) {
    if (!last_equals(result, point)) result.append(point);
}

// One pair (a, b) of consecutive points and its candidate crossing.
void collect_x_location(const Frame& f, Handle a, Handle b, Handle candidate, Handle x, List& result) {
    if (!candidate.is_none()) {
        append_unless_last(result, candidate);
        return;
    }
    if (isclose_absolute(f, rt::getattr(a, names::x), x) &&
        isclose_absolute(f, rt::getattr(b, names::x), x)) {
        append_unless_last(result, a);
        if (!equal(b, item(result, length(result) - 1))) result.append(b);
    }
}

Object x_candidate(const Frame& f, Handle a, Handle b, Handle probe) {
    auto segment = line_or_nothing(f, a, b);
    if (!segment) return rt::none();
    return rt::call(f.global(names::calculate_intersection_bounded_line_extended_line), *segment, probe);
}

constexpr rt::Signature intersections_with_x_location_signature{self_parameter(), positional("x", "float")};
Object polyline_intersections_with_x_location(const Arguments<intersections_with_x_location_signature>& f) {
    Handle self = f.self(), x = f["x"];
    Object zero = rt::steal(PyLong_FromLong(0)), one = rt::steal(PyLong_FromLong(1));
    Object point_class = f.global(names::Point);
    Object probe =
        rt::call(f.global(names::Line), rt::call(point_class, x, zero), rt::call(point_class, x, one));
    Object points = as_list(points_of(self));
    List result;
    numeric::Coordinates probe_at{};
    std::optional<Snapshot> coordinates;
    std::optional<numeric::Tolerances> t;
    if (own_function(f, names::calculate_intersection_bounded_line_extended_line) && own_line_algebra(f)) {
        auto value = plain_value(x);
        if (value && std::isfinite(*value)) {
            probe_at.x = *value;
            coordinates = snapshot(f, points);
            t = tolerances(f);
        }
    }
    for_each_pair(f, points, [&](Py_ssize_t i, Handle a, Handle b) {
        // far from x, a pair gives no crossing and does not lie on x
        if (coordinates &&
            !numeric::may_reach_x(coordinates->coordinates[static_cast<std::size_t>(i)],
                                  coordinates->coordinates[static_cast<std::size_t>(i) + 1], probe_at.x, *t))
            return;
        collect_x_location(f, a, b, x_candidate(f, a, b, probe), x, result);
    });
    return result;
}

// ---------------------------------------------------- point_is_on_polyline

// The coordinates that Point(*point) would hold, for a Point of the module's
// own class or an exact tuple of two or three plain numbers.
std::optional<numeric::Coordinates> point_argument(const Frame& f, Handle point) {
    if (PyTuple_CheckExact(point.ptr())) {
        Py_ssize_t n = PyTuple_GET_SIZE(point.ptr());
        if (n != 2 && n != 3) return std::nullopt;
        List wrapped;
        double values[3] = {0, 0, 0};
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* value = PyTuple_GET_ITEM(point.ptr(), i);
            if (PyFloat_CheckExact(value)) {
                values[i] = PyFloat_AS_DOUBLE(value);
            } else if (PyLong_CheckExact(value) &&
                       PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(value))) {
                values[i] =
                    static_cast<double>(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(value)));
            } else {
                return std::nullopt;
            }
        }
        numeric::Coordinates c{values[0], values[1], values[2]};
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
        return c;
    }
    return coordinates_of(f, point);
}

bool on_segment(const Frame& f, Handle point, Handle line) {
    return rt::is_true(rt::call(f.global(names::point_is_on_bounded_line), point, line));
}

// The pruned walk over the segments, when everything it relies on is the
// module's own; empty when the general walk must run.
std::optional<bool> point_is_on_polyline_fast(const Frame& f, Handle self, Handle point) {
    if (!inherits_own_member(f, self, names::lines) || !own_function(f, names::point_is_on_bounded_line) ||
        !own_line_algebra(f))
        return std::nullopt;
    auto p = point_argument(f, point);
    if (!p) return std::nullopt;
    Object points = points_of(self);
    auto coordinates = snapshot(f, points);
    if (!coordinates) return std::nullopt;
    numeric::Tolerances t = *tolerances(f);
    Segments segments(f, points, *coordinates, t);
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (!numeric::may_hold_point(segments.a(k), segments.b(k), *p, t)) continue;
        if (on_segment(f, point, segments.line(k))) return true;
    }
    return false;
}

constexpr rt::Signature point_is_on_polyline_signature{self_parameter(), positional("point", "Point")};
Object polyline_point_is_on_polyline(const Arguments<point_is_on_polyline_signature>& f) {
    Handle self = f.self(), point = f["point"];
    if (auto answer = point_is_on_polyline_fast(f, self, point)) return rt::boolean(*answer);
    Object lines = as_list(rt::getattr(self, names::lines));
    for (Py_ssize_t i = 0; i < length(lines); ++i) {
        if (on_segment(f, point, item(lines, i))) return rt::boolean(true);
    }
    return rt::boolean(false);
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

// The runs of connected stretches, closed into polylines as they end.
class Runs {
  public:
    explicit Runs(const Frame& f) : frame_(f) {}

    // The stretches of one segment, from `own_start`, in the order found.
    void add_segment(Handle own_start, std::vector<Stretch> local) {
        if (local.empty()) return;
        sort_by_distance(own_start, local);
        if (!run_.empty() && !equal(local.front().start, run_.back().end)) close();
        run_.push_back(local.front());
        for (std::size_t k = 1; k < local.size(); ++k) {
            // A later stretch of the same segment that starts beyond the end
            // of the run leaves a gap: it begins a run of its own.
            const Stretch& last = run_.back();
            if (!equal(local[k].start, last.end) &&
                rt::check(PyObject_RichCompareBool(squared_distance(own_start, local[k].start).ptr(),
                                                   squared_distance(own_start, last.end).ptr(), Py_GT)))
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
        List items, keys;
        for (std::size_t k = 0; k < local.size(); ++k) {
            items.append(rt::steal(PyLong_FromSize_t(k)));
            keys.append(squared_distance(own_start, local[k].end));
        }
        sort_by_keys(items, keys);
        std::vector<Stretch> sorted;
        for (Py_ssize_t i = 0; i < length(items); ++i)
            sorted.push_back(local[PyLong_AsSize_t(item(items, i).ptr())]);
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

Object find_overlaps_fast(const Frame& f, Handle own_points, Handle other_points, const Snapshot& own,
                          const Snapshot& other, const numeric::Tolerances& t) {
    Segments mine(f, own_points, own, t), theirs(f, other_points, other, t);
    std::vector<numeric::Box> extents;
    for (std::size_t k = 0; k < theirs.size(); ++k)
        extents.push_back(overlap_extent(theirs.a(k), theirs.b(k), t));
    numeric::BoxIndex index(std::move(extents));
    Runs runs(f);
    std::vector<std::size_t> near;
    for (std::size_t k = 0; k < mine.size(); ++k) {
        index.meeting(overlap_extent(mine.a(k), mine.b(k), t), near);
        std::vector<Stretch> local;
        for (std::size_t j : near) {
            if (!numeric::may_overlap(mine.a(k), mine.b(k), theirs.a(j), theirs.b(j), t)) continue;
            if (auto stretch = stretch_of(f, mine.line(k), theirs.line(j)))
                local.push_back(std::move(*stretch));
        }
        runs.add_segment(item(own_points, static_cast<Py_ssize_t>(mine.start(k))), std::move(local));
    }
    return runs.finish();
}

constexpr rt::Signature find_overlaps_signature{self_parameter(), positional("other", "'Polyline'")};
Object polyline_find_overlaps(const Arguments<find_overlaps_signature>& f) {
    Handle self = f.self(), other = f["other"];
    if (inherits_own_member(f, self, names::points) && inherits_own_member(f, other, names::points) &&
        own_line_algebra(f)) {
        Object own_points = points_of(self), other_points = points_of(other);
        auto own = snapshot(f, own_points);
        auto theirs = own ? snapshot(f, other_points) : std::nullopt;
        if (theirs) return find_overlaps_fast(f, own_points, other_points, *own, *theirs, *tolerances(f));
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

constexpr rt::Signature split_signature{self_parameter(), positional("point", "Point")};
Object polyline_split(const Arguments<split_signature>& f) {
    Handle self = f.self(), point = f["point"];
    if (!on_polyline(self, point)) {
        Object points = points_of(self);
        rt::raise(PyExc_ValueError, "Trying to split a polyline on point %S that is not on the polyline %S",
                  point.ptr(), points.ptr());
    }
    Object points = as_list(points_of(self));
    // The pairs that certainly do not hold the point skip the segment test.
    std::optional<Snapshot> coordinates;
    std::optional<numeric::Coordinates> p;
    if (own_function(f, names::point_is_on_bounded_line) && own_line_algebra(f)) {
        p = point_argument(f, point);
        if (p) coordinates = snapshot(f, points);
    }
    numeric::Tolerances t = coordinates ? *tolerances(f) : numeric::Tolerances{};
    List before, after;
    bool found = false;
    for_each_pair(f, points, [&](Py_ssize_t i, Handle start, Handle end) {
        if (i == 0) before.append(start);
        bool holds;
        if (coordinates) {
            const auto& a = coordinates->coordinates[static_cast<std::size_t>(i)];
            const auto& b = coordinates->coordinates[static_cast<std::size_t>(i) + 1];
            if (numeric::points_equal(a, b, t)) {
                holds = equal(start, point);
            } else {
                holds = numeric::may_hold_point(a, b, *p, t) && pair_holds(f, point, start, end);
            }
        } else {
            holds = pair_holds(f, point, start, end);
        }
        if (holds) {
            bool at_start = equal(point, start);
            bool at_end = equal(point, end);
            if (at_start && at_end) return;  // a repeated point at the split point
            if (!at_end && !at_start) {
                before.append(point);
                after.append(point);
                found = true;
            } else if (at_start && !at_end) {
                after.append(point);
                found = true;
            }
        }
        (found ? after : before).append(end);
    });
    return rt::tuple_of(new_polyline(f, before), new_polyline(f, after));
}

// ---------------------------------------------------- lowest or highest profile

bool less(Handle a, Handle b) { return rt::check(PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_LT)) != 0; }

// second.intersections_with_x_location(x)[0] for the vertices of the other
// section. While `second` is one of the module's own polylines, its points
// are read once for all vertices, and each walk stops at the first point it
// would append: the pairs far from x are dropped as in the method itself.
class FirstAtX {
  public:
    FirstAtX(const Frame& f, Handle second) : frame_(f), second_(second) {
        if (!inherits_own_member(f, second, names::intersections_with_x_location) ||
            !inherits_own_member(f, second, names::points) ||
            !own_function(f, names::calculate_intersection_bounded_line_extended_line) ||
            !own_line_algebra(f))
            return;
        points_ = as_list(points_of(second));
        coordinates_ = snapshot(f, points_);
        if (coordinates_) tolerances_ = *tolerances(f);
    }

    Object operator()(Handle x) {
        auto value = coordinates_ ? plain_value(x) : std::nullopt;
        if (!value || !std::isfinite(*value)) {
            Object crossings = rt::call_method(second_, names::intersections_with_x_location, x);
            return rt::get_item(crossings, 0);
        }
        Object zero = rt::steal(PyLong_FromLong(0)), one = rt::steal(PyLong_FromLong(1));
        Object point_class = frame_.global(names::Point);
        Object probe = rt::call(frame_.global(names::Line), rt::call(point_class, x, zero),
                                rt::call(point_class, x, one));
        const auto& c = coordinates_->coordinates;
        for (Py_ssize_t i = 0; i + 1 < length(points_); ++i) {
            auto k = static_cast<std::size_t>(i);
            if (!numeric::may_reach_x(c[k], c[k + 1], *value, tolerances_)) continue;
            Handle a = item(points_, i), b = item(points_, i + 1);
            List found;
            collect_x_location(frame_, a, b, x_candidate(frame_, a, b, probe), x, found);
            if (length(found) > 0) return rt::borrow(item(found, 0));
        }
        return rt::get_item(List(), 0);  // the IndexError of an empty result
    }

  private:
    const Frame& frame_;
    Handle second_;
    Object points_;
    std::optional<Snapshot> coordinates_;
    numeric::Tolerances tolerances_{};
};

// The section chosen by the first vertex of `first` whose height differs
// from `second` at its x; empty when every vertex agrees.
std::optional<Object> decided_by(const Frame& f, Handle first, Handle second, Handle lowest) {
    std::optional<FirstAtX> first_at_x;
    std::optional<Object> chosen;
    rt::for_each(points_of(first), [&](Handle v) {
        if (!first_at_x) first_at_x.emplace(f, second);  // second's points are read at the first vertex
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

constexpr rt::Signature find_lowest_or_highest_profile_signature{
    positional("p1", "'Polyline'"), positional("p2", "'Polyline'"), positional("lowest", "bool")};
Object polyline_find_lowest_or_highest_profile(const Arguments<find_lowest_or_highest_profile_signature>& f) {
    Handle p1 = f["p1"], p2 = f["p2"], lowest = f["lowest"];
    if (auto chosen = decided_by(f, p1, p2, lowest)) return *chosen;
    if (auto chosen = decided_by(f, p2, p1, lowest)) return *chosen;
    return rt::borrow(p1);
}

Object crossings_at(Handle profile, Handle x) {
    return rt::call_method(profile, names::intersections_with_x_location, x);
}

Object between(Handle part, Handle a, Handle b) {
    Object yes = rt::boolean(true);
    return rt::call_method(part, names::get_polyline_between, a, b, yes);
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
    Object crossings = as_list(rt::call_method(part_1, names::intersections_with_polyline, part_2));

    auto ends = [&](Handle first, Handle last) {
        List list;
        list.append(first);
        for (Py_ssize_t i = 0; i < length(crossings); ++i) list.append(item(crossings, i));
        list.append(last);
        return list;
    };
    List ends_1 = ends(start_1, end_1), ends_2 = ends(start_2, end_2);
    Object result = rt::call(cls, List());
    Object choose = rt::getattr(cls, names::find_lowest_or_highest_profile);
    for (Py_ssize_t i = 0; i <= length(crossings); ++i) {
        Handle a1 = item(ends_1, i), b1 = item(ends_1, i + 1), a2 = item(ends_2, i), b2 = item(ends_2, i + 1);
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
