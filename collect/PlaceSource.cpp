#include "collect/PlaceSource.h"

#include "collect/PlaceRecord.h"

#include <algorithm>

namespace tessary {

using namespace collect_detail;

const SearchFacts& PlaceSource::search(bool wantApi) const {
  if (wantApi && api) return *api;
  return web ? *web : *api;
}

const std::vector<const PlaceSource*>& placeSources() {
  // A new source: its file, its MapSource, and its line here.
  static const std::vector<const PlaceSource*> sources{&baiduSource(), &amapSource(), &tencentSource(),
                                                       &tiandituSource()};
  return sources;
}

const PlaceSource& placeSource(MapSource source) {
  for (const PlaceSource* s : placeSources())
    if (s->id == source) return *s;
  return *placeSources().front();
}

const PlaceSource* placeSourceNamed(std::string_view name) {
  for (const PlaceSource* s : placeSources())
    if (s->name == name) return s;
  return nullptr;
}

const PlaceSource* outlineLender() {
  for (const PlaceSource* s : placeSources())
    if (s->lendsOutlines) return s;
  return nullptr;
}

std::vector<const PlaceSource*> mergeOrder() {
  std::vector<const PlaceSource*> order = placeSources();
  std::stable_sort(order.begin(), order.end(),
                   [](const PlaceSource* a, const PlaceSource* b) { return a->mergeRank < b->mergeRank; });
  return order;
}

std::string sourceNames(std::string_view separator) {
  std::string names;
  for (const PlaceSource* s : mergeOrder()) names += (names.empty() ? "" : std::string(separator)) + s->name;
  return names;
}

std::string_view sourceName(MapSource source) { return placeSource(source).name; }

std::string serviceLabel(const std::string& service) {
  const PlaceSource* source = placeSourceNamed(service);
  return source ? source->label : service;
}

std::optional<MapSource> sourceFromName(std::string_view name) {
  const PlaceSource* s = placeSourceNamed(name);
  return s ? std::optional<MapSource>(s->id) : std::nullopt;
}

}  // namespace tessary
