#include "collect/ApiDistricts.h"

#include <charconv>
#include <cmath>

#include "net/PatternMatcher.h"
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

std::string firstMatch(const char* pattern, std::string_view body) {
  PatternMatcher matcher;
  matcher.run(pattern, body, false, false, false);
  return matcher.groupText(0, 0);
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

DistrictReply readAmapDistricts(std::string_view body) {
  DistrictReply reply;
  if (firstMatch("\"status\":\\s*\"?(\\d+)", body) != "1") {
    reply.refusal = firstMatch("\"info\":\\s*\"(.*?)\"", body);
    if (reply.refusal.empty()) reply.refusal = "行政区查询失败";
    return reply;
  }
  reply.id = firstMatch("\"districts\":\\s*\\[\\s*\\{[^{}]*?\"adcode\":\\s*\"(\\d+)\"", body);
  reply.fullname = decodeEscapes(firstMatch("\"districts\":\\s*\\[\\s*\\{[^{}]*?\"name\":\\s*\"(.*?)\"", body));
  readRings(firstMatch("\"polyline\":\\s*\"([^\"]*)\"", body), reply.outline);
  return reply;
}

DistrictReply readBaiduDistricts(std::string_view body) {
  DistrictReply reply;
  if (firstMatch("\"status\":\\s*(\\d+)", body) != "0") {
    reply.refusal = decodeEscapes(firstMatch("\"message\":\\s*\"(.*?)\"", body));
    if (reply.refusal.empty()) reply.refusal = "行政区查询失败";
    return reply;
  }
  reply.id = firstMatch("\"districts\":\\s*\\[\\s*\\{[^{}]*?\"code\":\\s*\"?(\\d+)", body);
  reply.fullname = decodeEscapes(firstMatch("\"districts\":\\s*\\[\\s*\\{[^{}]*?\"name\":\\s*\"(.*?)\"", body));
  PatternMatcher rings;
  rings.run("\"boundary\":\\s*\\[([^\\]]*)\\]", body, false, false, false);
  PatternMatcher texts;
  texts.run("\"([^\"]*)\"", rings.groupText(0, 0), true, false, false);
  for (int i = 0; i < texts.count(); ++i) readRings(texts.groupText(i, 0), reply.outline);
  return reply;
}

}  // namespace tessary
