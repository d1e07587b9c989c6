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
  // A page of entries that are no places (bus stops) is still a page: only an empty one ends.
  if (result.noResults || result.entries == 0) return true;
  if (result.entries < pageSize()) return true;
  if (result.totalCount && page >= pagesFor(*result.totalCount, pageSize())) return true;
  return false;
}

std::string cityName(std::string_view cityLine) {
  return std::string(trimBlanks(cityLine.substr(0, cityLine.find('|'))));
}

std::optional<std::string> cityCode(std::string_view cityLine) {
  const auto bar = cityLine.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  std::string code{trimBlanks(cityLine.substr(bar + 1))};
  if (code.empty()) return std::nullopt;
  return code;
}

std::optional<std::string> PlaceSearch::city(std::string_view cityLine) const {
  std::string name = cityName(cityLine);
  if (name.empty()) return std::nullopt;
  return name;
}

std::string SearchResult::malformedText() const {
  std::string text = "回复格式异常：" + malformed;
  if (unreadablePlaces > 1) text += "（共" + std::to_string(unreadablePlaces) + "个地点未能读取）";
  return text;
}

namespace collect_detail {

void listUnreadable(SearchResult& result, const char* list) {
  result.places.clear();
  result.entries = 0;
  result.malformed = std::string("没有地点列表（\"") + list + "\"）";
}

bool readablePosition(SearchResult& result, std::size_t index, const std::string& title, std::optional<double> x,
                      std::optional<double> y, CoordSystem system, const std::string& shown) {
  const char* problem = nullptr;
  if (!x || !y) {
    problem = "的坐标无法识别";
  } else {
    // Baidu's map x,y are a position where they are on its map and convert to one.
    const LngLat p{*x, *y};
    const bool inRange = system == CoordSystem::Bd09Mc
                             ? validCoordinate(p, system) &&
                                   validCoordinate(transform(p, CoordSystem::Bd09Mc, CoordSystem::Bd09), CoordSystem::Bd09)
                             : validCoordinate(p, system);
    if (!inRange) problem = "的坐标超出范围";
  }
  if (!problem) return true;
  if (result.unreadablePlaces++ == 0) {
    // What the reply gave, cut short: the log shows where the fault lies, not the whole reply.
    std::string given = shown.size() > 60 ? shown.substr(0, 60) + "…" : shown;
    result.malformed = "第" + std::to_string(index) + "个地点" + (title.empty() ? "" : "“" + title + "”") + problem +
                       "（" + given + "）";
  }
  return false;
}

}  // namespace collect_detail
}  // namespace tessary
