#pragma once
// Shared places, for merging the services' lists: a keyword beginning with "共有" ("共有咖啡",
// "共有咖啡#200"; 120 places unless it names a number) has, in every city, one list of true places
// (brands and branches: "星巴克(漕溪北路店)"). Each service lists its own overlapping subset of
// them, every listing within 30 m of the truth, in the service's own system, under its own id,
// with its own name variant (brackets of either width, "星巴克 漕溪北路店", no branch at all,
// letter case, full-width letters and digits), phone and address variants. Every true place is
// listed by one service at least. Two traps come every 20 places: place 20k+10 has the very name
// of place 20k+9, 300 to 1000 m away; place 20k+20 is another brand in the building of place
// 20k+19 (same address, within 15 m). Every service lists both places of a trap. Places of one
// brand stand 400 m apart at least (traps aside, as far as room allows: it does for the default).
//
// The services list them through their keyed searches of a city: Tencent, Amap's
// "/v3/place/text", Baidu's "/place/v2/search" and Tianditu's "/v2/search". Tianditu, the
// latest, lists its own share of them beside the others' without changing theirs.

#include <string>
#include <vector>

#include "CoordinateSystems.h"
#include "PlaceData.h"

namespace mapsim {

enum class Provider { Amap, Baidu, Tencent, Tianditu };
inline constexpr int kProviders = 4;

struct TruePlace {
  long index = 0;  // from 1
  std::string name, phone, address, district;
  LatLng wgs;
  std::string trap;  // "", "same-name:N" or "same-building:N", N the other place's index
};

struct Listing {
  const TruePlace* truth = nullptr;
  std::string id, name, phone, address;
  LatLng at;  // in the service's system, rounded as it writes it
};

struct SharedList {
  std::vector<TruePlace> truth;
  std::vector<Listing> listings[kProviders];  // by Provider
};

// An id in the service's own form (Amap "B0" and 8 letters or digits, Baidu 24 hex digits,
// Tencent 19 digits, Tianditu 16 upper-case hex digits), fixed by the seed.
std::string serviceId(Provider provider, const std::string& seed);

bool sharedKeyword(const KeywordPlan& plan);
// The shared places of a city (as bareCity names it) and keyword.
const SharedList& sharedPlaces(const std::string& city, const KeywordPlan& plan);

}  // namespace mapsim
