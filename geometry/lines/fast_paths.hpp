// The doubles of exact inputs for the numeric line code, and the results made
// back from doubles.
//
// A line function may hand its work to the numeric code only when its object
// path would compute exactly the numeric code's operations: the module's
// guard allows the fast path (the classes Line, Point and Vector and the
// module functions it reaches are the module's own definitions, unmodified,
// under their global names; math's functions are the interpreter's); the
// tolerances are plain non-negative numbers; and every input is an exact
// Line, Point or tuple of exact floats, small ints or numpy float64 scalars,
// whose instance dict holds its fields under exact str keys and hides no
// method. Anything else (subclasses, overridden members, rebound globals,
// foreign objects) takes the object path, and so does every
// call in which the numeric code raised a floating-point flag on which numpy would
// warn (the caller clears the flags after taking the snapshots, calls the
// out-of-line numeric function and tests them).
#pragma once

#include <optional>

#include "geometry/lines/numeric/line.hpp"
#include "lines.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry::lines {

class FastPath {
  public:
    // Checks the module globals at this call; usable() tells the outcome.
    explicit FastPath(const Frame& f);

    bool usable() const { return usable_; }
    const numeric::Tolerances& tolerances() const { return tolerances_; }

    // The transformed end points of an exact Line, as its start_point and
    // end_point properties compute them.
    bool segment(Handle line, numeric::Segment& out) const;
    // The same, for a line whose get_line_function_parameters is called too:
    // the line's instance dict hides none of its class's methods.
    bool segment_with_own_parameters(Handle line, numeric::Segment& out) const { return segment(line, out); }
    // The double of a plain number argument (an exact float, a small int or
    // a numpy float64 scalar).
    bool number(Handle value, double& out) const;
    // The stored coordinates that Point(*value) gives: of an exact Point, or
    // of an exact tuple of two or three numbers.
    bool point_like(Handle value, numeric::Point3& out) const;
    // The transformed end points of Line(*value): of an exact Line, or of an
    // exact tuple of two point-likes; false also where the ends coincide (the
    // constructor raises, which the object path reports).
    bool new_line(Handle value, numeric::Segment& out) const;

    // Point(x, y) of two new float64 scalars, as the intersections make it.
    Object planar_point(double x, double y) const;
    // Line(Point(x0, y0), Point(x1, y1)) of new float64 scalars.
    Object planar_line(double x0, double y0, double x1, double y1) const;

  private:
    bool stored_point(Handle point, numeric::Point3& out) const;
    bool place(Handle line, numeric::Segment& out) const;

    const Frame& frame_;
    rt::Guard& guard_;
    bool usable_ = false;
    PyTypeObject* line_type_ = nullptr;
    PyTypeObject* point_type_ = nullptr;
    numeric::Tolerances tolerances_{};
};

// Point(*(matrix @ (*point, 1))[:3]) made from doubles, where the matrix is
// an exact float64 translation (or the identity) and the point an exact,
// unmodified Point of finite numbers; none otherwise.
std::optional<Object> translated_point(const Frame& f, Handle point, Handle matrix);

// Point(*value) where value is an exact Point or an exact tuple of two or
// three, each coordinate an exact int or float (no `None ==` test can run
// code then): a new Point of the same objects; none otherwise.
std::optional<Object> copied_point(const Frame& f, Handle value);

// A new numpy float64 scalar holding `value`.
Object float64(double value);

}  // namespace quarnel::geometry::lines
