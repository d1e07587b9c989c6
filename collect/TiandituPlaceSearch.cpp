// Tianditu (天地图), the state's map service: its place search V2.0, 100 places a page, signed with
// the user's key ("tk"). Every search is one GET of "/v2/search" with the request as a JSON object
// in "postStr": a city by its administrative division (queryType 12, "specify" the national code,
// "156" and the city's six digits, or the city's name), an area by its view (queryType 2,
// "mapBound" west,south,east,north). Paging goes by "start" (0 to 300) and "count", so a query
// pages out its first 400 places; "count" in the reply tells them all. Points are CGCS2000, which
// is WGS-84 within a metre: there is no offset to undo. Its division service ("/v2/administrative")
// draws a city's outline as WKT for a complete collection.
//
// Replies tell their state in "status" ({"infocode":1000,"cndesc":"服务正常"}; 3001 no data).
// The key is checked by a gateway before the service: a refused key is answered with HTTP 403
// (or 400) and {"code":301001,"msg":"非法key",...}, too many requests with HTTP 429.

#include <cstring>

#include "collect/PlaceSearch.h"
#include "net/ReplyJson.h"
#include "text/TextServices.h"

namespace tessary {

using namespace collect_detail;

namespace {

constexpr Service kTianditu{"api.tianditu.gov.cn"};
constexpr long kPageSize = 100;
constexpr long kLastStart = 300;  // the largest "start" the service takes
// The division service's prefix of a city's six-digit code: China's country code.
constexpr const char* kCountryCode = "156";

ReplyVerdict classifyTiandituReply(const std::string& body);

// No allowance a second is published; asked faster than about three a second, the service
// answers HTTP 429.
const Endpoint kPages{kTianditu, 3, classifyTiandituReply};

WebRequest tiandituRequest(const std::string& pathAndQuery, std::string_view key) {
  WebRequest request;
  request.url = serviceUrl(kTianditu, pathAndQuery + "&tk=" + urlEncode(trimBlanks(key)));
  request.headers = hostLine(kTianditu) + "\r\n" + kServiceUserAgentLine + "\r\n";
  return request;
}

// The division as the service names it: the national code for a six-digit code, else the name.
std::string division(std::string_view cityLine) {
  const std::optional<std::string> code = cityCode(cityLine);
  if (code && code->size() == 6 && code->find_first_not_of("0123456789") == std::string::npos)
    return kCountryCode + *code;
  return cityName(cityLine);
}

// A search of one page; `where` holds the members that place it (queryType and its own).
WebRequest searchRequest(ReplyJson where, std::string_view keyword, int page, std::string_view key) {
  where["keyWord"] = std::string(keyword);
  where["start"] = (page - 1) * kPageSize;
  where["count"] = kPageSize;
  where["show"] = 2;  // the detailed places: their category and division
  return tiandituRequest("/v2/search?postStr=" + urlEncode(where.dump()) + "&type=query", key);
}

class TiandituPlaceSearch : public PlaceSearch {
 public:
  const SearchFacts& facts() const override;
  std::optional<std::string> city(std::string_view cityLine) const override {
    if (cityName(cityLine).empty()) return std::nullopt;
    return division(cityLine);
  }
  // The service matches a division's name as its table writes it ("合肥市"); a code is surer.
  const char* cityByNameNote(std::string_view cityLine) const override {
    return division(cityLine) == cityName(cityLine) ? "城市行没有行政区划代码，已按城市名搜索" : nullptr;
  }
  WebRequest pageRequest(const std::string& city, const std::string& keyword, int page,
                         const std::string& key) const override {
    ReplyJson where;
    where["queryType"] = 12;
    where["specify"] = city;
    return searchRequest(std::move(where), keyword, page, key);
  }
  WebRequest rectangleRequest(const GeoRect& rect, const std::string& keyword, int page,
                              const std::string& key) const override {
    ReplyJson where;
    where["queryType"] = 2;
    where["mapBound"] = degreesText(rect.west) + "," + degreesText(rect.south) + "," + degreesText(rect.east) + "," +
                        degreesText(rect.north);
    where["level"] = 18;
    return searchRequest(std::move(where), keyword, page, key);
  }
  SearchResult readPage(std::string_view body, const std::string&, const std::string&) const override;
};

// The two halves of "116.303550,39.990460", or of "116.391528 39.901084" as older replies write it.
std::pair<std::string, std::string> lonlatParts(const std::string& lonlat) {
  const std::size_t at = lonlat.find_first_of(", ");
  if (at == std::string::npos) return {lonlat, ""};
  return {std::string(trimBlanks(std::string_view(lonlat).substr(0, at))),
          std::string(trimBlanks(std::string_view(lonlat).substr(at + 1)))};
}

SearchResult TiandituPlaceSearch::readPage(std::string_view body, const std::string&, const std::string&) const {
  SearchResult result;
  const std::optional<ReplyJson> reply = replyObject(body);
  const ReplyJson* status = reply ? replyMember(*reply, "status") : nullptr;
  const std::optional<long> infocode = status ? replyCount(*status, "infocode") : std::nullopt;
  if (!infocode) {
    result.refusal = kUnreadableReply;
    return result;
  }
  if (*infocode == 3001) return result;  // nothing found: no places, the last page
  if (*infocode != 1000) {
    const std::string said = replyText(*status, "cndesc");
    result.refusal = said.empty() ? "天地图服务返回状态 " + std::to_string(*infocode) : said;
    return result;
  }
  // A search answers places (1), or in their stead counts by division (2: a province searched),
  // a division (3), suggestions (4) or bus lines (5).
  const std::optional<long> type = replyCount(*reply, "resultType");
  if (type == 2) {
    result.refusal = "天地图只给出了各地的地点数，没有地点（请按市或区县搜索）";
    return result;
  }
  if (type && *type != 1) return result;
  if (auto count = replyCount(*reply, "count"); count && *count >= 0) result.totalCount = count;
  const ReplyJson* pois = replyArray(*reply, "pois");
  if (!pois) {
    // A reply that counts no places may leave the list out.
    if (result.totalCount.value_or(1) != 0) listUnreadable(result, "pois");
    return result;
  }
  for (const ReplyJson& entry : *pois) {
    const std::size_t index = ++result.entries;
    if (!entry.is_object()) {
      readablePosition(result, index, "", std::nullopt, std::nullopt, CoordSystem::Wgs84, replyShown(entry, {}));
      continue;
    }
    // Bus stops are listed among the places but are none.
    if (replyCount(entry, "poiType") == 102) continue;
    PlaceRecord r;
    r.title = replyText(entry, "name");
    const auto [lng, lat] = lonlatParts(replyText(entry, "lonlat"));
    if (!readablePosition(result, index, r.title, replyDecimal(lng), replyDecimal(lat), CoordSystem::Wgs84,
                          replyShown(entry, {"lonlat"})))
      continue;
    r.coordinate = coordinateCell(lng, lat);
    r.address = replyText(entry, "address");
    r.trade = replyText(entry, "typeName");
    r.serviceId = replyText(entry, "hotPointID");
    r.phone = std::string(trimBlanks(replyText(entry, "phone")));
    const std::string province = replyText(entry, "province"), city = replyText(entry, "city"),
                      county = replyText(entry, "county");
    const std::string& wide = city.empty() ? province : city;
    r.area = county == wide ? wide : wide + county;
    result.places.push_back(std::move(r));
  }
  return result;
}

// The gateway's refusals of a key, and the published status of the service's own trouble.
ReplyVerdict classifyTiandituReply(const std::string& body) {
  const std::optional<ReplyJson> reply = replyObject(body);
  if (!reply) return {ReplyKind::Unreadable, {}};
  if (const ReplyJson* status = replyMember(*reply, "status"))
    return {replyCount(*status, "infocode") == 3000 ? ReplyKind::Unreadable : ReplyKind::Good, {}};
  const std::optional<long> code = replyCount(*reply, "code");
  if (!code || reply->contains("status")) return {ReplyKind::Good, {}};  // the division service's reply
  std::string said = replyText(*reply, "msg");
  if (said.empty()) said = replyText(*reply, "message");
  if (said.empty()) said = "天地图拒绝了密钥（" + std::to_string(*code) + "）";
  // The gateway publishes no body for a day's quota spent; it words it as a count of calls.
  if (said.find("次数") != std::string::npos || said.find("配额") != std::string::npos)
    return {ReplyKind::QuotaUsedUp, said};
  // 3020xx: the gateway holding requests back ("暂时限制了请求频率").
  if (*code / 100 == 3020) return {ReplyKind::OverLimit, {}};
  const std::string resolve = replyText(*reply, "resolve");
  return {ReplyKind::KeyRefused, resolve.empty() ? said : said + "（" + resolve + "）"};
}

// ---- The division service: a city's outline --------------------------------------------------

WebRequest districtRequest(std::string_view cityLine, std::string_view key) {
  return tiandituRequest("/v2/administrative?keyword=" + urlEncode(division(cityLine)) + "&childLevel=0&extensions=true",
                         key);
}

// The rings of a WKT polygon or multipolygon ("MULTIPOLYGON(((116.6 40.9, 116.7 40.9, ...)),
// ...)", perhaps after "SRID=4490;"): each innermost bracket is a ring of "lng lat" points.
std::vector<OutlineRing> wktRings(std::string_view wkt) {
  std::vector<OutlineRing> rings;
  std::size_t at = 0;
  while ((at = wkt.find('(', at)) != std::string_view::npos) {
    const std::size_t open = at + 1, close = wkt.find_first_of("()", open);
    if (close == std::string_view::npos) return {};
    at = close;
    if (wkt[close] == '(') continue;  // not innermost
    OutlineRing ring;
    std::string_view points = wkt.substr(open, close - open);
    while (!points.empty()) {
      const std::size_t comma = points.find(',');
      const std::string_view pair = trimBlanks(points.substr(0, comma));
      points = comma == std::string_view::npos ? std::string_view() : points.substr(comma + 1);
      const std::size_t blank = pair.find(' ');
      if (blank == std::string_view::npos) return {};
      const std::optional<double> lng = replyDecimal(pair.substr(0, blank)),
                                  lat = replyDecimal(trimBlanks(pair.substr(blank)));
      if (!lng || !lat) return {};
      ring.push_back({*lng, *lat});
    }
    rings.push_back(std::move(ring));
  }
  return rings;
}

DistrictReply readDistricts(std::string_view body) {
  DistrictReply out;
  const std::optional<ReplyJson> reply = replyObject(body);
  const std::optional<long> status = reply ? replyCount(*reply, "status") : std::nullopt;
  if (!status) {
    out.refusal = kUnreadableReply;
    return out;
  }
  if (*status != 200 && *status != 0) {
    out.refusal = replyText(*reply, "message");
    if (out.refusal.empty()) out.refusal = "天地图服务返回状态 " + std::to_string(*status);
    return out;
  }
  const ReplyJson* data = replyMember(*reply, "data");
  const ReplyJson* districts = data ? replyArray(*data, "district") : nullptr;
  if (!districts || districts->empty() || !districts->front().is_object()) return out;
  const ReplyJson& first = districts->front();
  out.id = replyText(first, "gb");
  out.fullname = replyText(first, "name");
  out.outline = wktRings(replyText(first, "boundary"));
  return out;
}

// No daily allowance of a personal key is published for the place search.
const SearchFacts kApiSearch{MapSource::Tianditu, true, kPageSize, kLastStart + kPageSize, 0, kPages,
                             CoordSystem::Wgs84, AreaSearch::Rectangle,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<TiandituPlaceSearch>(); },
                             "tianditu-place", 0};
const SearchFacts& TiandituPlaceSearch::facts() const { return kApiSearch; }

}  // namespace

namespace collect_detail {
const PlaceSource& tiandituSource() {
  static const DistrictSearch districts{districtRequest, nullptr, readDistricts};
  static const PlaceSource source{.id = MapSource::Tianditu,
                                  .name = "tianditu",
                                  .caption = "天地图",
                                  .label = "天地图",
                                  .keySection = "tianditu",
                                  .keyVariable = "TESSARY_TIANDITU_KEY",
                                  .keyBox = "编辑框_天地图密钥",
                                  .missingInput = "请先输入城市名/关键词/密钥",
                                  .citySkipped = "未找到城市，已跳过",
                                  .web = nullptr,
                                  .api = &kApiSearch,
                                  .districts = &districts,
                                  .lendsOutlines = false,
                                  .cityCodes = CityCodes::Used,
                                  .mergeRank = 3,
                                  .mapColour = 0x9467bd};
  return source;
}
}  // namespace collect_detail

}  // namespace tessary
