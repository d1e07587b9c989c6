// Baidu: a city lookup on the map site turns the city name into Baidu's city code, then the
// map API's place search returns 10 places a page for that code. Both replies are JSON inside
// script callbacks. And the keyed place API (/place/v2/search, the key Baidu's coordinate
// conversion takes): 20 places a page by city name, by circle, or by rectangle where the key
// has the permission; its replies are JSON. Every reply is read by its structure.

#include <cstdio>

#include "collect/ApiDistricts.h"
#include "collect/PlaceSearch.h"
#include "net/ReplyJson.h"
#include "text/TextServices.h"

namespace tessary {

using namespace collect_detail;

namespace {

constexpr const char* kPlaceCallback = "BMap._rd._cbk11996";

// A reply is the callback we named wrapped around an object, or the bare object; the map sites
// answer a too-eager client with a status instead of results.
ReplyVerdict classifyReply(const std::string& body) {
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) return {ReplyKind::Unreadable, {}};
  const std::optional<long> status = replyCount(*reply, "status");
  if (status == 401 || status == 402) return {ReplyKind::OverLimit, {}};
  return {ReplyKind::Good, {}};
}

// The map site and the map API's web search take no key; 20 requests a second keep a long run
// from being turned away. The service counts the city lookups with the searches, so both draw
// on one allowance.
const Endpoint kLookup{Service::BaiduApi, 20, classifyBaiduLookupReply};
const Endpoint kPages{Service::BaiduApi, 20, classifyBaiduPlaceReply};

class BaiduPlaceSearch : public PlaceSearch {
 public:
  const SearchFacts& facts() const override;

  const Endpoint* lookupEndpoint() const override { return &kLookup; }
  WebRequest lookupRequest(const std::string& name) const override {
    return baiduCityLookupRequest(name, timeStamp());
  }
  CityLookup readLookup(std::string_view body) const override { return readBaiduCityLookup(body); }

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

namespace {

// The first object, in the reply's order, that pairs a city's "cname" with its "code"; a few
// levels deep at most, as the site nests them.
std::optional<std::string> firstCityCode(const ReplyJson& value, int depth = 0) {
  if (value.is_object() && value.contains("cname"))
    if (auto code = replyCount(value, "code"); code && *code > 0) return std::to_string(*code);
  if (value.is_structured() && depth < 8)
    for (const ReplyJson& member : value)
      if (auto code = firstCityCode(member, depth + 1)) return code;
  return std::nullopt;
}

// The map site's refusal of a request, as it words it: {"result":{"error":503,"error_msg":
// "未获取商用授权…"}} or {"error":503,...}; empty for an answer.
std::string siteRefusal(const ReplyJson& reply) {
  for (const ReplyJson* at : {&reply, replyMember(reply, "result")}) {
    if (!at) continue;
    if (auto error = replyCount(*at, "error"); error && *error != 0) {
      std::string words = replyText(*at, "error_msg");
      return (words.empty() ? "百度服务返回错误" : words) + "(" + std::to_string(*error) + ")";
    }
  }
  return {};
}

// Baidu's map x,y as its API writes them, to the centimetre.
std::string metresText(double metres) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", metres);
  return text;
}

}  // namespace

CityLookup readBaiduCityLookup(std::string_view body) {
  CityLookup lookup;
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) {
    lookup.refusal = kUnreadableReply;
    return lookup;
  }
  lookup.refusal = siteRefusal(*reply);
  if (!lookup.refusal.empty()) return lookup;
  // The city the site takes the name for, else the first city the reply pairs with a code.
  if (const ReplyJson* current = replyMember(*reply, "current_city"))
    if (auto code = replyCount(*current, "code"); code && *code > 0) {
      lookup.code = std::to_string(*code);
      return lookup;
    }
  lookup.code = firstCityCode(*reply);
  return lookup;
}

