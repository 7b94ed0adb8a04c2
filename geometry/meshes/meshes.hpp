// Shared by the sources of Triangle and TriangleAssembly: the names that
// their object paths look up and their fast paths rely on.
#pragma once

#include "geometry/geometry.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry {

namespace mesh_names {
// The module global Triangle: the class whose instances keep `profile`.
inline const Name Triangle{"Triangle"}, TriangleAssembly{"TriangleAssembly"};
// A triangle's fields: its corners and their coordinates read at construction.
inline const Name profile{"profile"}, vertices{"vertices"};
// The fields in which a Point keeps its coordinates.
inline const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};
}  // namespace mesh_names

}  // namespace quarnel::geometry
