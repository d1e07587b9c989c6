// Amap: the web site's place service, 20 places a page, the city named by the administrative
// code that the Amap city picker puts after "|" in the city line; and the keyed WebService API,
// 25 places a page, by the same code (or, for a line without one, the city's name) or by
// rectangle. Both answer JSON, read by its structure.

#include "collect/ApiDistricts.h"
#include "collect/PlaceSearch.h"
#include "net/ReplyJson.h"
#include "text/TextServices.h"

namespace tessary {

using namespace collect_detail;

namespace {

constexpr const char* kNoResultMarker = ">0个结果</h5>";
// The web site publishes no limit; 10 requests a second keep a long run from being turned away.
const Endpoint kPages{Service::Amap, 10, classifyAmapPlaceReply};

class AmapPlaceSearch : public PlaceSearch {
 public:
  const SearchFacts& facts() const override;
  std::optional<std::string> city(std::string_view cityLine) const override { return cityCode(cityLine); }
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
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) {
    result.refusal = kUnreadableReply;
    return result;
  }
  const ReplyJson* data = replyMember(*reply, "data");
  const ReplyJson* list = data ? replyArray(*data, "poi_list") : nullptr;
  if (!list) {
    // A search that found nothing says so in "data" without a list.
    if (data && replyText(*data, "result") == "false" && !data->contains("poi_list"))
      result.noResults = true;
    else
      listUnreadable(result, "poi_list");
    return result;
  }
  for (const ReplyJson& poi : *list) {
    const std::size_t index = ++result.entries;
    const ReplyJson none = ReplyJson::object();
    const ReplyJson& entry = poi.is_object() ? poi : none;
    PlaceRecord r;
    r.title = replyText(entry, "name");
    // The point as a "location" object, or (the site's other layout) as "longitude" and
    // "latitude" beside the name.
    const ReplyJson* location = replyMember(entry, "location");
    const ReplyJson& at = location ? *location : entry;
    const char* lngName = location ? "lng" : "longitude";
    const char* latName = location ? "lat" : "latitude";
    if (!readablePosition(result, index, r.title, replyNumber(at, lngName), replyNumber(at, latName),
                          CoordSystem::Gcj02, poi.is_object() ? replyShown(at, {latName, lngName}) : replyShown(poi, {})))
      continue;
    r.coordinate = coordinateCell(replyText(at, lngName), replyText(at, latName));
    r.address = replyText(entry, "address");
    r.serviceId = replyText(entry, "pguid");
    if (r.serviceId.empty()) r.serviceId = replyText(entry, "id");
    r.phone = replyText(entry, "tel");
    r.area = replyText(entry, "cityname");
    r.trade = keyword;  // the reply names no category; the place was found under the keyword
    result.places.push_back(std::move(r));
  }
  return result;
}

ReplyVerdict classifyAmapPlaceReply(const std::string& body) {
  if (body.find(kNoResultMarker) != std::string::npos) return {ReplyKind::Good, {}};
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) return {ReplyKind::Unreadable, {}};
  // The site's answer to a client that asks too fast.
  if (replyText(*reply, "status") == "6") return {ReplyKind::OverLimit, {}};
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
    if (auto code = cityCode(cityLine)) return code;
    return PlaceSearch::city(cityLine);
  }
  const char* cityByNameNote(std::string_view cityLine) const override {
    return cityCode(cityLine) ? nullptr : "城市行没有高德城市代码，已按城市名搜索";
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

// What the API's status "0" replies mean for the key, by infocode, as Amap's table of them says
// (lbs.amap.com WebService API "错误码说明"); codes not listed refuse this request only, in the
// service's words.
struct InfoCode {
  const char* code;
  ReplyKind kind;
  const char* reason;
};
constexpr InfoCode kInfoCodes[] = {
    {"10001", ReplyKind::KeyRefused, "密钥不正确或已过期"},
    {"10002", ReplyKind::KeyRefused, "密钥未开通此服务"},
    {"10005", ReplyKind::KeyRefused, "密钥的IP白名单不含本机"},
    {"10006", ReplyKind::KeyRefused, "密钥绑定的域名无效"},
    {"10007", ReplyKind::KeyRefused, "密钥要求数字签名"},
    {"10008", ReplyKind::KeyRefused, "密钥的安全码未通过验证"},
    {"10009", ReplyKind::KeyRefused, "密钥与服务平台不符"},
    {"10010", ReplyKind::KeyRefused, "本机IP的访问已超限，需向高德提交工单"},
    {"10011", ReplyKind::KeyRefused, "密钥不支持https请求"},
    {"10012", ReplyKind::KeyRefused, "密钥权限不足"},
    {"10013", ReplyKind::KeyRefused, "密钥已被删除"},
    {"10026", ReplyKind::KeyRefused, "账号已被封禁"},
    {"10041", ReplyKind::KeyRefused, "密钥的接口权限已过期"},
    {"40000", ReplyKind::KeyRefused, "账号余额已耗尽"},
    {"40002", ReplyKind::KeyRefused, "购买的服务已到期"},
    {"10003", ReplyKind::QuotaUsedUp, "密钥今日配额已用完"},
    {"10044", ReplyKind::AccountQuotaUsedUp, "账号今日配额已用完"},
    {"10004", ReplyKind::OverLimit, ""},  // Amap counts a key's requests by the minute
    {"10014", ReplyKind::OverLimit, ""},
    {"10015", ReplyKind::OverLimit, ""},  // the single machine's QPS limit
    {"10019", ReplyKind::OverLimit, ""},
    {"10020", ReplyKind::OverLimit, ""},
    {"10021", ReplyKind::OverLimit, ""},
    {"10016", ReplyKind::Unreadable, ""},  // the service's own load: ask again
};

// A personal key's published day: 100 place searches.
const SearchFacts kApiSearch{MapSource::Amap, true, 25, 200, 1000, kApiPages, CoordSystem::Gcj02, AreaSearch::Rectangle,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<AmapApiSearch>(); },
                             "amap-place", 100};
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
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) {
    result.refusal = kUnreadableReply;
    return result;
  }
  if (replyText(*reply, "status") != "1") {
    result.refusal = replyText(*reply, "info") + "(" + replyText(*reply, "infocode") + ")";
    return result;
  }
  if (auto count = replyCount(*reply, "count"); count && *count >= 0) result.totalCount = count;
  const ReplyJson* pois = replyArray(*reply, "pois");
  if (!pois) {
    listUnreadable(result, "pois");
    return result;
  }
  for (const ReplyJson& poi : *pois) {
    const std::size_t index = ++result.entries;
    const ReplyJson none = ReplyJson::object();
    const ReplyJson& entry = poi.is_object() ? poi : none;
    PlaceRecord r;
    r.title = replyText(entry, "name");
    // "LNG,LAT" in one text.
    const std::string location = replyText(entry, "location");
    const std::size_t comma = location.find(',');
    std::optional<double> lng, lat;
    if (comma != std::string::npos) {
      lng = replyDecimal(std::string_view(location).substr(0, comma));
      lat = replyDecimal(std::string_view(location).substr(comma + 1));
    }
    if (!readablePosition(result, index, r.title, lng, lat, CoordSystem::Gcj02, replyShown(poi, {"location"})))
      continue;
    r.coordinate = coordinateCell(location.substr(0, comma), location.substr(comma + 1));
    r.address = replyText(entry, "address");
    r.serviceId = replyText(entry, "id");
    r.phone = replyText(entry, "tel");
    const std::string type = replyText(entry, "type");
    r.trade = type.empty() ? keyword : type;
    const std::string city = replyText(entry, "cityname"), district = replyText(entry, "adname");
    r.area = (district.empty() || district == city) ? city : city + district;
    result.places.push_back(std::move(r));
  }
  return result;
}

