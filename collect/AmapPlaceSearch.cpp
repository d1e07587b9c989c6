// Amap: the web site's place service, 20 places a page, the city named by the administrative
// code that the Amap city picker puts after "|" in the city line; and the keyed WebService API,
// 25 places a page, by the same code (or, for a line without one, the city's name) or by
// rectangle. The API's replies are JSON, read as such.

#include "collect/ApiJson.h"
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
  const SearchFacts& facts() const override;
  std::optional<std::string> city(std::string_view cityLine) const override { return adminCode(cityLine); }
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

namespace {

// A personal key's published allowance: 3 requests a second.
const Endpoint kApiPages{Service::AmapApi, 3, classifyAmapApiReply};

class AmapApiSearch : public PlaceSearch {
 public:
  const SearchFacts& facts() const override;
  // The code where the line has one; else the name, which the service also takes.
  std::optional<std::string> city(std::string_view cityLine) const override {
    if (auto code = adminCode(cityLine)) return code;
    std::string name = cityName(cityLine);
    if (name.empty()) return std::nullopt;
    return name;
  }
  const char* cityByNameNote(std::string_view cityLine) const override {
    return adminCode(cityLine) ? nullptr : "城市行没有高德城市代码，已按城市名搜索";
  }
  WebRequest pageRequest(const std::string& city, const std::string& keyword, int page,
                         const std::string& key) const override {
    return amapApiRegionRequest(city, keyword, page, key);
  }
  WebRequest rectangleRequest(const GeoRect& rect, const std::string& keyword, int page,
                              const std::string& key) const override {
    return amapApiRectangleRequest(rect, keyword, page, key);
  }
  SearchResult readPage(std::string_view body, const std::string&, const std::string& keyword) const override {
    return readAmapApiPlaces(body, keyword);
  }
};

WebRequest amapApiRequest(const std::string& pathAndQuery, std::string_view key) {
  WebRequest request;
  request.url = serviceUrl(Service::AmapApi, pathAndQuery + "&key=" + urlEncode(trimBlanks(key)));
  request.headers = hostLine(Service::AmapApi) + "\r\n" + kServiceUserAgentLine + "\r\n";
  return request;
}

// What the API's status "0" replies mean for the key, by infocode; codes not listed refuse this
// request only.
struct InfoCode {
  const char* code;
  ReplyKind kind;
  const char* reason;
};
constexpr InfoCode kInfoCodes[] = {
    {"10001", ReplyKind::KeyRefused, "密钥无效"},
    {"10002", ReplyKind::KeyRefused, "密钥未开通此服务"},
    {"10005", ReplyKind::KeyRefused, "密钥的IP白名单不含本机"},
    {"10009", ReplyKind::KeyRefused, "密钥与服务平台不符"},
    {"10003", ReplyKind::QuotaUsedUp, "密钥今日配额已用完"},
    {"10044", ReplyKind::AccountQuotaUsedUp, "账号今日配额已用完"},
    {"10004", ReplyKind::OverLimit, ""},
    {"10019", ReplyKind::OverLimit, ""},
    {"10020", ReplyKind::OverLimit, ""},
    {"10021", ReplyKind::OverLimit, ""},
    {"10015", ReplyKind::Unreadable, ""},  // the service's own timeout or load: ask again
    {"10016", ReplyKind::Unreadable, ""},
};

const SearchFacts kApiSearch{MapSource::Amap, true, 25, 200, 1000, kApiPages, CoordSystem::Gcj02, AreaSearch::Rectangle,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<AmapApiSearch>(); }};
const SearchFacts& AmapApiSearch::facts() const { return kApiSearch; }

const SearchFacts kWebSearch{MapSource::Amap, false, 20, 0, 0, kPages, CoordSystem::Gcj02, AreaSearch::None,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<AmapPlaceSearch>(); }};
const SearchFacts& AmapPlaceSearch::facts() const { return kWebSearch; }
}  // namespace

WebRequest amapApiRegionRequest(std::string_view city, std::string_view keyword, int page, std::string_view key) {
  return amapApiRequest("/v3/place/text?keywords=" + urlEncode(keyword) + "&city=" + urlEncode(city) +
                            "&citylimit=true&offset=25&page=" + std::to_string(page) + "&extensions=all",
                        key);
}

WebRequest amapApiRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key) {
  // Longitude first; the two opposite corners name the rectangle.
  const std::string polygon = degreesText(rect.west) + "," + degreesText(rect.south) + "|" +
                              degreesText(rect.east) + "," + degreesText(rect.north);
  return amapApiRequest("/v3/place/polygon?polygon=" + urlEncode(polygon) + "&keywords=" + urlEncode(keyword) +
                            "&offset=25&page=" + std::to_string(page) + "&extensions=all",
                        key);
}

SearchResult readAmapApiPlaces(std::string_view body, const std::string& keyword) {
  SearchResult result;
  auto reply = jsonObject(body);
  if (!reply) {
    result.refusal = kUnreadableReply;
    return result;
  }
  if (jsonField(*reply, "status") != "1") {
    result.refusal = jsonField(*reply, "info") + "(" + jsonField(*reply, "infocode") + ")";
    return result;
  }
  result.totalCount = jsonCount(*reply, "count");
  auto pois = reply->find("pois");
  if (pois == reply->end() || !pois->is_array()) return result;
  for (const auto& poi : *pois) {
    if (!poi.is_object()) continue;
    ++result.entries;
    const std::string location = jsonField(poi, "location");
    const auto comma = location.find(',');
    if (comma == std::string::npos) continue;
    PlaceRecord r;
    r.title = jsonField(poi, "name");
    r.address = jsonField(poi, "address");
    r.coordinate = coordinateCell(location.substr(0, comma), location.substr(comma + 1));
    r.serviceId = jsonField(poi, "id");
    r.phone = jsonField(poi, "tel");
    const std::string type = jsonField(poi, "type");
    r.trade = type.empty() ? keyword : type;
    const std::string city = jsonField(poi, "cityname"), district = jsonField(poi, "adname");
    r.area = (district.empty() || district == city) ? city : city + district;
    result.places.push_back(std::move(r));
  }
  return result;
}

ReplyVerdict classifyAmapApiReply(const std::string& body) {
  auto reply = jsonObject(body);
  if (!reply) return {ReplyKind::Unreadable, {}};
  if (jsonField(*reply, "status") == "1") return {ReplyKind::Good, {}};
  const std::string infocode = jsonField(*reply, "infocode");
  for (const InfoCode& c : kInfoCodes)
    if (infocode == c.code)
      return {c.kind, c.kind == ReplyKind::KeyRefused || c.kind == ReplyKind::QuotaUsedUp
                          ? std::string(c.reason) + "(" + infocode + " " + jsonField(*reply, "info") + ")"
                          : std::string()};
  return {ReplyKind::Good, {}};
}

namespace collect_detail {
const PlaceSource& amapSource() {
  static const PlaceSource source{MapSource::Amap,        "amap",
                                  "高德地图",             "amap",
                                  "TESSARY_AMAP_KEY",     "请先选择城市输入关键词",
                                  "缺少高德城市代码，已跳过", &kWebSearch,
                                  &kApiSearch};
  return source;
}
}  // namespace collect_detail

}  // namespace tessary
