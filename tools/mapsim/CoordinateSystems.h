#pragma once
// The services' coordinate systems as the simulator writes them: the same true place is WGS-84
// in the simulator's truth and at Tianditu, GCJ-02 at Tencent and Amap, BD-09 at Baidu. The simulator keeps
// formulas of its own so that a fault in the program's conversions cannot hide in its oracle.

namespace mapsim {

struct LatLng {
  double lat = 0, lng = 0;
};

LatLng wgsToGcj(LatLng wgs);
LatLng gcjToBd(LatLng gcj);
// The WGS-84 point that GCJ-02 shifts to `gcj`, to well under a millimetre.
LatLng gcjToWgs(LatLng gcj);
// Great-circle distance in metres on a sphere of radius 6378137 m.
double metresBetween(LatLng a, LatLng b);
// The point `metres` away from `from` in the direction `bearing` (radians from north).
LatLng offsetBy(LatLng from, double metres, double bearing);

}  // namespace mapsim
