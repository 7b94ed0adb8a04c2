// Shared by the geographic classes: the converter as GeoPoint reaches it.
#pragma once

#include <array>

#include "geometry/geometry.hpp"

namespace quarnel::geometry::geo {

// `lat, lon = RDWGSConverter.from_rd_to_wgs(coords)`, the class and its
// member looked up at this call.
std::array<Object, 2> rd_to_wgs_unpacked(const Frame& frame, Handle coords);

// `x, y = RDWGSConverter.from_wgs_to_rd((latitude, longitude))`, likewise.
std::array<Object, 2> wgs_to_rd_unpacked(const Frame& frame, Handle latitude, Handle longitude);

}  // namespace quarnel::geometry::geo
