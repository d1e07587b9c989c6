#pragma once
// The simulator's dense city, 稠城: a city whose places for one keyword run into the thousands,
// clustered unevenly, inside an outline that is no rectangle, with a neighbour's places around it.
// Its region search and every rectangle search report the true count but page out at most 200
// places a query, as the real service does; the district service gives its id and its outline.

#include <string>
#include <vector>

namespace mapsim {

inline constexpr const char* kDenseCity = "稠城";
inline constexpr const char* kDenseCityId = "990100";
// Places a keyword has in the dense city when it names no number ("餐厅"); "餐厅#20000" has 20,000.
inline constexpr long kDenseDefault = 5000;

struct DensePlace {
  long index = 0;         // from 1, separately inside the city and outside it
  long lat = 0, lng = 0;  // millionths of a degree
  bool inside = false;
};

// The places of a keyword stem: `count` inside the city, in index order, then a tenth as many
// outside it, within a few kilometres of its edge.
const std::vector<DensePlace>& densePlaces(const std::string& stem, long count);

// The city's outline: longitude, latitude.
const std::vector<std::pair<double, double>>& denseOutline();

bool insideDenseCity(double lng, double lat);

}  // namespace mapsim
