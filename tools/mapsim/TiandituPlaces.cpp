// Tianditu (天地图, "api.tianditu.gov.cn"), keyed by "tk", in WGS-84, answered as compact JSON in the
// layout of its published replies, with the places of ListedPlaces.h (any city and keyword, the
// dense city, the shared keywords):
//   GET /v2/search?postStr=JSON&type=query&tk=KEY
//     postStr {"keyWord":K,"queryType":12,"specify":"156990100" (or a name),"start":0,"count":100}
//     (a division's places; the dense city keeps to its outline), or {"queryType":2,"mapBound":
//     "W,S,E,N","level":18,...} (the places inside the view). start 0..300, count 1..300.
//     {"count":N,"resultType":1,"prompt":[...],"pois":[{"name","address","lonlat":"LNG,LAT",
//     "phone","poiType":"101","hotPointID","source":"0", and with "show":2 "province","city",
//     "county","typeName"}],"lineData":[],"status":{"cndesc":"服务正常","infocode":1000},
//     "keyWord":K}; "count" tells every match. A search that finds nothing answers infocode 3001.
//     A bad request: HTTP 400 and {"count":0,"resultType":1,"status":{"cndesc":...,"infocode":
//     2001..2007}} (2007 for a start past 300).
//   GET /v2/administrative?keyword=稠城|156990100&childLevel=0&extensions=true&tk=KEY  the dense
//     city with its outline as WKT ("MULTIPOLYGON(((LNG LAT, ...)))"), status 200; logged under the
//     tag "district" and counted against no key's rate or quota.
//   The key is checked first, by the gateway: an unknown key answers HTTP 403 and
//   {"code":301001,"msg":"非法key","resolve":"请到API控制台重新申请Key"}; a key given refuse=CODE
//   answers CODE the same way (301012: a browser key); over the key's rate (3 a second unless set)
//   HTTP 429. No reply to a spent day's quota is published: the simulator answers HTTP 403 and
//   {"code":302002,"msg":"当日访问次数已超过配额",...}, a wording of its own.
//   Faults shape and badpoint: "pois" a text, the first place's "lonlat" "x".

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "ListedPlaces.h"
#include "Traffic.h"

