// Baidu: a city lookup on the map site turns the city name into Baidu's city code, then the
// map API's place search returns 10 places a page for that code. Both replies are script
// callbacks read with patterns. And the keyed place API (/place/v2/search, the key Baidu's
// coordinate conversion takes): 20 places a page by city name, by circle, or by rectangle where
// the key has the permission; its replies are JSON, read as such.

#include "collect/ApiJson.h"
#include "collect/PlaceSearch.h"
#include "net/PatternMatcher.h"
#include "text/TextServices.h"

namespace tessary {

using namespace collect_detail;

namespace {

constexpr const char* kCityCodePattern = "\"cname\":\".*?\",\"code\":(\\d+),";
constexpr const char* kPlacePattern =
    "\"markv\":.*?},\"name\":\"(.*?)\",.*?\"phone\":\"(.*?)\",\"poi_address\":\"(.*?)\","
    "\"point\":{\"x\":(.*?),\"y\":(.*?)},.*?\"tag\":\"(.*?)\".*?\"ty\":.*?,\"uid\":\"(.*?)\"";
// Every entry carries one "uid", read or not.
constexpr const char* kEntryMark = "\"uid\":\"";
// The map sites answer a too-eager client with a status instead of results.
constexpr const char* kRateLimitPattern = "\"status\":(40[12]),";
constexpr const char* kPlaceCallback = "BMap._rd._cbk11996";

// A reply is the callback we named wrapped around an object, or the bare object.
ReplyVerdict classifyReply(const std::string& body, const char* callback) {
  PatternMatcher limited;
  limited.run(kRateLimitPattern, body, false, false, false);
  if (limited.count() > 0) return {ReplyKind::OverLimit, {}};
  std::string start{trimBlanks(std::string_view(body).substr(0, 64))};
  if (body.find(callback) != std::string::npos || start.starts_with("{")) return {ReplyKind::Good, {}};
  return {ReplyKind::Unreadable, {}};
}

// The map site and the map API's web search take no key; 20 requests a second keep a long run
// from being turned away.
const Endpoint kLookup{Service::BaiduMap, 20, classifyBaiduLookupReply};
const Endpoint kPages{Service::BaiduApi, 20, classifyBaiduPlaceReply};

class BaiduPlaceSearch : public PlaceSearch {
 public:
  const SearchFacts& facts() const override;

  const Endpoint* lookupEndpoint() const override { return &kLookup; }
  WebRequest lookupRequest(const std::string& name) const override {
    return baiduCityLookupRequest(name, timeStamp());
  }
  std::optional<std::string> readLookup(std::string_view body) const override { return readBaiduCityCode(body); }

