#pragma once
// Where mainland China is: the outline that decides whether the GCJ-02 offset applies, and the
// province-level shapes of China for drawing a map. Both are compiled into the program from
// geo/ChinaOutlineData.cpp, which tools/china_outline.py makes from Debian's gmt-dcw; the
// file's header says how it was made. Nothing is read at run time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geo/Transform.h"

namespace tessary {

// Mainland China: DCW's China without Hong Kong, Macao, Taiwan, Kinmen and Matsu, with the sea
// nearer to it than to any neighbour's land (split at the line of equal distance).
// WGS-84 degrees. Points on the outline itself may fall either way.
bool insideMainlandChina(double lng, double lat);
// China as its map shows it: mainland China (above), Hong Kong, Macao and Taiwan with the same
// sea band, Kinmen and Matsu. What the map counts as "in China".
bool insideChina(double lng, double lat);

// Packed rings, as the data file holds them: a point count, then that many longitude, latitude
// pairs in 1e-5 degrees (WGS-84); a ring closes on its first point.
struct ProvinceShape {
  const char* code;  // DCW's code: "GD", "XJ", ...
  const char* name;  // "广东省", ...
  const std::int32_t* rings;
  std::size_t size;
};

extern const std::int32_t kMainlandOutline[];  // rings read with the even-odd rule
extern const std::size_t kMainlandOutlineSize;
extern const ProvinceShape kProvinceShapes[];  // 34 regions, Taiwan, Hong Kong and Macao included
extern const std::size_t kProvinceShapeCount;

using Ring = std::vector<LngLat>;
std::vector<Ring> unpackRings(const std::int32_t* packed, std::size_t size);

}  // namespace tessary