namespace mapsim {
namespace {

constexpr const char* kHost = "api.tianditu.gov.cn";
constexpr long kRate = 3, kLastStart = 300, kMostCount = 300;
const std::string kType = "application/json;charset=UTF-8";

std::string gateway(long code, const std::string& msg, const std::string& resolve) {
  return "{\"code\":" + std::to_string(code) + ",\"msg\":" + jsonText(msg) + ",\"resolve\":" + jsonText(resolve) + "}";
}

std::string badRequest(long infocode, const std::string& said) {
  return "{\"count\":0,\"resultType\":1,\"status\":{\"cndesc\":" + jsonText(said) +
         ",\"infocode\":" + std::to_string(infocode) + "}}";
}

std::string poi(const Item& item) {
  return "{\"name\":" + jsonText(item.name) + ",\"address\":" + jsonText(item.address) + ",\"lonlat\":\"" +
         fixed(item.at.lng, 6) + "," + fixed(item.at.lat, 6) + "\",\"phone\":" + jsonText(item.phone) +
         ",\"poiType\":\"101\",\"hotPointID\":" + jsonText(item.id) + ",\"source\":\"0\",\"province\":" +
         jsonText(item.province) + ",\"city\":" + jsonText(item.city) + ",\"county\":" + jsonText(item.district) +
         ",\"typeCode\":\"050000\",\"typeName\":" + jsonText(item.category) + "}";
}

// The division a search names: "156" and six digits, or a name.
std::string divisionCity(const std::string& specify) {
  if (specify.size() == 9 && specify.rfind("156", 0) == 0) return bareCity(specify.substr(3));
  return bareCity(specify);
}

// The reply to a search, and its HTTP status.
std::pair<int, std::string> search(const std::string& postStr, bool repeat) {
  const nlohmann::json where = nlohmann::json::parse(postStr, nullptr, false);
  if (!where.is_object()) return {400, badRequest(2002, "请求参数格式错误")};
  auto text = [&](const char* name) {
    const auto it = where.find(name);
    if (it == where.end()) return std::string();
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  auto number = [&](const char* name, long fallback) {
    const std::string t = text(name);
    return t.empty() ? fallback : std::atol(t.c_str());
  };
  const std::string keyword = text("keyWord"), type = text("queryType");
  if (keyword.empty()) return {400, badRequest(2003, "缺少参数：keyWord")};
  const long start = repeat ? 0 : number("start", 0), count = number("count", 10);
  if (start < 0 || count < 1 || count > kMostCount) return {400, badRequest(2001, "请求参数错误")};
  if (start > kLastStart) return {400, badRequest(2007, "请求数据量溢出")};
  const KeywordPlan p = plan(keyword);
  Found found;
  if (type == "12") {
    const std::string specify = text("specify");
    if (specify.empty()) return {400, badRequest(2003, "缺少参数：specify")};
    found = regionSearch(divisionCity(specify), p, true, Provider::Tianditu);
  } else if (type == "2") {
    const std::string bound = text("mapBound");
    if (bound.empty()) return {400, badRequest(2003, "缺少参数：mapBound")};
    if (text("level").empty()) return {400, badRequest(2003, "缺少参数：level")};
    const auto c = numbers(bound, 4);  // west, south, east, north
    if (!c) return {400, badRequest(2005, "经纬度数据错误")};
    found = dense(p, Provider::Tianditu, [&c](const DensePlace& d) {
      return within(d.wgsLng, (*c)[0], (*c)[2]) && within(d.wgsLat, (*c)[1], (*c)[3]);
    });
  } else {
    return {400, badRequest(2004, "枚举值错误")};
  }
  if (found.count == 0)
    return {200, "{\"count\":0,\"resultType\":1,\"status\":{\"cndesc\":\"没有找到数据\",\"infocode\":3001},\"keyWord\":" +
                     jsonText(keyword) + "}"};
  std::string pois;
  for (long i = start; i < std::min(found.count, start + count); ++i) pois += (pois.empty() ? "" : ",") + poi(found.at(i));
  return {200, "{\"count\":" + std::to_string(found.count) +
                   ",\"resultType\":1,\"prompt\":[],\"pois\":[" + pois +
                   "],\"lineData\":[],\"status\":{\"cndesc\":\"服务正常\",\"infocode\":1000},\"keyWord\":" +
                   jsonText(keyword) + "}"};
}

std::string district(const httplib::Request& req) {
  const std::string keyword = param(req, "keyword");
  std::string found;
  if (keyword == kDenseCity || keyword == std::string(kDenseCity) + "市" || keyword == "156" + std::string(kDenseCityId)) {
    found = "{\"gb\":\"156" + std::string(kDenseCityId) + "\",\"pgb\":\"156990000\",\"name\":\"" + kDenseCity +
            "市\",\"center\":{\"lng\":120.15,\"lat\":30.1},\"level\":3";
    if (param(req, "extensions") == "true") {
      std::string ring;
      for (auto [lng, lat] : denseOutlineWgs()) ring += (ring.empty() ? "" : ", ") + fixed(lng, 6) + " " + fixed(lat, 6);
      ring += ", " + ring.substr(0, ring.find(','));  // closed, as WKT rings are
      found += ",\"boundary\":\"MULTIPOLYGON(((" + ring + ")))\"";
    }
    found += ",\"children\":[]}";
  }
  return "{\"status\":200,\"message\":\"成功\",\"data\":{\"suggestion\":[],\"district\":[" + found + "]}}";
}

void serve(bool divisions, const httplib::Request& req, httplib::Response& res) {
  Caller caller;
  caller.key = param(req, "tk");
  caller.defaultRate = kRate;
  caller.metered = !divisions;
  std::string postStr;
  if (!divisions) {
    postStr = param(req, "postStr");
    const nlohmann::json where = nlohmann::json::parse(postStr, nullptr, false);
    caller.tag = where.is_object() && where.contains("keyWord") && where["keyWord"].is_string()
                     ? where["keyWord"].get<std::string>()
                     : "";
    const long start = where.is_object() && where.contains("start") && where["start"].is_number_integer()
                           ? where["start"].get<long>()
                           : 0;
    const long count = where.is_object() && where.contains("count") && where["count"].is_number_integer()
                           ? std::max(1L, where["count"].get<long>())
                           : 10;
    caller.page = start / count + 1;
  } else {
    caller.tag = "district";
  }
  Decision d = admit(req, caller);
  if (beginReply(d, res, kType)) return;
  int status = 200;
  std::string body;
  if (caller.key.empty()) {
    status = 418;  // the gateway's firewall page
    body = "<html><body>418 I'm a teapot</body></html>";
  } else if (unknownKey(caller.key)) {
    status = 403;
    body = gateway(301001, "非法key", "请到API控制台重新申请Key");
  } else if (d.refusal) {
    status = 403;
    body = gateway(d.refusal, "权限类型错误", "Key权限类型为:浏览器端，请使用浏览器访问！");
  } else if (d.limited) {
    status = 429;
    body = "<html><body>429 Too Many Requests</body></html>";
  } else if (d.quotaUsedUp || d.accountQuotaUsedUp) {
    status = 403;
    body = gateway(302002, "当日访问次数已超过配额", "请次日再试或到控制台申请提升配额");
  } else if (divisions) {
    body = district(req);
  } else {
    auto [code, reply] = search(postStr, d.fault == Fault::Repeat);
    status = code;
    body = code == 200 ? spoiled(reply, d.fault, {"pois"}, "\"\"", R"({"lonlat":"x"})", -1) : reply;
  }
  res.status = status;
  sendReply(d, res, std::move(body), status == 200 || status == 400 || status == 403 ? kType : "text/html");
}

Registration routes([] {
  addRoute(kHost, "/v2/search", [](const httplib::Request& q, httplib::Response& r) { serve(false, q, r); });
  addRoute(kHost, "/v2/administrative", [](const httplib::Request& q, httplib::Response& r) { serve(true, q, r); });
});

}  // namespace
}  // namespace mapsim
