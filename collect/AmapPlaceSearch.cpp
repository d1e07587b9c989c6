// Amap: the web site's place service, 20 places a page, the city named by the administrative
// code that the Amap city picker puts after "|" in the city line.

#include "collect/PlaceSearch.h"
#include "net/PatternMatcher.h"
#include "text/TextServices.h"

namespace tessary {

using namespace collect_detail;

namespace {

constexpr const char* kNoResultMarker = ">0个结果</h5>";
constexpr const char* kPlacePattern =
    "address\":\"(.*?)\",\"cinemazuo_flag\":\"0\",\"diner_flag\":\"0\",\"id\":\".*?\",\"name\":"
    "\"(.*?)\".*?\"location\":{\"lat\":(.*?),\"lng\":(.*?)}.*?pguid\":\"(.*?)\",\"dynamic\":{},"
    "\".*?\"tel\":\"(.*?)\",\".*?cityname\":\"(.*?)\"";
// Every entry carries one "pguid", read or not.
constexpr const char* kEntryMark = "pguid\":\"";
// The site's answer to a client that asks too fast.
constexpr const char* kRateLimitPattern = "^\\s*{\"status\":\"6\"";

// The administrative code after "|", or nothing when the line has none.
std::optional<std::string> adminCode(std::string_view cityLine) {
  auto bar = cityLine.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  std::string code{trimBlanks(cityLine.substr(bar + 1))};
  if (code.empty()) return std::nullopt;
  return code;
}

// The web site publishes no limit; 10 requests a second keep a long run from being turned away.
const Endpoint kPages{Service::Amap, 10, classifyAmapPlaceReply};

class AmapPlaceSearch : public PlaceSearch {
 public:
  MapSource source() const override { return MapSource::Amap; }
  std::size_t pageSize() const override { return 20; }
  std::optional<std::string> city(std::string_view cityLine) const override { return adminCode(cityLine); }
  const Endpoint& pageEndpoint() const override { return kPages; }
  WebRequest pageRequest(const std::string& code, const std::string& keyword, int page,
                         const std::string&) const override {
    return amapPlaceRequest(code, keyword, page);
  }
  SearchResult readPage(std::string_view body, const std::string&, const std::string& keyword) const override {
    return readAmapPlaces(body, keyword);
  }
};

}  // namespace

WebRequest amapPlaceRequest(std::string_view adminCode, std::string_view keyword, int page) {
  WebRequest request;
  request.url = serviceUrl(
      Service::Amap,
      "/service/poiInfo?query_type=TQUERY&pagesize=20&pagenum=" + std::to_string(page) +
          "&qii=true&cluster_state=5&need_utd=true&utd_sceneid=1000&div=PC1000"
          "&addr_poi_merge=true&is_classify=true&city=" +
          urlEncode(adminCode) +
          "&geoobj=104.301235%7C28.621199%7C104.960415%7C28.898995&keywords=" +
          urlEncode(keyword));
  request.headers = hostLine(Service::Amap) + "\r\n" + kServiceUserAgentLine + "\r\n";
  return request;
}

SearchResult readAmapPlaces(std::string_view body, const std::string& keyword) {
  SearchResult result;
  if (body.find(kNoResultMarker) != std::string_view::npos) {
    result.noResults = true;
    return result;
  }
  PatternMatcher m;
  m.run(kPlacePattern, body);
  for (int i = 0; i < m.count(); ++i) {
    PlaceRecord r;
    r.address = decodeEscapes(m.groupText(i, 0));
    r.title = decodeEscapes(m.groupText(i, 1));
    r.coordinate = coordinateCell(decodeEscapes(m.groupText(i, 3)), decodeEscapes(m.groupText(i, 2)));
    r.serviceId = decodeEscapes(m.groupText(i, 4));
    r.phone = decodeEscapes(m.groupText(i, 5));
    r.area = decodeEscapes(m.groupText(i, 6));
    r.trade = keyword;  // the reply names no category; the place was found under the keyword
    result.places.push_back(std::move(r));
  }
  result.entries = std::max(result.places.size(), occurrences(body, kEntryMark));
  return result;
}

ReplyVerdict classifyAmapPlaceReply(const std::string& body) {
  PatternMatcher limited;
  limited.run(kRateLimitPattern, body, false, false, false);
  if (limited.count() > 0) return {ReplyKind::OverLimit, {}};
  if (!trimBlanks(body.substr(0, 64)).starts_with("{") && body.find(kNoResultMarker) == std::string::npos)
    return {ReplyKind::Unreadable, {}};
  return {ReplyKind::Good, {}};
}

namespace collect_detail {
std::unique_ptr<PlaceSearch> makeAmapSearch() { return std::make_unique<AmapPlaceSearch>(); }
}  // namespace collect_detail

}  // namespace tessary
