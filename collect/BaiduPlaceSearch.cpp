// Baidu: a city lookup on the map site turns the city name into Baidu's city code, then the
// map API's place search returns 10 places a page for that code. Both replies are script
// callbacks read with patterns.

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
  MapSource source() const override { return MapSource::Baidu; }
  std::size_t pageSize() const override { return 10; }

  std::optional<std::string> city(std::string_view cityLine) const override {
    std::string name = cityName(cityLine);
    if (name.empty()) return std::nullopt;
    return name;
  }
  const Endpoint* lookupEndpoint() const override { return &kLookup; }
  WebRequest lookupRequest(const std::string& name) const override {
    return baiduCityLookupRequest(name, timeStamp());
  }
  std::optional<std::string> readLookup(std::string_view body) const override { return readBaiduCityCode(body); }

  const Endpoint& pageEndpoint() const override { return kPages; }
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

namespace collect_detail {
std::unique_ptr<PlaceSearch> makeBaiduSearch() { return std::make_unique<BaiduPlaceSearch>(); }
}  // namespace collect_detail

}  // namespace tessary
