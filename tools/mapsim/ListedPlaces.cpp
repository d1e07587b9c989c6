#include "ListedPlaces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace mapsim {
namespace {

Item fromPlace(const Place& p, const std::string& city, Provider provider) {
  Item item{p.title,       p.index % 7 == 0 ? "" : p.address,
            p.phone,       "",
            p.category,    "模拟省",
            city + "市",   "模拟" + std::to_string(p.index % 5 + 1) + "区",
            {p.lat, p.lng}};
  item.id = serviceId(provider, p.id);
  if (provider == Provider::Baidu) item.at = gcjToBd(item.at);
  if (provider == Provider::Tianditu) item.at = gcjToWgs(item.at);
  return item;
}

Found generic(const std::string& city, const KeywordPlan& p, Provider provider) {
  return {p.places, [=](long i) { return fromPlace(place(city, p.stem, i + 1), city, provider); }};
}

Found shared(const std::string& city, const KeywordPlan& p, Provider provider) {
  const auto& listings = sharedPlaces(city, p).listings[static_cast<int>(provider)];
  return {static_cast<long>(listings.size()), [&listings, city, p](long i) {
            const Listing& l = listings[i];
            return Item{l.name,   l.address,   l.phone,           l.id, "模拟:" + p.stem,
                        "模拟省", city + "市", l.truth->district, l.at};
          }};
}

}  // namespace

std::pair<long, long> densePosition(const DensePlace& d, Provider provider) {
  switch (provider) {
    case Provider::Baidu: return {d.bdLat, d.bdLng};
    case Provider::Tianditu: return {d.wgsLat, d.wgsLng};
    default: return {d.lat, d.lng};
  }
}

Found dense(const KeywordPlan& p, Provider provider, const std::function<bool(const DensePlace&)>& keep) {
  auto found = std::make_shared<std::vector<const DensePlace*>>();
  for (const DensePlace& d : densePlaces(p.stem, p.numbered ? p.places : kDenseDefault))
    if (keep(d)) found->push_back(&d);
  return {static_cast<long>(found->size()), [found, p, provider](long i) {
            const DensePlace& d = *(*found)[i];
            const std::string city = d.inside ? kDenseCity : "邻城";
            Item item = fromPlace(place(city, p.stem, d.index), city, provider);
            const auto [lat, lng] = densePosition(d, provider);
            item.at = LatLng{lat / 1e6, lng / 1e6};
            return item;
          }};
}

Found regionSearch(const std::string& city, const KeywordPlan& p, bool cityLimit, Provider provider) {
  if (sharedKeyword(p)) return shared(city, p, provider);
  if (city == kDenseCity)
    return dense(p, provider, [cityLimit](const DensePlace& d) { return d.inside || !cityLimit; });
  return generic(city, p, provider);
}

std::optional<std::vector<double>> numbers(const std::string& text, std::size_t count) {
  std::vector<double> out;
  const char* at = text.c_str();
  while (out.size() < count) {
    char* end = nullptr;
    double v = std::strtod(at, &end);
    if (end == at) return std::nullopt;
    out.push_back(v);
    at = end;
    if (out.size() < count) {
      if (*at != ',' && *at != '|') return std::nullopt;
      ++at;
    }
  }
  if (*at) return std::nullopt;
  return out;
}

bool within(long v, double a, double b) {
  return v >= std::lround(std::min(a, b) * 1e6) && v <= std::lround(std::max(a, b) * 1e6);
}

}  // namespace mapsim
