#include "collect/ApiAreaSearch.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "net/ServiceAddress.h"
#include "text/TextServices.h"

namespace tessary {

using nlohmann::json;

const Endpoint kAmapApiEndpoint{Service::AmapApi, 3, classifyAmapApiReply};
const Endpoint kBaiduApiEndpoint{Service::BaiduApi, 3, classifyBaiduApiReply};

namespace {

WebRequest apiRequest(Service service, const std::string& pathAndQuery) {
  WebRequest request;
  request.url = serviceUrl(service, pathAndQuery);
  request.headers = hostLine(service) + "\r\n" + kServiceUserAgentLine + "\r\n";
  return request;
}

std::optional<json> parsed(std::string_view body) {
  json reply = json::parse(body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  return reply;
}

// A field as text: strings as they are, numbers written out, anything else (Amap's [] for
// nothing, null, absent) empty.
std::string text(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_number()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", it->get<double>());
    return buffer;
  }
  return {};
}

long number(const std::string& digits) {
  try {
    return std::stol(digits);
  } catch (...) {
    return -1;
  }
}

}  // namespace

WebRequest amapRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key) {
  const std::string polygon = degreesText(rect.west) + "," + degreesText(rect.south) + "|" + degreesText(rect.east) +
                              "," + degreesText(rect.north);
  return apiRequest(Service::AmapApi,
                    "/v3/place/polygon?polygon=" + urlEncode(polygon) + "&keywords=" + urlEncode(keyword) +
                        "&offset=" + std::to_string(kAmapApiPageSize) + "&page=" + std::to_string(page) +
                        "&extensions=all&key=" + urlEncode(trimBlanks(key)));
}

WebRequest baiduCircleRequest(const CoverageCircle& circle, std::string_view keyword, int page, std::string_view key) {
  return apiRequest(Service::BaiduApi,
                    "/place/v2/search?query=" + urlEncode(keyword) + "&location=" + degreesText(circle.lat) + "," +
                        degreesText(circle.lng) + "&radius=" + std::to_string(circle.radius) +
                        "&radius_limit=true&output=json&scope=2&page_size=" + std::to_string(kBaiduApiPageSize) +
                        "&page_num=" + std::to_string(page - 1) + "&ak=" + urlEncode(trimBlanks(key)));
}

SearchResult readAmapApiPlaces(std::string_view body) {
  SearchResult result;
  auto reply = parsed(body);
  if (!reply) {
    result.refusal = "无法识别的回复";
    return result;
  }
  if (text(*reply, "status") != "1") {
    result.refusal = text(*reply, "info");
    if (result.refusal.empty()) result.refusal = "请求被拒绝";
    return result;
  }
  if (long count = number(text(*reply, "count")); count >= 0) result.totalCount = count;
  auto pois = reply->find("pois");
  if (pois == reply->end() || !pois->is_array()) return result;
  for (const json& poi : *pois) {
    ++result.entries;
    if (!poi.is_object()) continue;
    PlaceRecord place;
    place.title = text(poi, "name");
    place.coordinate = text(poi, "location");
    place.address = text(poi, "address");
    place.area = text(poi, "cityname") + text(poi, "adname");
    place.trade = text(poi, "type");
    place.phone = text(poi, "tel");
    place.serviceId = text(poi, "id");
    result.places.push_back(std::move(place));
  }
  return result;
}

SearchResult readBaiduApiPlaces(std::string_view body) {
  SearchResult result;
  auto reply = parsed(body);
  if (!reply) {
    result.refusal = "无法识别的回复";
    return result;
  }
  if (text(*reply, "status") != "0") {
    result.refusal = text(*reply, "message");
    if (result.refusal.empty()) result.refusal = "请求被拒绝";
    return result;
  }
  if (long total = number(text(*reply, "total")); total >= 0) result.totalCount = total;
  auto results = reply->find("results");
  if (results == reply->end() || !results->is_array()) return result;
  for (const json& entry : *results) {
    ++result.entries;
    if (!entry.is_object()) continue;
    PlaceRecord place;
    place.title = text(entry, "name");
    if (auto at = entry.find("location"); at != entry.end() && at->is_object())
      place.coordinate = coordinateCell(text(*at, "lng"), text(*at, "lat"));
    place.address = text(entry, "address");
    place.area = text(entry, "city") + text(entry, "area");
    if (auto detail = entry.find("detail_info"); detail != entry.end() && detail->is_object())
      place.trade = text(*detail, "tag");
    place.phone = text(entry, "telephone");
    place.serviceId = text(entry, "uid");
    result.places.push_back(std::move(place));
  }
  return result;
}

ReplyVerdict classifyAmapApiReply(const std::string& body) {
  auto reply = parsed(body);
  if (!reply) return {ReplyKind::Unreadable, {}};
  if (text(*reply, "status") == "1") return {};
  const long code = number(text(*reply, "infocode"));
  if (code == 10004) return {ReplyKind::OverLimit, {}};
  if (code == 10003) return {ReplyKind::QuotaUsedUp, text(*reply, "info")};
  if (code == 10044) return {ReplyKind::AccountQuotaUsedUp, text(*reply, "info")};
  if (code == 10001) return {ReplyKind::KeyRefused, text(*reply, "info")};
  return {};
}

ReplyVerdict classifyBaiduApiReply(const std::string& body) {
  auto reply = parsed(body);
  if (!reply) return {ReplyKind::Unreadable, {}};
  const long status = number(text(*reply, "status"));
  if (status == 401) return {ReplyKind::OverLimit, {}};
  if (status == 4 || status == 302) return {ReplyKind::QuotaUsedUp, text(*reply, "message")};
  if (status == 5 || status == 101 || (status >= 200 && status < 300))
    return {ReplyKind::KeyRefused, text(*reply, "message")};
  return {};
}

}  // namespace tessary
