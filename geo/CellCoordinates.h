#pragma once
// How the coordinate cells of the lists read: the order of the two numbers and the system they
// are in, so that the map and the GIS exports bring any list to WGS-84 with the offline
// transforms, and the offline conversion reads the pages' input lines. Which cell of a list
// holds the point and how it reads is the list's own: collect/PlaceCoordinates for the places,
// coords/PageCoordinates for the coordinate pages.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "geo/Transform.h"
#include "text/Row.h"

namespace tessary {

struct CellCoordinates {
  CoordSystem system = CoordSystem::Wgs84;
  bool latFirst = false;  // "lat,lng", the Tencent services' order; else "lng,lat" (Baidu map: "x,y")
};

// Where a list's rows keep their point, and how that cell reads.
struct RowPoint {
  std::size_t cell = 0;
  std::function<std::optional<CellCoordinates>(const Row& row)> coordinates;
};

// The cell's two numbers as a point, longitude (x) first whatever the cell's order; nothing
// when the cell is not two decimal numbers separated by ",". The range is not checked
// (validCoordinate does that).
std::optional<LngLat> readCell(std::string_view cell, CellCoordinates how);
// The point as a cell in that order, each number the shortest text that reads back the same.
std::string cellText(LngLat point, CellCoordinates how);
// The same with each number rounded to `decimals` places, trailing zeros dropped: what the
// services answer with (6 places, about 0.1 m), for points converted here.
std::string roundedCellText(LngLat point, CellCoordinates how, int decimals = 6);

// A decimal number with blanks around it ("+" allowed); nothing for anything else.
std::optional<double> decimalNumber(std::string_view text);

// The shortest text that reads back as the same double, without an exponent.
inline constexpr std::size_t kNumberTextSize = 400;
std::string_view shortestNumberText(double value, char* buffer);

}  // namespace tessary
