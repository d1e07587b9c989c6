// The keyed place APIs of Amap ("restapi.amap.com") and Baidu ("api.map.baidu.com"), answered in
// the layouts of their WebService guides, with the places of places.cpp (any city and keyword),
// of the dense city (DenseCity.h) and of the shared keywords (SharedPlaces.h).
//
// Amap, GCJ-02, compact JSON with string numbers, every empty field as [] as the service writes it:
//   GET /v3/place/text?keywords=K&city=ADCODE|NAME&citylimit=true&offset=N&page=P&extensions=all&key=
//   GET /v3/place/polygon?polygon=LNG1,LAT1|LNG2,LAT2&keywords=K&offset=N&page=P&key=   (the two
//     opposite corners of a rectangle; other polygons are not served)
//     {"status":"1","count":"N","info":"OK","infocode":"10000","suggestion":{...},"pois":[{"id",
//     "name","type","address","location":"LNG,LAT","tel","pname","cityname","adname",...}]}
//     offset 1..25 (default 20), page from 1; at most 200 places page out of one query (later
//     pages are empty) and "count" tells the matches up to 1000, as the guide says.
//   GET /v3/config/district?keywords=稠城|990100&subdistrict=0&extensions=all&key=  the dense
//     city, with "polyline" ("LNG,LAT;LNG,LAT;...") for extensions=all.
//   Errors: {"status":"0","info":"INVALID_USER_KEY","infocode":"10001"}: 10001 unknown key,
//     10003 DAILY_QUERY_OVER_LIMIT (the key's quota), 10044 USER_DAILY_QUERY_OVER_LIMIT (the
//     account's quota), 10004 ACCESS_TOO_FREQUENT (over the key's rate, 3 a second unless set),
//     20000 INVALID_PARAMS, 20001 MISSING_REQUIRED_PARAMS.
//   Faults shape and badpoint: "pois" a text, the first place's "location" "x".
//
// Baidu, BD-09 degrees, compact JSON with numbers:
//   GET /place/v2/search?query=K&region=CITY&city_limit=true&output=json&scope=2&page_size=20&
//       page_num=0&ak=          (region: a city's name)
//   ... &location=LAT,LNG&radius=M&radius_limit=true   (places within M metres; without
//       radius_limit=true within twice that)
//   ... &bounds=S_LAT,W_LNG,N_LAT,E_LNG                 (only for keys given bounds=1)
//     {"status":0,"message":"ok","result_type":"poi_type","total":N,"results":[{"name",
//     "location":{"lat","lng"},"address","province","city","area","telephone","uid",...}]}
//     page_size up to 20 (default 10), page_num from 0; "total" (given on the first page, when
//     page_num is) and the places paged out stop at 150; "telephone" is left out when there is
//     none.
//   GET /api_region_search/v1/?keyword=稠城&sub_admin=0&boundary=1&ak=  the dense city with its
//     outline as "boundary": ["LNG,LAT;LNG,LAT;..."] in BD-09.
//   Errors: {"status":5,"message":"AK Failure"}: 101 no key, 5 unknown key, 302 the key's quota,
//     401 over the key's rate (3 a second unless set), 9 a rectangle without the permission,
//     2 a bad parameter; a key given refuse=CODE answers CODE (240: service not enabled, 4: quota);
//     a key given boundsRefusal=CODE answers a rectangle with CODE instead of 9.
//   Faults shape and badpoint: "results" an object, the first place at latitude 999.
//
// The dense city's places are found by region searches of the city and by rectangles and circles
// anywhere; a shared keyword's by region searches only. District lookups are logged under the tag
// "district" and count against no key's rate or quota.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ListedPlaces.h"
#include "Traffic.h"
#include "net/ServiceAddress.h"

