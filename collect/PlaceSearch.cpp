#include "collect/PlaceSearch.h"

#include "text/TextServices.h"

namespace tessary {

using namespace collect_detail;

std::unique_ptr<PlaceSearch> makePlaceSearch(MapSource source, bool api) {
  return placeSource(source).search(api).make();
}

long pagesFor(long count, std::size_t pageSize) {
  // Divided before rounding up: a count near the largest long must not overflow.
  const long size = static_cast<long>(pageSize);
  if (count <= 0) return 0;
  return count / size + (count % size != 0 ? 1 : 0);
}

bool PlaceSearch::lastPage(const SearchResult& result, int page) const {
  if (result.noResults || result.places.empty()) return true;
  if (result.entries < pageSize()) return true;
  if (result.totalCount && page >= pagesFor(*result.totalCount, pageSize())) return true;
  return false;
}

std::string cityName(std::string_view cityLine) {
  return std::string(trimBlanks(cityLine.substr(0, cityLine.find('|'))));
}

std::optional<std::string> PlaceSearch::city(std::string_view cityLine) const {
  std::string name = cityName(cityLine);
  if (name.empty()) return std::nullopt;
  return name;
}

namespace collect_detail {

std::size_t occurrences(std::string_view text, std::string_view needle) {
  if (needle.empty()) return 0;
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}


}  // namespace collect_detail
}  // namespace tessary
