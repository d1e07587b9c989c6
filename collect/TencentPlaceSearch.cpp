// Tencent: the location service's place search, 20 places a page, signed with the user's key.
// The reply is indented JSON over many lines; the count pattern and two entry patterns (for
// entries with and without a "pano" object) read it line by line, and a third beside them
// reads each entry's id and phone.

#include <algorithm>
#include <iterator>

#include "collect/PlaceSearch.h"
#include "net/PatternMatcher.h"
#include "net/TencentStatus.h"
#include "text/TextServices.h"

namespace tessary {

using namespace collect_detail;

namespace {

constexpr const char* kCountPattern = "\"count\": (.*?),";
// Every entry has one "title" line, read or not.
constexpr const char* kEntryMark = "\"title\": \"";

struct Line {
  int indent;
  const char* text;
};

std::string joinLines(std::initializer_list<Line> lines) {
  std::string pattern;
  for (const Line& l : lines) pattern += std::string(l.indent, ' ') + l.text + "\n";
  return pattern;
}

// The published allowance of a personal key: 5 requests a second.
const Endpoint kPages{Service::Tencent, 5, classifyTencentReply};

class TencentPlaceSearch : public PlaceSearch {
 public:
  const SearchFacts& facts() const override;
  WebRequest pageRequest(const std::string& city, const std::string& keyword, int page,
                         const std::string& key) const override {
    return tencentPlaceRequest(city, keyword, page, key);
  }
  WebRequest rectangleRequest(const GeoRect& rect, const std::string& keyword, int page,
                              const std::string& key) const override {
    return tencentRectangleRequest(rect, keyword, page, key);
  }
  SearchResult readPage(std::string_view body, const std::string&, const std::string&) const override {
    return readTencentPlaces(body);
  }
};

}  // namespace

const std::string& tencentPatternA() {
  static const std::string pattern = joinLines({
      {0, "title\": \"(.*?)\","},
      {12, "\"address\": \"(.*?)\","},
      {12, "\"tel\": \".*?\","},
      {12, "\"category\": \"(.*?)\","},
      {12, "\"type\": 0,"},
      {12, "\"location\": {"},
      {16, "\"lat\": (.*?),"},
      {16, "\"lng\": (.*?)"},
      {12, "},"},
      {12, "\"pano\": {"},
      {16, "\"id\": \".*?\","},
      {16, "\"heading\": null,"},
      {16, "\"pitch\": null,"},
      {16, "\"zoom\": null"},
      {12, "},"},
      {12, "\"ad_info\": {"},
      {16, "\"adcode\": .*?,"},
      {16, "\"province\": \".*?\","},
      {16, "\"city\": \"(.*?)\","},
      {16, "\"district\": \"(.*?)\""},
      {12, "}"},
  });
  return pattern;
}

const std::string& tencentPatternB() {
  static const std::string pattern = joinLines({
      {0, "\"title\": \"(.*?)\","},
      {12, "\"address\": \"(.*?)\","},
      {12, "\"tel\": \" \","},
      {12, "\"category\": \"(.*?)\","},
      {12, "\"type\": 0,"},
      {12, "\"location\": {"},
      {16, "\"lat\": (.*?),"},
      {16, "\"lng\": (.*?)"},
      {12, "},"},
      {12, "\"ad_info\": {"},
      {16, "\"adcode\":.*?,"},
      {16, "\"province\": \".*?\","},
      {16, "\"city\": \"(.*?)\","},
      {16, "\"district\": \"(.*?)\""},
  });
  return pattern;
}

namespace {
// The head of an entry, read beside the two patterns: the place's id on the line before its
// title, and its phone, which neither pattern keeps.
const std::string& tencentEntryHeadPattern() {
  static const std::string pattern = joinLines({
      {0, "\"id\": \"(.*?)\","},
      {12, "\"title\": \".*?\","},
      {12, "\"address\": \".*?\","},
      {12, "\"tel\": \"(.*?)\","},
  });
  return pattern;
}
}  // namespace

namespace collect_detail {
WebRequest tencentServiceRequest(const std::string& pathAndQuery, std::string_view key) {
  WebRequest request;
  request.url = serviceUrl(Service::Tencent, pathAndQuery + "&key=" + urlEncode(trimBlanks(key)));
  request.headers = hostLine(Service::Tencent) + "\r\n" + kServiceUserAgentLine + "\r\n";
  return request;
}
}  // namespace collect_detail

namespace {
// The region and rectangle searches differ only in their boundary.
WebRequest tencentSearchRequest(const std::string& boundary, std::string_view keyword, int page, std::string_view key) {
  return tencentServiceRequest("/ws/place/v1/search?boundary=" + boundary + "&keyword=" + urlEncode(keyword) +
                                   "&page_size=20&orderby=_distance&page_index=" + std::to_string(page),
                               key);
}
}  // namespace

WebRequest tencentPlaceRequest(std::string_view cityName, std::string_view keyword, int page,
                               std::string_view key) {
  return tencentSearchRequest("region(" + urlEncode(cityName) + ",0)", keyword, page, key);
}

WebRequest tencentRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key) {
  return tencentSearchRequest("rectangle(" + boundsText(rect) + ")", keyword, page, key);
}

