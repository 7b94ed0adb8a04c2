// Shared by the geographic classes: the converter as GeoPoint reaches it.
#pragma once

#include <array>

#include "geometry/kernel/kernel.hpp"

namespace quarnel::geometry::geo {

enum class Direction { rd_to_wgs, wgs_to_rd };

// `a, b = RDWGSConverter.from_rd_to_wgs(coords)` (or from_wgs_to_rd), the
// class and its member looked up at this call.
std::array<py::object, 2> convert_and_unpack(const Frame& frame, Direction direction, py::handle coords);

}  // namespace quarnel::geometry::geo