SearchResult readBaiduPlaces(std::string_view body, const std::string& cityName) {
  SearchResult result;
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) {
    result.refusal = kUnreadableReply;
    return result;
  }
  result.refusal = siteRefusal(*reply);
  if (!result.ok()) return result;
  // A search that found nothing lists no "content".
  if (!reply->contains("content")) return result;
  const ReplyJson* content = replyArray(*reply, "content");
  if (!content) {
    listUnreadable(result, "content");
    return result;
  }
  for (const ReplyJson& entry : *content) {
    const std::size_t index = ++result.entries;
    const ReplyJson none = ReplyJson::object();
    const ReplyJson& place = entry.is_object() ? entry : none;
    PlaceRecord r;
    r.title = replyText(place, "name");
    // The API's layout gives the map x,y in "point"; the map site's gives them in hundredths
    // of a metre as the entry's own "x" and "y", the address as "addr" and the phone as "tel".
    const ReplyJson* point = replyMember(place, "point");
    std::optional<double> x, y;
    if (point) {
      x = replyNumber(*point, "x");
      y = replyNumber(*point, "y");
    } else if (auto px = replyNumber(place, "x"), py = replyNumber(place, "y"); px && py) {
      x = *px / 100;
      y = *py / 100;
    }
    if (!readablePosition(result, index, r.title, x, y, CoordSystem::Bd09Mc,
                          point ? replyShown(*point, {"x", "y"}) : replyShown(entry, {"point", "x", "y"})))
      continue;
    r.coordinate = point ? coordinateCell(replyText(*point, "x"), replyText(*point, "y"))
                         : coordinateCell(metresText(*x), metresText(*y));
    r.phone = point ? replyText(place, "phone") : replyText(place, "tel");
    r.address = point ? replyText(place, "poi_address") : replyText(place, "addr");
    r.trade = replyText(place, "tag");
    r.serviceId = replyText(place, "uid");
    r.area = cityName;  // the reply names no area; the searched city is where the place lies
    result.places.push_back(std::move(r));
  }
  return result;
}

ReplyVerdict classifyBaiduLookupReply(const std::string& body) { return classifyReply(body); }
ReplyVerdict classifyBaiduPlaceReply(const std::string& body) { return classifyReply(body); }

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
  ReplyVerdict classifyRectangleReply(const std::string& body) const override {
    return classifyBaiduRectangleReply(body);
  }
  SearchResult readPage(std::string_view body, const std::string&, const std::string&) const override {
    return readBaiduApiPlaces(body);
  }
};

// "total" and the places paged out stop at 150 a query.
// A personal key's published day: 100 place searches.
const SearchFacts kApiSearch{MapSource::Baidu, true, 20, 150, 150, kApiPages, CoordSystem::Bd09,
                             AreaSearch::CircleOrPermittedRectangle,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<BaiduApiSearch>(); },
                             "baidu-place", 100};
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
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) {
    result.refusal = kUnreadableReply;
    return result;
  }
  if (const std::string status = replyText(*reply, "status"); status != "0") {
    result.refusal = replyText(*reply, "message") + "(" + status + ")";
    return result;
  }
  // Some replies leave "total" out: the page's fullness tells then.
  if (auto total = replyCount(*reply, "total"); total && *total >= 0) result.totalCount = total;
  const ReplyJson* results = replyArray(*reply, "results");
  if (!results) {
    listUnreadable(result, "results");
    return result;
  }
  for (const ReplyJson& entry : *results) {
    const std::size_t index = ++result.entries;
    const ReplyJson none = ReplyJson::object();
    const ReplyJson& place = entry.is_object() ? entry : none;
    PlaceRecord r;
    r.title = replyText(place, "name");
    const ReplyJson* location = replyMember(place, "location");
    const ReplyJson& at = location ? *location : none;
    if (!readablePosition(result, index, r.title, replyNumber(at, "lng"), replyNumber(at, "lat"), CoordSystem::Bd09,
                          location ? replyShown(at, {"lat", "lng"}) : replyShown(entry, {"location"})))
      continue;
    r.coordinate = coordinateCell(replyText(at, "lng"), replyText(at, "lat"));
    r.address = replyText(place, "address");
    r.serviceId = replyText(place, "uid");
    r.phone = replyText(place, "telephone");
    if (const ReplyJson* detail = replyMember(place, "detail_info")) r.trade = replyText(*detail, "tag");
    const std::string city = replyText(place, "city"), area = replyText(place, "area");
    r.area = (area.empty() || area == city) ? city : city + area;
    result.places.push_back(std::move(r));
  }
  return result;
}

