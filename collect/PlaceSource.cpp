#include "collect/PlaceSource.h"

namespace tessary {

using namespace collect_detail;

const SearchFacts& PlaceSource::search(bool wantApi) const {
  if (wantApi && api) return *api;
  return web ? *web : *api;
}

const std::vector<const PlaceSource*>& placeSources() {
  // A new source: its file(s), its MapSource, and its line here.
  static const std::vector<const PlaceSource*> sources{&baiduSource(), &amapSource(), &tencentSource()};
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

std::string_view sourceName(MapSource source) { return placeSource(source).name; }

std::optional<MapSource> sourceFromName(std::string_view name) {
  const PlaceSource* s = placeSourceNamed(name);
  return s ? std::optional<MapSource>(s->id) : std::nullopt;
}

}  // namespace tessary
