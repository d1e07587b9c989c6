// Tencent: the location service's place search, 20 places a page, signed with the user's key.
// The reply is JSON, read by its structure: every entry of type 0 is a place, whatever its
// phone and whether it has a street view ("pano"); bus stops and lines (type 1 and up) are not.

#include "collect/PlaceSearch.h"
#include "collect/TencentDistrict.h"
#include "net/ReplyJson.h"
#include "net/TencentStatus.h"
#include "text/TextServices.h"

namespace tessary {

using namespace collect_detail;

namespace {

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
  const std::optional<ReplyJson> reply = replyObject(body);
  const std::optional<TencentStatus> status = reply ? tencentStatusOf(*reply) : std::nullopt;
  if (!status) {
    result.refusal = kUnreadableReply;
    return result;
  }
  // Statuses about the key or the pace never reach here; any other is the service refusing
  // this request.
  if (status->code != 0) {
    result.refusal = status->message;
    return result;
  }
  if (auto count = replyCount(*reply, "count"); count && *count >= 0) result.totalCount = count;
  const ReplyJson* data = replyArray(*reply, "data");
  if (!data) {
    listUnreadable(result, "data");
    return result;
  }
  for (const ReplyJson& entry : *data) {
    const std::size_t index = ++result.entries;
    if (!entry.is_object()) {
      readablePosition(result, index, "", std::nullopt, std::nullopt, CoordSystem::Gcj02, replyShown(entry, {}));
      continue;
    }
    // Bus stops and lines are listed among the places but are none.
    if (auto type = replyCount(entry, "type"); type && *type != 0) continue;
    PlaceRecord r;
    r.title = replyText(entry, "title");
    const ReplyJson* location = replyMember(entry, "location");
    const ReplyJson& at = location ? *location : entry;
    if (!readablePosition(result, index, r.title, replyNumber(at, "lng"), replyNumber(at, "lat"), CoordSystem::Gcj02,
                          location ? replyShown(at, {"lat", "lng"}) : replyShown(entry, {"location"})))
      continue;
    r.coordinate = coordinateCell(replyText(at, "lng"), replyText(at, "lat"));
    r.address = replyText(entry, "address");
    r.trade = replyText(entry, "category");
    r.serviceId = replyText(entry, "id");
    // A tel of one blank is the service's way of giving none.
    r.phone = std::string(trimBlanks(replyText(entry, "tel")));
    if (const ReplyJson* ad = replyMember(entry, "ad_info")) {
      const std::string city = replyText(*ad, "city"), district = replyText(*ad, "district");
      r.area = (district.empty() || district == city) ? city : city + district;
    }
    result.places.push_back(std::move(r));
  }
  return result;
}

namespace {
// The place search pages through the first 200 places of a query only; a personal key's
// published day is 200 searches.
const SearchFacts kApiSearch{MapSource::Tencent, true, 20, 200, 0, kPages, CoordSystem::Gcj02, AreaSearch::Rectangle,
                             []() -> std::unique_ptr<PlaceSearch> { return std::make_unique<TencentPlaceSearch>(); },
                             "tencent-place", 200};
const SearchFacts& TencentPlaceSearch::facts() const { return kApiSearch; }
}  // namespace

namespace collect_detail {
const PlaceSource& tencentSource() {
  // The city's id by its name, then its outline by the id: Tencent draws outlines for ids only.
  static const DistrictSearch districts{
      [](std::string_view cityLine, std::string_view key) {
        return tencentDistrictSearchRequest(cityName(cityLine), key);
      },
      tencentDistrictOutlineRequest, readTencentDistricts};
  static const PlaceSource source{.id = MapSource::Tencent,
                                  .name = "tencent",
                                  .caption = "腾讯地图",
                                  .label = "腾讯",
                                  .keySection = "tencent",
                                  .keyVariable = "TESSARY_TENCENT_KEY",
                                  .keyBox = "编辑框_腾讯密钥",
                                  .missingInput = "请先输入城市名/关键词/密钥",
                                  .citySkipped = "未找到城市，已跳过",
                                  .web = nullptr,
                                  .api = &kApiSearch,
                                  .districts = &districts,
                                  .lendsOutlines = true,
                                  .cityCodes = CityCodes::Unused,
                                  .mergeRank = 2,
                                  .mapColour = 0x2ca02c};
  return source;
}
}  // namespace collect_detail

}  // namespace tessary