  WebRequest pageRequest(const std::string& code, const std::string& keyword, int page,
                         const std::string&) const override {
    return baiduPlaceRequest(code, keyword, page);
  }
  SearchResult readPage(std::string_view body, const std::string& name, const std::string&) const override {
    return readBaiduPlaces(body, name);
  }
};

}  // namespace

WebRequest baiduCityLookupRequest(std::string_view cityName, std::string_view time) {
  WebRequest request;
  request.url = serviceUrl(Service::BaiduMap,
                           "/?newmap=1&qt=cur&callback=setCurrentCity&ie=utf-8&wd=" +
                               urlEncode(cityName) + "&oue=1&res=jc&t=" + std::string(time));
  request.headers = hostLine(Service::BaiduMap) + "\r\n" + kServiceUserAgentLine + "\r\n" +
                    "Referer: http://" + std::string(publicHost(Service::BaiduApi)) +
                    "/lbsapi/getpoint/index.html\r\n";
  return request;
}

WebRequest baiduPlaceRequest(std::string_view cityCode, std::string_view keyword, int page) {
  WebRequest request;
  // The service counts pages from 0.
  request.url = serviceUrl(Service::BaiduApi, "/?qt=s&c=" + urlEncode(cityCode) + "&wd=" +
                                                  urlEncode(keyword) + "&rn=10&pn=" +
                                                  std::to_string(page - 1) +
                                                  "&ie=utf-8&oue=1&res=api&callback=" +
                                                  kPlaceCallback);
  request.headers = hostLine(Service::BaiduApi) + "\r\n" + kServiceUserAgentLine + "\r\n";
  return request;
}

std::optional<std::string> readBaiduCityCode(std::string_view body) {
  PatternMatcher m;
  m.run(kCityCodePattern, body, false, false, false);
  if (m.count() == 0) return std::nullopt;
  return m.groupText(0, 0);
}

SearchResult readBaiduPlaces(std::string_view body, const std::string& cityName) {
  SearchResult result;
  PatternMatcher m;
  m.run(kPlacePattern, body);
  for (int i = 0; i < m.count(); ++i) {
    PlaceRecord r;
    r.title = decodeEscapes(m.groupText(i, 0));
    r.phone = decodeEscapes(m.groupText(i, 1));
    r.address = decodeEscapes(m.groupText(i, 2));
    r.coordinate = coordinateCell(decodeEscapes(m.groupText(i, 3)), decodeEscapes(m.groupText(i, 4)));
    r.trade = decodeEscapes(m.groupText(i, 5));
    r.serviceId = decodeEscapes(m.groupText(i, 6));
    r.area = cityName;  // the reply names no area; the searched city is where the place lies
    result.places.push_back(std::move(r));
  }
  result.entries = std::max(result.places.size(), occurrences(body, kEntryMark));
  return result;
}

ReplyVerdict classifyBaiduLookupReply(const std::string& body) { return classifyReply(body, "setCurrentCity"); }
ReplyVerdict classifyBaiduPlaceReply(const std::string& body) { return classifyReply(body, kPlaceCallback); }

namespace {

// A personal key's published allowance: 3 requests a second.
const Endpoint kApiPages{Service::BaiduApi, 3, classifyBaiduApiReply};

class BaiduApiSearch : public PlaceSearch {
 public:
  const SearchFacts& facts() const override;
  WebRequest pageRequest(const std::string& city, const std::string& keyword, int page,
                         const std::string& key) const override {
    return baiduApiRegionRequest(city, keyword, page, key);
  }
  WebRequest rectangleRequest(const GeoRect& rect, const std::string& keyword, int page,
                              const std::string& key) const override {
    return baiduApiRectangleRequest(rect, keyword, page, key);
  }
  WebRequest circleRequest(MicroDegrees lat, MicroDegrees lng, long radiusMetres, const std::string& keyword, int page,
                           const std::string& key) const override {
    return baiduApiCircleRequest(lat, lng, radiusMetres, keyword, page, key);
  }
  SearchResult readPage(std::string_view body, const std::string&, const std::string&) const override {
    return readBaiduApiPlaces(body);
  }
};

// "total" and the places paged out stop at 150 a query.
const SearchFacts kApiSearch{MapSource::Baidu, true, 20, 150, 150, kApiPages, CoordSystem::Bd09,
                             AreaSearch::CircleOrPermittedRectangle,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<BaiduApiSearch>(); }};
const SearchFacts& BaiduApiSearch::facts() const { return kApiSearch; }

// The region, circle and rectangle searches differ only in where they look. Pages count from 0.
WebRequest baiduApiRequest(const std::string& where, std::string_view keyword, int page, std::string_view key) {
  WebRequest request;
  request.url = serviceUrl(Service::BaiduApi, "/place/v2/search?query=" + urlEncode(keyword) + where +
                                                  "&output=json&scope=2&page_size=20&page_num=" +
                                                  std::to_string(page - 1) + "&ak=" + urlEncode(trimBlanks(key)));
  request.headers = hostLine(Service::BaiduApi) + "\r\n" + kServiceUserAgentLine + "\r\n";
  return request;
}

// The map's search gives Baidu's map x,y in metres.
const SearchFacts kWebSearch{MapSource::Baidu, false, 10, 0, 0, kPages, CoordSystem::Bd09Mc, AreaSearch::None,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<BaiduPlaceSearch>(); }};
const SearchFacts& BaiduPlaceSearch::facts() const { return kWebSearch; }
}  // namespace

