#pragma once
// The places a keyed search lists, as one service lists them: the generated places of any city
// (PlaceData.h), the dense city's (DenseCity.h) and the shared keywords' (SharedPlaces.h), each in
// the service's own system under the service's own ids. The keyed place APIs draw on these.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CoordinateSystems.h"
#include "DenseCity.h"
#include "PlaceData.h"
#include "SharedPlaces.h"

namespace mapsim {

// One place as a service lists it, in the service's own system.
struct Item {
  std::string name, address, phone, id, category, province, city, district;
  LatLng at;
};

struct Found {
  long count = 0;
  std::function<Item(long)> at;  // item i, from 0
};

// The dense city's places that `keep` takes, in their order.
Found dense(const KeywordPlan& p, Provider provider, const std::function<bool(const DensePlace&)>& keep);
// The places of a region search of a city: the shared keyword's, the dense city's (with its
// neighbour's unless the search keeps to the city), or the generated ones.
Found regionSearch(const std::string& city, const KeywordPlan& p, bool cityLimit, Provider provider);
// The dense place's position in the service's system, in millionths of a degree: lat, lng.
std::pair<long, long> densePosition(const DensePlace& d, Provider provider);

// `count` numbers parted by "," or "|"; nothing for any other text.
std::optional<std::vector<double>> numbers(const std::string& text, std::size_t count);
// Whether v (millionths of a degree) lies between a and b (degrees), edges included.
bool within(long v, double a, double b);

}  // namespace mapsim