ReplyVerdict classifyAmapApiReply(const std::string& body) {
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) return {ReplyKind::Unreadable, {}};
  if (replyText(*reply, "status") == "1") return {ReplyKind::Good, {}};
  const std::string infocode = replyText(*reply, "infocode");
  for (const InfoCode& c : kInfoCodes)
    if (infocode == c.code)
      return {c.kind, c.kind == ReplyKind::KeyRefused || c.kind == ReplyKind::QuotaUsedUp ||
                              c.kind == ReplyKind::AccountQuotaUsedUp
                          ? std::string(c.reason) + "(" + infocode + " " + replyText(*reply, "info") + ")"
                          : std::string()};
  return {ReplyKind::Good, {}};
}

namespace collect_detail {
const PlaceSource& amapSource() {
  // The district search by the city line's code where it has one, else by its name.
  static const DistrictSearch districts{
      [](std::string_view cityLine, std::string_view key) {
        return amapDistrictRequest(cityCode(cityLine).value_or(cityName(cityLine)), key);
      },
      nullptr, readAmapDistricts};
  static const PlaceSource source{.id = MapSource::Amap,
                                  .name = "amap",
                                  .caption = "高德地图",
                                  .label = "高德",
                                  .keySection = "amap",
                                  .keyVariable = "TESSARY_AMAP_KEY",
                                  .keyBox = "编辑框_高德密钥",
                                  .missingInput = "请先选择城市输入关键词",
                                  .citySkipped = "缺少高德城市代码，已跳过",
                                  .web = &kWebSearch,
                                  .api = &kApiSearch,
                                  .districts = &districts,
                                  .lendsOutlines = false,
                                  .cityCodes = CityCodes::Needed,
                                  .mergeRank = 0,
                                  .mapColour = 0x1f77b4};
  return source;
}
}  // namespace collect_detail

}  // namespace tessary