// What each status means for the key, as Baidu's table of them says (lbsyun.baidu.com WebService
// API appendix "服务状态码", with its SDK pages' 102, 220, 230, 301, 402 and its FAQ's 311).
ReplyVerdict classifyBaiduApiReply(const std::string& body) {
  const std::optional<ReplyJson> reply = replyObject(body);
  const std::optional<long> status = reply ? replyCount(*reply, "status") : std::nullopt;
  if (!status) return {ReplyKind::Unreadable, {}};
  const std::string words = "(" + std::to_string(*status) + " " + replyText(*reply, "message") + ")";
  switch (*status) {
    case 0: return {ReplyKind::Good, {}};
    case 1: return {ReplyKind::Unreadable, {}};  // the service's own fault: ask again
    case 3: return {ReplyKind::KeyRefused, "密钥权限校验失败" + words};
    case 5:
    case 101:
    case 102: return {ReplyKind::KeyRefused, "密钥无效" + words};
    case 210: return {ReplyKind::KeyRefused, "密钥的IP白名单不含本机" + words};
    case 240: return {ReplyKind::KeyRefused, "密钥未开通此服务" + words};
    case 301: return {ReplyKind::KeyRefused, "密钥的永久配额已用完" + words};
    case 311: return {ReplyKind::KeyRefused, "密钥的签名校验未通过" + words};
    case 4:
    case 302: return {ReplyKind::QuotaUsedUp, "密钥今日配额已用完" + words};
    case 401:
    case 402: return {ReplyKind::OverLimit, {}};
    default: break;
  }
  // 2xx: the key's application, its checks or its services refuse it.
  if (*status >= 200 && *status < 300) return {ReplyKind::KeyRefused, "密钥未通过百度的校验" + words};
  return {ReplyKind::Good, {}};  // a refusal of this request (2: a parameter, 9: a rectangle), the reader's
}

ReplyVerdict classifyBaiduRectangleReply(const std::string& body) {
  ReplyVerdict verdict = classifyBaiduApiReply(body);
  if (verdict.kind == ReplyKind::KeyRefused) return {ReplyKind::Good, {}};
  return verdict;
}

namespace collect_detail {
const PlaceSource& baiduSource() {
  static const DistrictSearch districts{
      [](std::string_view cityLine, std::string_view key) { return baiduDistrictRequest(cityName(cityLine), key); },
      nullptr, readBaiduDistricts};
  static const PlaceSource source{.id = MapSource::Baidu,
                                  .name = "baidu",
                                  .caption = "百度地图",
                                  .label = "百度",
                                  .keySection = "baidu",
                                  .keyVariable = "TESSARY_BAIDU_KEY",
                                  .keyBox = "编辑框_百度密钥",
                                  .missingInput = "请先输入城市名与关键词",
                                  .citySkipped = "未找到城市，已跳过",
                                  .web = &kWebSearch,
                                  .api = &kApiSearch,
                                  .districts = &districts,
                                  .lendsOutlines = false,
                                  .cityCodes = CityCodes::Unused,
                                  .mergeRank = 1,
                                  .mapColour = 0xd62728};
  return source;
}
}  // namespace collect_detail

}  // namespace tessary