SearchResult readTencentPlaces(std::string_view body) {
  SearchResult result;
  // Statuses about the key or the pace never reach here; any other is the service refusing
  // this request.
  if (auto status = readTencentStatus(body); status && status->code != 0) {
    result.refusal = status->message;
    return result;
  }
  PatternMatcher count;
  count.run(kCountPattern, body, false, false, false);
  if (count.count() > 0) {
    try {
      std::size_t used = 0;
      std::string text = count.groupText(0, 0);
      long n = std::stol(text, &used);
      if (used == text.size() && n >= 0) result.totalCount = n;
    } catch (const std::exception&) {
    }
  }
  PatternMatcher a;
  PatternMatcher b;
  PatternMatcher heads;
  a.run(tencentPatternA(), body);
  b.run(tencentPatternB(), body);
  heads.run(tencentEntryHeadPattern(), body);
  // A place's head is the one whose text holds the start of its match (positions count
  // characters, so a head's end does too).
  struct Head {
    long begin, end;
    int match;
  };
  std::vector<Head> spans;
  for (int i = 0; i < heads.count(); ++i) {
    const std::string text = heads.matchText(i);
    const long length = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    spans.push_back({heads.matchPosition(i), heads.matchPosition(i) + length, i});
  }
  auto headOf = [&](long position) -> const Head* {
    auto after = std::upper_bound(spans.begin(), spans.end(), position,
                                  [](long p, const Head& h) { return p < h.begin; });
    if (after == spans.begin() || position >= std::prev(after)->end) return nullptr;
    return &*std::prev(after);
  };
  // Both patterns' matches, in the order the reply lists them.
  std::vector<std::pair<long, PlaceRecord>> found;
  for (const PatternMatcher* m : {&a, &b}) {
    for (int i = 0; i < m->count(); ++i) {
      PlaceRecord r;
      r.title = decodeEscapes(m->groupText(i, 0));
      r.address = decodeEscapes(m->groupText(i, 1));
      r.trade = decodeEscapes(m->groupText(i, 2));
      r.coordinate = coordinateCell(decodeEscapes(m->groupText(i, 4)), decodeEscapes(m->groupText(i, 3)));
      std::string city = decodeEscapes(m->groupText(i, 5));
      std::string district = decodeEscapes(m->groupText(i, 6));
      r.area = (district.empty() || district == city) ? city : city + district;
      if (const Head* head = headOf(m->matchPosition(i))) {
        r.serviceId = decodeEscapes(heads.groupText(head->match, 0));
        // A tel of one blank is the service's way of giving none.
        r.phone = std::string(trimBlanks(decodeEscapes(heads.groupText(head->match, 1))));
      }
      found.emplace_back(m->matchPosition(i), std::move(r));
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& f : found) result.places.push_back(std::move(f.second));
  result.entries = std::max(result.places.size(), occurrences(body, kEntryMark));
  return result;
}

namespace {
// The place search pages through the first 200 places of a query only.
const SearchFacts kApiSearch{MapSource::Tencent, true, 20, 200, 0, kPages, CoordSystem::Gcj02, AreaSearch::Rectangle,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<TencentPlaceSearch>(); }};
const SearchFacts& TencentPlaceSearch::facts() const { return kApiSearch; }
}  // namespace

namespace collect_detail {
const PlaceSource& tencentSource() {
  static const PlaceSource source{MapSource::Tencent,   "tencent",
                                  "腾讯地图",           "tencent",
                                  "TESSARY_TENCENT_KEY", "请先输入城市名/关键词/密钥",
                                  "未找到城市，已跳过",   nullptr,
                                  &kApiSearch};
  return source;
}
}  // namespace collect_detail

}  // namespace tessary
