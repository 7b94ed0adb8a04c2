// Shared by the geometry module's sources: the runtime, the module's
// definition tables and helpers that several classes use.
#pragma once

#include "geometry/kernel/numeric/interrupt.hpp"
#include "runtime/definitions.hpp"
#include "runtime/errors.hpp"
#include "runtime/generator.hpp"
#include "runtime/names.hpp"
#include "runtime/operations.hpp"
#include "runtime/unpack.hpp"
#include "runtime/vocabulary.hpp"

namespace quarnel::geometry {

namespace rt = quarnel::runtime;
using namespace rt::vocabulary;

// The definitions of the module body, in source order.
const std::vector<rt::Definition>& module_definitions();

// The module globals, attributes and keywords that the module's code uses.
namespace names {
using namespace rt::names;
inline const Name x{"x"}, y{"y"}, z{"z"};
inline const Name math{"math"}, np{"np"}, trimesh{"trimesh"}, uuid{"uuid"}, copy{"copy"};
inline const Name isclose{"isclose"}, sqrt{"sqrt"}, pi{"pi"}, identity{"identity"};
// _current_next (rings.cpp), and what it looks up at its call: itertools.tee,
// bound as a module global, and the builtins next and zip.
inline const Name current_next{"_current_next"}, tee{"tee"}, next{"next"}, zip{"zip"};
// Looked up by TransformableObject's constructor and the transforms.
inline const Name translation_matrix{"translation_matrix"};
inline const Name sin{"sin"}, cos{"cos"}, acos{"acos"}, atan2{"atan2"};
inline const Name cartesian_to_spherical{"cartesian_to_spherical"},
    spherical_to_cartesian{"spherical_to_cartesian"};
inline const Name rel_tol{"rel_tol"}, abs_tol{"abs_tol"};
inline const Name isclose_atol{"ISCLOSE_ATOL"}, isclose_rtol{"ISCLOSE_RTOL"};
inline const Name Vector{"Vector"}, Point{"Point"}, Material{"Material"}, Color{"Color"}, Group{"Group"};
inline const Name GLTF{"_GLTF"}, add_geometry_to_scene{"add_geometry_to_scene"};
inline const Name transformation{"_transformation"}, identifier{"_identifier"}, to_trimesh{"_to_trimesh"};
inline const Name array{"array"}, asarray{"asarray"}, dtype{"dtype"}, float64{"float64"};
inline const Name uuid1{"uuid1"}, uuid4{"uuid4"}, hex{"hex"};
inline const Name Scene{"Scene"}, Trimesh{"Trimesh"}, base_frame{"base_frame"}, geometry{"geometry"};
inline const Name transform{"transform"}, metadata{"metadata"}, vertices{"vertices"}, faces{"faces"};
inline const Name visual{"visual"}, process{"process"}, identifier_keyword{"identifier"},
    material{"material"};
inline const Name default_identifier{"default-identifier"}, explicit_identifier{"explicit-identifier"};
}  // namespace names

// The builtin float, which numpy takes as its float64 dtype.
inline Handle float_type() { return reinterpret_cast<PyObject*>(&PyFloat_Type); }

// math.isclose(a, b, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL), every name
// looked up in the module globals at this call.
bool tolerant_isclose(const Frame& frame, Handle a, Handle b);
// math.isclose(a, b, abs_tol=ISCLOSE_ATOL), the names looked up at this call.
bool isclose_absolute(const Frame& frame, Handle a, Handle b);
// math.isclose(a, b) with its default tolerances.
bool isclose_default(const Frame& frame, Handle a, Handle b);

// The double that math's builtins read from `object` without running code:
// an exact float or a compact int, or numpy's float64 (a float subclass,
// which they read as the double it holds). numpy's type is consulted only
// for a float subclass, so ints and other objects never import it.
bool math_operand(PyObject* object, double& value);

// An Interrupt for a numeric loop that runs the interpreter's signal
// handlers at each poll; after the loop, rt::throw_current() raises what a
// handler raised when interrupt.stopped().
numeric::Interrupt interrupt_on_signals(unsigned interval = 4096);

// Color.black(): the default colour of lines, arcs and polylines, made by
// each constructor's own default expression when its def runs.
Object black_color(rt::DefinitionContext& context);

// The "list indices must be integers" / "list index out of range" rule of
// point and vector indexing: the component position 0, 1 or 2.
int coordinate_index(Handle index);

}  // namespace quarnel::geometry
