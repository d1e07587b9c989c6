#pragma once
// How a collected place's "地图坐标" cell reads, for the map and the GIS exports.

#include <string_view>

#include "geo/CellCoordinates.h"

namespace tessary {

// A collected place's "地图坐标" (cell) by the service that found it, as PlaceRecord::service
// names it (or by its label, "百度"): the coordinate system of its record's searches ("baidu"
// Baidu's map x,y or BD-09 degrees, "amap" and "tencent" GCJ-02, "tianditu" WGS-84); longitude
// (x) first. A place without a service known here (a list kept
// from before services were recorded) goes by its numbers: Baidu's map x,y are millions of
// metres, degrees are not.
CellCoordinates placeCoordinates(std::string_view service, std::string_view cell);
// Collected places, as PlaceRecord::fields() lays them out: "地图坐标" by the service.
RowPoint placePoint();

}  // namespace tessary