WebRequest baiduApiRegionRequest(std::string_view cityName, std::string_view keyword, int page, std::string_view key) {
  return baiduApiRequest("&region=" + urlEncode(cityName) + "&city_limit=true", keyword, page, key);
}

WebRequest baiduApiCircleRequest(MicroDegrees lat, MicroDegrees lng, long radiusMetres, std::string_view keyword,
                                 int page, std::string_view key) {
  // Without radius_limit the service looks twice as far.
  return baiduApiRequest("&location=" + urlEncode(degreesText(lat) + "," + degreesText(lng)) +
                             "&radius=" + std::to_string(radiusMetres) + "&radius_limit=true",
                         keyword, page, key);
}

WebRequest baiduApiRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key) {
  return baiduApiRequest("&bounds=" + urlEncode(boundsText(rect)), keyword, page, key);
}

SearchResult readBaiduApiPlaces(std::string_view body) {
  SearchResult result;
  auto reply = jsonObject(body);
  if (!reply) {
    result.refusal = kUnreadableReply;
    return result;
  }
  if (const std::string status = jsonField(*reply, "status"); status != "0") {
    result.refusal = jsonField(*reply, "message") + "(" + status + ")";
    // Status 9: the key may not ask rectangles.
    result.rectangleRefused = status == "9";
    return result;
  }
  result.totalCount = jsonCount(*reply, "total");
  auto results = reply->find("results");
  if (results == reply->end() || !results->is_array()) return result;
  for (const auto& place : *results) {
    if (!place.is_object()) continue;
    ++result.entries;
    auto location = place.find("location");
    if (location == place.end() || !location->is_object()) continue;
    const std::string lat = jsonField(*location, "lat"), lng = jsonField(*location, "lng");
    if (lat.empty() || lng.empty()) continue;
    PlaceRecord r;
    r.title = jsonField(place, "name");
    r.address = jsonField(place, "address");
    r.coordinate = coordinateCell(lng, lat);
    r.serviceId = jsonField(place, "uid");
    r.phone = jsonField(place, "telephone");
    if (auto detail = place.find("detail_info"); detail != place.end() && detail->is_object())
      r.trade = jsonField(*detail, "tag");
    const std::string city = jsonField(place, "city"), area = jsonField(place, "area");
    r.area = (area.empty() || area == city) ? city : city + area;
    result.places.push_back(std::move(r));
  }
  return result;
}

ReplyVerdict classifyBaiduApiReply(const std::string& body) {
  auto reply = jsonObject(body);
  if (!reply) return {ReplyKind::Unreadable, {}};
  const std::optional<long> status = jsonCount(*reply, "status");
  if (!status) return {ReplyKind::Unreadable, {}};
  const std::string words = "(" + std::to_string(*status) + " " + jsonField(*reply, "message") + ")";
  switch (*status) {
    case 0: return {ReplyKind::Good, {}};
    case 1: return {ReplyKind::Unreadable, {}};  // the service's own fault: ask again
    case 5:
    case 101: return {ReplyKind::KeyRefused, "密钥无效" + words};
    case 4:
    case 302: return {ReplyKind::QuotaUsedUp, "密钥今日配额已用完" + words};
    case 401:
    case 402: return {ReplyKind::OverLimit, {}};
    default: break;
  }
  // 2xx: the key's application, its checks or its services refuse it.
  if (*status >= 200 && *status < 300) return {ReplyKind::KeyRefused, "密钥未开通此服务或校验未通过" + words};
  return {ReplyKind::Good, {}};  // a refusal of this request (2: a parameter, 9: a rectangle)
}

namespace collect_detail {
const PlaceSource& baiduSource() {
  static const PlaceSource source{MapSource::Baidu,   "baidu",
                                  "百度地图",         "baidu",
                                  "TESSARY_BAIDU_KEY", "请先输入城市名与关键词",
                                  "未找到城市，已跳过", &kWebSearch,
                                  &kApiSearch};
  return source;
}
}  // namespace collect_detail

}  // namespace tessary