namespace mapsim {
namespace {

constexpr const char* kAmapApiHost = "restapi.amap.com";
constexpr long kAmapPagedOut = 200, kAmapCountCap = 1000, kBaiduCap = 150;
constexpr long kApiRate = 3;

// ---- Amap ---------------------------------------------------------------------------------

std::string amapInfo(long infocode) {
  static const std::map<long, std::string> infos{
      {10001, "INVALID_USER_KEY"},        {10002, "SERVICE_NOT_AVAILABLE"},  {10003, "DAILY_QUERY_OVER_LIMIT"},
      {10004, "ACCESS_TOO_FREQUENT"},     {10005, "INVALID_USER_IP"},        {10009, "USERKEY_PLAT_NOMATCH"},
      {10012, "INSUFFICIENT_PRIVILEGES"}, {10013, "USER_KEY_RECYCLED"},      {10044, "USER_DAILY_QUERY_OVER_LIMIT"},
      {20000, "INVALID_PARAMS"},          {20001, "MISSING_REQUIRED_PARAMS"}};
  auto it = infos.find(infocode);
  return it != infos.end() ? it->second : "UNKNOWN_ERROR";
}

std::string amapError(long infocode) {
  return "{\"status\":\"0\",\"info\":\"" + amapInfo(infocode) + "\",\"infocode\":\"" + std::to_string(infocode) + "\"}";
}

// A text as Amap writes it: [] when empty.
std::string amapText(const std::string& text) {
  return text.empty() ? "[]" : jsonText(text);
}

std::string amapPoi(const Item& item) {
  return "{\"id\":" + jsonText(item.id) + ",\"parent\":[],\"name\":" + jsonText(item.name) +
         ",\"type\":" + jsonText("餐饮服务;" + item.category) +
         ",\"typecode\":\"050000\",\"biz_type\":[],\"address\":" + amapText(item.address) + ",\"location\":\"" +
         fixed(item.at.lng, 6) + "," + fixed(item.at.lat, 6) + "\",\"tel\":" + amapText(item.phone) +
         ",\"pname\":" + jsonText(item.province) + ",\"cityname\":" + jsonText(item.city) +
         ",\"adname\":" + amapText(item.district) + ",\"business_area\":[],\"photos\":[]}";
}

std::string amapPlaces(const Found& found, long page, long offset) {
  std::string pois;
  for (long i = (page - 1) * offset; i < std::min({found.count, page * offset, kAmapPagedOut}); ++i)
    pois += (pois.empty() ? "" : ",") + amapPoi(found.at(i));
  return "{\"status\":\"1\",\"count\":\"" + std::to_string(std::min(found.count, kAmapCountCap)) +
         "\",\"info\":\"OK\",\"infocode\":\"10000\",\"suggestion\":{\"keywords\":[],\"cities\":[]},\"pois\":[" + pois +
         "]}";
}

std::string amapSearch(const httplib::Request& req, bool polygonSearch, bool repeat) {
  const long offset = paramLong(req, "offset", 20), page = repeat ? 1 : paramLong(req, "page", 1);
  if (offset < 1 || offset > 25 || page < 1) return amapError(20000);
  const std::string keywords = param(req, "keywords");
  if (keywords.empty()) return amapError(20001);
  const KeywordPlan p = plan(keywords);
  if (!polygonSearch)
    return amapPlaces(regionSearch(bareCity(param(req, "city")), p, param(req, "citylimit") == "true", Provider::Amap),
                      page, offset);
  const std::string polygon = param(req, "polygon");
  if (polygon.empty()) return amapError(20001);
  auto corners = numbers(polygon, 4);
  if (!corners || polygon.find('|') == std::string::npos) return amapError(20000);
  const auto& c = *corners;  // lng, lat | lng, lat
  return amapPlaces(dense(p, Provider::Amap,
                          [&c](const DensePlace& d) { return within(d.lng, c[0], c[2]) && within(d.lat, c[1], c[3]); }),
                    page, offset);
}

std::string amapDistrict(const httplib::Request& req) {
  const std::string keywords = param(req, "keywords");
  std::string districts;
  if (keywords == kDenseCity || keywords == std::string(kDenseCity) + "市" || keywords == kDenseCityId) {
    districts =
        "{\"citycode\":\"0990\",\"adcode\":\"" + std::string(kDenseCityId) + "\",\"name\":\"" + kDenseCity + "市\"";
    if (param(req, "extensions") == "all") {
      std::string line;
      for (auto [lng, lat] : denseOutline()) line += (line.empty() ? "" : ";") + fixed(lng, 6) + "," + fixed(lat, 6);
      districts += ",\"polyline\":\"" + line + "\"";
    }
    districts += ",\"center\":\"120.150000,30.100000\",\"level\":\"city\",\"districts\":[]}";
  }
  return "{\"status\":\"1\",\"info\":\"OK\",\"infocode\":\"10000\",\"count\":\"" +
         std::string(districts.empty() ? "0" : "1") +
         "\",\"suggestion\":{\"keywords\":[],\"cities\":[]},\"districts\":[" + districts + "]}";
}

enum class AmapApi { Text, Polygon, District };

void serveAmap(AmapApi api, const httplib::Request& req, httplib::Response& res) {
  Caller caller;
  caller.tag = api == AmapApi::District ? "district" : param(req, "keywords");
  caller.key = param(req, "key");
  caller.defaultRate = kApiRate;
  caller.metered = api != AmapApi::District;
  caller.page = paramLong(req, "page", 1);
  Decision d = admit(req, caller);
  const std::string type = "application/json;charset=UTF-8";
  if (beginReply(d, res, type)) return;
  std::string body;
  if (unknownKey(caller.key))
    body = amapError(10001);
  else if (d.refusal)
    body = amapError(d.refusal);
  else if (d.limited)
    body = amapError(10004);
  else if (d.quotaUsedUp)
    body = amapError(10003);
  else if (d.accountQuotaUsedUp)
    body = amapError(10044);
  else if (api == AmapApi::District)
    body = amapDistrict(req);
  else
    body = spoiled(amapSearch(req, api == AmapApi::Polygon, d.fault == Fault::Repeat), d.fault, {"pois"}, "\"\"",
                   R"({"location":"x"})", -1);
  sendReply(d, res, std::move(body), type);
}

// ---- Baidu --------------------------------------------------------------------------------

std::string baiduError(long status) {
  static const std::map<long, std::string> messages{{1, "Internal Service Error"},
                                                    {2, "Parameter Invalid"},
                                                    {3, "Verify Failure"},
                                                    {4, "Quota Failure"},
                                                    {5, "AK Failure"},
                                                    {9, "Permission Denied"},
                                                    {101, "AK参数不存在"},
                                                    {200, "APP不存在，AK有误请检查再重试"},
                                                    {210, "APP IP校验失败"},
                                                    {211, "APP SN校验失败"},
                                                    {240, "APP 服务被禁用"},
                                                    {302, "天配额超限，限制访问"},
                                                    {401, "当前并发量已经超过约定并发配额，限制访问"}};
  auto it = messages.find(status);
  return "{\"status\":" + std::to_string(status) +
         ",\"message\":" + jsonText(it != messages.end() ? it->second : "error") + "}";
}

std::string baiduResult(const Item& item, bool detailed) {
  std::string out = "{\"name\":" + jsonText(item.name) + ",\"location\":{\"lat\":" + fixed(item.at.lat, 6) +
                    ",\"lng\":" + fixed(item.at.lng, 6) + "},\"address\":" + jsonText(item.address) +
                    ",\"province\":" + jsonText(item.province) + ",\"city\":" + jsonText(item.city) +
                    ",\"area\":" + jsonText(item.district) + ",\"street_id\":" + jsonText(item.id);
  if (!item.phone.empty()) out += ",\"telephone\":" + jsonText(item.phone);
  out += ",\"detail\":1,\"uid\":" + jsonText(item.id);
  if (detailed) out += ",\"detail_info\":{\"tag\":" + jsonText("美食;" + item.category) + ",\"type\":\"cater\"}";
  return out + "}";
}

std::string baiduSearch(const httplib::Request& req, bool repeat) {
  const std::string query = param(req, "query");
  if (query.empty()) return baiduError(2);
  const KeywordPlan p = plan(query);
  const long size = std::clamp(paramLong(req, "page_size", 10), 1L, 20L);
  const long page = repeat ? 0 : paramLong(req, "page_num", 0);
  if (page < 0) return baiduError(2);
  Found found;
  if (req.has_param("bounds")) {
    auto b = numbers(param(req, "bounds"), 4);  // south-west lat, lng, north-east lat, lng
    if (!b) return baiduError(2);
    const auto& c = *b;
    found = dense(p, Provider::Baidu,
                  [&c](const DensePlace& d) { return within(d.bdLat, c[0], c[2]) && within(d.bdLng, c[1], c[3]); });
  } else if (req.has_param("location")) {
    auto centre = numbers(param(req, "location"), 2);
    const long radius = paramLong(req, "radius", 1000);
    if (!centre || radius <= 0) return baiduError(2);
    const double reach = param(req, "radius_limit") == "true" ? radius : 2.0 * radius;
    const LatLng at{(*centre)[0], (*centre)[1]};
    found = dense(p, Provider::Baidu, [at, reach](const DensePlace& d) {
      return metresBetween(at, {d.bdLat / 1e6, d.bdLng / 1e6}) <= reach;
    });
  } else {
    const std::string region = param(req, "region");
    if (region.empty()) return baiduError(2);
    found = regionSearch(bareCity(region), p, param(req, "city_limit") == "true", Provider::Baidu);
  }
  const long shown = std::min(found.count, kBaiduCap);
  std::string results;
  for (long i = page * size; i < std::min(shown, (page + 1) * size); ++i)
    results += (results.empty() ? "" : ",") + baiduResult(found.at(i), param(req, "scope") == "2");
  // The guide gives "total" where the request names its page; replies to later pages leave it out
  // here, as some published replies do.
  const bool total = req.has_param("page_num") && page == 0;
  return "{\"status\":0,\"message\":\"ok\",\"result_type\":\"poi_type\"," +
         (total ? "\"total\":" + std::to_string(shown) + "," : std::string()) + "\"results\":[" + results + "]}";
}

std::string baiduDistrict(const httplib::Request& req) {
  const std::string keyword = param(req, "keyword");
  std::string districts;
  if (keyword == kDenseCity || keyword == std::string(kDenseCity) + "市" || keyword == kDenseCityId) {
    districts = "{\"code\":\"" + std::string(kDenseCityId) + "\",\"name\":\"" + kDenseCity + "市\",\"level\":2";
    if (param(req, "boundary") == "1") {
      std::string ring;
      for (auto [lng, lat] : denseOutlineBd()) ring += (ring.empty() ? "" : ";") + fixed(lng, 6) + "," + fixed(lat, 6);
      districts += ",\"boundary\":[\"" + ring + "\"]";
    }
    districts += ",\"districts\":[]}";
  }
  return "{\"status\":0,\"message\":\"ok\",\"result_size\":" + std::string(districts.empty() ? "0" : "1") +
         ",\"districts\":[" + districts + "]}";
}

void serveBaidu(bool district, const httplib::Request& req, httplib::Response& res) {
  Caller caller;
  caller.tag = district ? "district" : param(req, "query");
  caller.key = param(req, "ak");
  caller.defaultRate = kApiRate;
  caller.metered = !district;
  caller.needsBounds = !district && req.has_param("bounds");
  caller.page = paramLong(req, "page_num", 0) + 1;
  Decision d = admit(req, caller);
  const std::string type = "application/json; charset=utf-8";
  if (beginReply(d, res, type)) return;
  std::string body;
  if (caller.key.empty())
    body = baiduError(101);
  else if (unknownKey(caller.key))
    body = baiduError(5);
  else if (d.refusal)
    body = baiduError(d.refusal);
  else if (d.limited)
    body = baiduError(401);
  else if (d.quotaUsedUp)
    body = baiduError(302);
  else if (d.noPermission)
    body = baiduError(d.noPermission);
  else if (district)
    body = baiduDistrict(req);
  else
    body = spoiled(baiduSearch(req, d.fault == Fault::Repeat), d.fault, {"results"}, "{}",
                   R"({"location":{"lat":999,"lng":116.4}})", -1);
  sendReply(d, res, std::move(body), type);
}

Registration routes([] {
  const std::string baidu(tessary::publicHost(tessary::Service::BaiduApi));
  addRoute(kAmapApiHost, "/v3/place/text",
           [](const httplib::Request& q, httplib::Response& r) { serveAmap(AmapApi::Text, q, r); });
  addRoute(kAmapApiHost, "/v3/place/polygon",
           [](const httplib::Request& q, httplib::Response& r) { serveAmap(AmapApi::Polygon, q, r); });
  addRoute(kAmapApiHost, "/v3/config/district",
           [](const httplib::Request& q, httplib::Response& r) { serveAmap(AmapApi::District, q, r); });
  addRoute(baidu, "/place/v2/search", [](const httplib::Request& q, httplib::Response& r) { serveBaidu(false, q, r); });
  addRoute(baidu, "/api_region_search/v1/",
           [](const httplib::Request& q, httplib::Response& r) { serveBaidu(true, q, r); });
});

}  // namespace
}  // namespace mapsim
