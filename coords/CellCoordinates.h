#pragma once
// How the coordinate cells of the lists read: the order of the two numbers and the system they
// are in, so that the map and the GIS exports bring any list to WGS-84 with the offline
// transforms, and the offline conversion reads the pages' input lines.

#include <optional>
#include <string>
#include <string_view>

#include "coords/CoordinateJob.h"
#include "coords/Transform.h"

namespace tessary {

struct CellCoordinates {
  CoordSystem system = CoordSystem::Wgs84;
  bool latFirst = false;  // "lat,lng", the Tencent services' order; else "lng,lat" (Baidu map: "x,y")
};

// A collected place's "地图坐标" (cell) by the service that found it, as PlaceRecord::service
// names it: "baidu" Baidu's map x,y, "amap" and "tencent" GCJ-02; longitude (x) first. A place
// without a service known here (a list kept from before services were recorded) goes by its
// numbers: Baidu's map x,y are millions of metres, degrees are not.
CellCoordinates placeCoordinates(std::string_view service, std::string_view cell);
// The input lines of a coordinate page for a run's source code (0: the page's default);
// nothing where the source has no published formula (Sogou, Mapbar, Sogou Mercator).
std::optional<CellCoordinates> sourceCoordinates(CoordinatePage page, int sourceCode);
// The converted coordinates of a conversion page: Tencent GCJ-02 latitude first, Baidu BD-09
// longitude first; nothing for reverse geocoding, whose result is an address.
std::optional<CellCoordinates> resultCoordinates(CoordinatePage page);

// The cell's two numbers as a point, longitude (x) first whatever the cell's order; nothing
// when the cell is not two decimal numbers separated by ",". The range is not checked
// (validCoordinate does that).
std::optional<LngLat> readCell(std::string_view cell, CellCoordinates how);
// The point as a cell in that order, each number the shortest text that reads back the same.
std::string cellText(LngLat point, CellCoordinates how);

// A decimal number with blanks around it ("+" allowed); nothing for anything else.
std::optional<double> decimalNumber(std::string_view text);

}  // namespace tessary
