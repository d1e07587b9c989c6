#include "DenseCity.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "CoordinateSystems.h"
#include "PlaceData.h"

namespace mapsim {

namespace {

// The city's box; the districts fill part of it.
constexpr double kWest = 120.0, kEast = 120.4, kSouth = 30.0, kNorth = 30.3;

// Held and judged as the service writes them, to the millionth of a degree, so that whether a
// place lies inside reads the same here and in the client.
double rounded(double degrees) {
  return static_cast<double>(std::lround(degrees * 1e6)) / 1e6;
}
long micro(double degrees) {
  return std::lround(degrees * 1e6);
}

bool insideRing(const std::vector<std::pair<double, double>>& ring, double lng, double lat) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    auto [xi, yi] = ring[i];
    auto [xj, yj] = ring[j];
    if ((yi > lat) != (yj > lat) && lng < (xj - xi) * (lat - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// Whether a place at `at` (GCJ-02) lies on the given side of the city in every system. Baidu's
// and Tianditu's outlines are the corners converted one by one, which part from the converted
// border by up to a few metres; a service's outline and its places agree, so no place is made in
// between.
bool onSide(std::pair<double, double> at, bool inside) {
  static const std::vector<std::pair<double, double>> bdRing = denseOutlineBd(), wgsRing = denseOutlineWgs();
  if (insideDenseCity(at.first, at.second) != inside) return false;
  const LatLng bd = gcjToBd({at.second, at.first}), wgs = gcjToWgs({at.second, at.first});
  return insideRing(bdRing, rounded(bd.lng), rounded(bd.lat)) == inside &&
         insideRing(wgsRing, rounded(wgs.lng), rounded(wgs.lat)) == inside;
}

std::vector<DensePlace> makePlaces(const std::string& stem, long count) {
  std::uint64_t seed = 1469598103934665603ull;
  for (unsigned char c : stem) seed = (seed ^ c) * 1099511628211ull;
  Sequence random(seed ^ static_cast<std::uint64_t>(count));
  auto anywhere = [&](double margin) {
    return std::pair{rounded(kWest - margin + random.uniform() * (kEast - kWest + 2 * margin)),
                     rounded(kSouth - margin + random.uniform() * (kNorth - kSouth + 2 * margin))};
  };
  auto insidePoint = [&] {
    while (true) {
      auto at = anywhere(0);
      if (onSide(at, true)) return at;
    }
  };
  // Twelve clusters, the largest the tightest (a few hundred metres), weighed 1, 1/2, 1/3, ...
  struct Cluster {
    double lng, lat, sigma, weight;
  };
  const double sigmas[] = {0.002, 0.004, 0.008, 0.015, 0.03};
  std::vector<Cluster> clusters;
  double total = 0;
  for (int i = 0; i < 12; ++i) {
    auto [lng, lat] = insidePoint();
    clusters.push_back({lng, lat, sigmas[i % 5], 1.0 / (i + 1)});
    total += 1.0 / (i + 1);
  }
  std::vector<DensePlace> places;
  places.reserve(static_cast<std::size_t>(count + count / 10));
  for (long i = 1; i <= count; ++i) {
    double pick = random.uniform() * total;
    const Cluster* cluster = nullptr;
    if (random.uniform() < 0.85)
      for (const Cluster& c : clusters)
        if ((pick -= c.weight) <= 0 || &c == &clusters.back()) {
          cluster = &c;
          break;
        }
    std::pair<double, double> at;
    for (int tries = 0;; ++tries) {
      if (!cluster || tries == 20) {
        at = insidePoint();
        break;
      }
      at = {rounded(cluster->lng + cluster->sigma * random.normal()),
            rounded(cluster->lat + cluster->sigma * random.normal())};
      if (onSide(at, true)) break;
    }
    places.push_back({i, micro(at.second), micro(at.first), 0, 0, 0, 0, true});
  }
  for (long i = 1; i <= count / 10; ++i) {
    std::pair<double, double> at;
    do at = anywhere(0.03);
    while (!onSide(at, false));
    places.push_back({i, micro(at.second), micro(at.first), 0, 0, 0, 0, false});
  }
  for (DensePlace& d : places) {
    LatLng bd = gcjToBd({d.lat / 1e6, d.lng / 1e6});
    d.bdLat = micro(bd.lat);
    d.bdLng = micro(bd.lng);
    const LatLng wgs = gcjToWgs({d.lat / 1e6, d.lng / 1e6});
    d.wgsLat = micro(wgs.lat);
    d.wgsLng = micro(wgs.lng);
  }
  return places;
}

}  // namespace

const std::vector<std::pair<double, double>>& denseOutline() {
  // A notch in the north-east and slanted edges in the north.
  static const std::vector<std::pair<double, double>> outline{{120.00, 30.00}, {120.40, 30.00}, {120.40, 30.12},
                                                              {120.20, 30.15}, {120.14, 30.30}, {120.03, 30.28},
                                                              {120.00, 30.15}};
  return outline;
}

std::vector<std::pair<double, double>> denseOutlineBd() {
  std::vector<std::pair<double, double>> out;
  for (auto [lng, lat] : denseOutline()) {
    LatLng bd = gcjToBd({lat, lng});
    out.emplace_back(rounded(bd.lng), rounded(bd.lat));
  }
  return out;
}

std::vector<std::pair<double, double>> denseOutlineWgs() {
  std::vector<std::pair<double, double>> out;
  for (auto [lng, lat] : denseOutline()) {
    const LatLng wgs = gcjToWgs({lat, lng});
    out.emplace_back(rounded(wgs.lng), rounded(wgs.lat));
  }
  return out;
}

bool insideDenseCity(double lng, double lat) {
  return insideRing(denseOutline(), lng, lat);
}

const std::vector<DensePlace>& densePlaces(const std::string& stem, long count) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, long>, std::unique_ptr<std::vector<DensePlace>>> made;
  std::lock_guard lock(mutex);
  auto& slot = made[{stem, count}];
  if (!slot) slot = std::make_unique<std::vector<DensePlace>>(makePlaces(stem, count));
  return *slot;
}

}  // namespace mapsim
