#include "collect/ApiDistricts.h"

#include <charconv>
#include <cmath>

#include "net/Exchange.h"
#include "net/ReplyJson.h"
#include "net/ServiceAddress.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

WebRequest apiRequest(Service service, const std::string& pathAndQuery) {
  WebRequest request;
  request.url = serviceUrl(service, pathAndQuery);
  request.headers = hostLine(service) + "\r\n" + kServiceUserAgentLine + "\r\n";
  return request;
}

// "LNG,LAT;LNG,LAT;...|LNG,LAT;..." as rings; points that are no pair of degrees are passed over.
void readRings(std::string_view text, std::vector<OutlineRing>& rings) {
  OutlineRing ring;
  auto number = [](std::string_view part, double& value) {
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size();
  };
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(";|", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view point = text.substr(at, end - at);
    const std::size_t comma = point.find(',');
    double lng = 0, lat = 0;
    if (comma != std::string_view::npos && number(point.substr(0, comma), lng) &&
        number(point.substr(comma + 1), lat) && std::abs(lng) <= 180 && std::abs(lat) <= 90)
      ring.push_back({lng, lat});
    if (end == text.size() || text[end] == '|') {
      if (ring.size() >= 3) rings.push_back(std::move(ring));
      ring.clear();
    }
    at = end + 1;
  }
}

}  // namespace

WebRequest amapDistrictRequest(std::string_view nameOrCode, std::string_view key) {
  return apiRequest(Service::AmapApi, "/v3/config/district?keywords=" + urlEncode(nameOrCode) +
                                          "&subdistrict=0&extensions=all&key=" + urlEncode(trimBlanks(key)));
}

WebRequest baiduDistrictRequest(std::string_view name, std::string_view key) {
  return apiRequest(Service::BaiduApi, "/api_region_search/v1/?keyword=" + urlEncode(name) +
                                           "&sub_admin=0&boundary=1&ak=" + urlEncode(trimBlanks(key)));
}

namespace {
// The reply's first district, or why there is none to read; `ok` is the status of a good reply.
const ReplyJson* firstDistrict(const std::optional<ReplyJson>& json, const char* ok, const char* why,
                               DistrictReply& reply) {
  if (!json) {
    reply.refusal = kUnreadableReply;
    return nullptr;
  }
  if (replyText(*json, "status") != ok) {
    reply.refusal = replyText(*json, why);
    if (reply.refusal.empty()) reply.refusal = "行政区查询失败";
    return nullptr;
  }
  const ReplyJson* districts = replyArray(*json, "districts");
  if (!districts || districts->empty() || !(*districts)[0].is_object()) return nullptr;
  return &(*districts)[0];
}
}  // namespace

DistrictReply readAmapDistricts(std::string_view body) {
  DistrictReply reply;
  const std::optional<ReplyJson> json = replyObject(body);
  if (const ReplyJson* district = firstDistrict(json, "1", "info", reply)) {
    reply.id = replyText(*district, "adcode");
    reply.fullname = replyText(*district, "name");
    readRings(replyText(*district, "polyline"), reply.outline);
  }
  return reply;
}

DistrictReply readBaiduDistricts(std::string_view body) {
  DistrictReply reply;
  const std::optional<ReplyJson> json = replyObject(body);
  if (const ReplyJson* district = firstDistrict(json, "0", "message", reply)) {
    reply.id = replyText(*district, "code");
    reply.fullname = replyText(*district, "name");
    if (const ReplyJson* boundary = replyArray(*district, "boundary"))
      for (const ReplyJson& ring : *boundary)
        if (ring.is_string()) readRings(ring.get_ref<const std::string&>(), reply.outline);
  }
  return reply;
}

}  // namespace tessary
