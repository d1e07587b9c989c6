#pragma once
// The simulator's dense city, 稠城: a city whose places for one keyword run into the thousands,
// clustered unevenly, inside an outline that is no rectangle, with a neighbour's places around it.
// Tencent, Amap, Baidu and Tianditu all serve it: the same places under the same titles, in
// GCJ-02 at Tencent and Amap, in BD-09 at Baidu and in WGS-84 at Tianditu, each service with ids
// of its own. Its city code is
// 990100 (Tencent's district id, Amap's adcode); Baidu knows it by its name.

#include <string>
#include <vector>

namespace mapsim {

inline constexpr const char* kDenseCity = "稠城";
inline constexpr const char* kDenseCityId = "990100";
// Places a keyword has in the dense city when it names no number ("餐厅"); "餐厅#20000" has 20,000.
inline constexpr long kDenseDefault = 5000;

struct DensePlace {
  long index = 0;             // from 1, separately inside the city and outside it
  long lat = 0, lng = 0;      // GCJ-02, millionths of a degree
  long bdLat = 0, bdLng = 0;  // the same place in BD-09, as Baidu writes it
  long wgsLat = 0, wgsLng = 0;  // and in WGS-84, as Tianditu writes it
  bool inside = false;
};

// The places of a keyword stem: `count` inside the city, in index order, then a tenth as many
// outside it, within a few kilometres of its edge.
const std::vector<DensePlace>& densePlaces(const std::string& stem, long count);

// The city's outline: longitude, latitude (GCJ-02, or BD-09 for Baidu, WGS-84 for Tianditu).
const std::vector<std::pair<double, double>>& denseOutline();
std::vector<std::pair<double, double>> denseOutlineBd();
std::vector<std::pair<double, double>> denseOutlineWgs();

bool insideDenseCity(double lng, double lat);

}  // namespace mapsim
