// The simulator's keyed place APIs of Amap and Baidu, as the program's clients will meet them:
// their replies and refusals, the caps on what pages out, the dense city served alike by all
// three services, daily quotas of keys and accounts and their renewal, the shared places and
// their truth, and the request log.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "geo/Transform.h"
#include "net/MapServiceClient.h"
#include "support/SimulatorTest.h"
#include "text/TextServices.h"

namespace tessary {
namespace {

constexpr const char* kAmap = "restapi.amap.com";
constexpr const char* kBaidu = "api.map.baidu.com";
constexpr const char* kTencent = "apis.map.qq.com";

std::string fresh(const std::string& prefix) {
  static std::atomic<int> counter{0};
  return prefix + std::to_string(++counter);
}

std::string text(const QJsonValue& v) {
  return v.toString().toStdString();
}

double metres(LngLat a, LngLat b) {
  const double r = 6378137.0, rad = 3.14159265358979323846 / 180;
  double x = (b.lng - a.lng) * rad * std::cos((a.lat + b.lat) / 2 * rad), y = (b.lat - a.lat) * rad;
  return r * std::hypot(x, y);
}

class KeyedPlaceApis : public testing::SimulatorTest {
 protected:
  static std::string body(const std::string& host, const std::string& pathAndQuery) {
    WebRequest request;
    request.url = sim_->url(pathAndQuery);
    request.headers = "Host: " + host + "\r\n";
    WebResponse response = MapServiceClient::fetch(request);
    EXPECT_TRUE(response.ok()) << pathAndQuery << ": " << response.errorMessage;
    return response.body;
  }
  static QJsonObject json(const std::string& host, const std::string& pathAndQuery) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body(host, pathAndQuery))).object();
  }
  static void configure(const std::string& query) {
    ASSERT_EQ(body("localhost", "/mapsim/places/config?" + query), "ok") << query;
  }
  // A key of its own, with no per-second limit unless the test sets one.
  static std::string key(const std::string& options = "") {
    std::string k = fresh("key");
    configure("key=" + k + "&rate=0" + (options.empty() ? "" : "&" + options));
    return k;
  }
  static std::string amapText(const std::string& keyword, const std::string& rest, const std::string& k) {
    return "/v3/place/text?keywords=" + urlEncode(keyword) + "&" + rest + "&key=" + k;
  }
  static std::string baiduSearch(const std::string& keyword, const std::string& rest, const std::string& k) {
    return "/place/v2/search?query=" + urlEncode(keyword) + "&" + rest + "&output=json&scope=2&ak=" + k;
  }
  static std::vector<std::string> lines(const std::string& textBody) {
    std::istringstream in(textBody);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(KeyedPlaceApis, AmapAnswersAndRefusesAsItsGuideSays) {
  const std::string k = key(), refused = key("refuse=10012"), hurried = key("fault=ratelimit&count=1");
  struct Case {
    const char* name;
    std::string query;
    const char* infocode;
    int count, pois;
  } cases[] = {
      {"unknown key", amapText("咖啡", "city=310000", "bad" + k), "10001", -1, -1},
      {"refused key", amapText("咖啡", "city=310000", refused), "10012", -1, -1},
      {"over the allowance", amapText("咖啡", "city=310000", hurried), "10004", -1, -1},
      {"then answered", amapText("咖啡", "city=310000", hurried), "10000", 25, 20},
      {"page size over 25", amapText("咖啡", "city=310000&offset=26", k), "20000", -1, -1},
      {"no keywords", "/v3/place/text?city=310000&key=" + k, "20001", -1, -1},
      {"one corner", "/v3/place/polygon?polygon=120.1,30.1&keywords=a&key=" + k, "20000", -1, -1},
      {"second page", amapText("咖啡#45", "city=310000&citylimit=true&offset=25&page=2&extensions=all", k), "10000", 45,
       20},
      {"past the last", amapText("咖啡#45", "city=上海&offset=25&page=3", k), "10000", 45, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject reply = json(kAmap, c.query);
    EXPECT_EQ(text(reply["infocode"]), c.infocode);
    EXPECT_EQ(text(reply["status"]), c.count < 0 ? "0" : "1");
    if (c.count < 0) {
      EXPECT_FALSE(text(reply["info"]).empty());
      continue;
    }
    EXPECT_EQ(text(reply["count"]), std::to_string(c.count));
    EXPECT_EQ(reply["pois"].toArray().size(), c.pois);
  }
  EXPECT_EQ(text(json(kAmap, cases[0].query)["info"]), "INVALID_USER_KEY");

  // Places 26..45 of Shanghai's "咖啡": place 28 has neither phone nor address, written as [].
  QJsonArray pois = json(kAmap, cases[7].query)["pois"].toArray();
  ASSERT_EQ(pois.size(), 20);
  EXPECT_EQ(text(pois[0].toObject()["name"]), "上海咖啡26号店");
  EXPECT_TRUE(pois[2].toObject()["tel"].isArray());
  EXPECT_TRUE(pois[2].toObject()["address"].isArray());
  EXPECT_TRUE(pois[0].toObject()["tel"].isString());
  const std::string location = text(pois[0].toObject()["location"]);
  double lng = 0, lat = 0;
  ASSERT_EQ(std::sscanf(location.c_str(), "%lf,%lf", &lng, &lat), 2) << location;
  EXPECT_GT(lng, lat);  // longitude first
  for (const char* field : {"id", "type", "pname", "cityname", "adname"})
    EXPECT_FALSE(text(pois[0].toObject()[field]).empty()) << field;
}

TEST_F(KeyedPlaceApis, BaiduAnswersAndRefusesAsItsGuideSays) {
  const std::string k = key(), disabled = key("refuse=240"), hurried = key("fault=ratelimit&count=1"),
                    allowed = key("bounds=1");
  const std::string rectangle = "&bounds=30.1,120.1,30.12,120.13";
  struct Case {
    const char* name;
    std::string query;
    int status, total, results;
  } cases[] = {
      {"no key", "/place/v2/search?query=a&region=%E4%B8%8A%E6%B5%B7&output=json&ak=", 101, -1, -1},
      {"unknown key", baiduSearch("咖啡", "region=上海", "bad" + k), 5, -1, -1},
      {"service not enabled", baiduSearch("咖啡", "region=上海", disabled), 240, -1, -1},
      {"over the allowance", baiduSearch("咖啡", "region=上海&page_num=0", hurried), 401, -1, -1},
      {"then answered", baiduSearch("咖啡", "region=上海&page_num=0", hurried), 0, 25, 10},
      {"rectangle without permission", baiduSearch("咖啡", "page_num=0" + rectangle, k), 9, -1, -1},
      {"rectangle with permission", baiduSearch("咖啡", "page_num=0&page_size=20" + rectangle, allowed), 0, -2, -2},
      {"no query", "/place/v2/search?region=x&output=json&ak=" + k, 2, -1, -1},
      {"first page", baiduSearch("咖啡#45", "region=上海市&city_limit=true&page_size=20&page_num=0", k), 0, 45, 20},
      // Later pages leave "total" out, as some published replies do.
      {"third page", baiduSearch("咖啡#45", "region=上海市&city_limit=true&page_size=20&page_num=2", k), 0, -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject reply = json(kBaidu, c.query);
    EXPECT_EQ(reply["status"].toInt(-1), c.status);
    EXPECT_FALSE(text(reply["message"]).empty());
    if (c.total != -2) {
      EXPECT_EQ(reply["total"].toInt(-1), c.total);
    }
    if (c.results >= 0) {
      EXPECT_EQ(reply["results"].toArray().size(), c.results);
    }
  }
  // Places 41..45: place 44 has no phone, and the field is left out.
  QJsonArray results = json(kBaidu, cases[9].query)["results"].toArray();
  ASSERT_EQ(results.size(), 5);
  QJsonObject first = results[0].toObject();
  EXPECT_EQ(text(first["name"]), "上海咖啡41号店");
  EXPECT_TRUE(first.contains("telephone"));
  EXPECT_FALSE(results[3].toObject().contains("telephone"));
  EXPECT_TRUE(first["location"].toObject()["lat"].isDouble());
  for (const char* field : {"uid", "address", "province", "city", "area"})
    EXPECT_FALSE(text(first[field]).empty()) << field;
}

TEST_F(KeyedPlaceApis, TheDenseCityIsTheSamePlacesAtEveryServiceEachInItsSystem) {
  const std::string k = key();
  const QJsonArray tencent =
      json(kTencent, "/ws/place/v1/search?keyword=" + urlEncode("餐厅") + "&boundary=" + urlEncode("region(稠城,0)") +
                         "&page_size=20&page_index=1&key=" + k)["data"]
          .toArray();
  const QJsonArray amap =
      json(kAmap, amapText("餐厅", "city=990100&citylimit=true&offset=20&page=1", k))["pois"].toArray();
  const QJsonArray baidu =
      json(kBaidu, baiduSearch("餐厅", "region=稠城&city_limit=true&page_size=20&page_num=0", k))["results"].toArray();
  ASSERT_EQ(tencent.size(), 20);
  ASSERT_EQ(amap.size(), 20);
  ASSERT_EQ(baidu.size(), 20);
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    QJsonObject t = tencent[i].toObject(), a = amap[i].toObject(), b = baidu[i].toObject();
    EXPECT_EQ(text(a["name"]), text(t["title"]));
    EXPECT_EQ(text(b["name"]), text(t["title"]));
    ids.insert({text(t["id"]), text(a["id"]), text(b["uid"])});
    const LngLat gcj{t["location"].toObject()["lng"].toDouble(), t["location"].toObject()["lat"].toDouble()};
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.6f,%.6f", gcj.lng, gcj.lat);
    EXPECT_EQ(text(a["location"]), expected);
    const LngLat bd = gcj02ToBd09(gcj);
    EXPECT_NEAR(b["location"].toObject()["lng"].toDouble(), bd.lng, 2e-6);
    EXPECT_NEAR(b["location"].toObject()["lat"].toDouble(), bd.lat, 2e-6);
  }
  EXPECT_EQ(ids.size(), 60u) << "every service has ids of its own";

  // 5,000 places in the city: Amap's count stops at 1,000 and 200 page out; Baidu's total and
  // what pages out stop at 150.
  QJsonObject last = json(kAmap, amapText("餐厅", "city=990100&citylimit=true&offset=25&page=8", k));
  EXPECT_EQ(text(last["count"]), "1000");
  EXPECT_EQ(last["pois"].toArray().size(), 25);
  EXPECT_EQ(json(kAmap, amapText("餐厅", "city=990100&citylimit=true&offset=25&page=9", k))["pois"].toArray().size(),
            0);
  EXPECT_EQ(json(kBaidu, baiduSearch("餐厅", "region=稠城&city_limit=true&page_size=20&page_num=0", k))["total"].toInt(),
            150);
  QJsonObject tail = json(kBaidu, baiduSearch("餐厅", "region=稠城&city_limit=true&page_size=20&page_num=7", k));
  EXPECT_EQ(tail["results"].toArray().size(), 10);
  EXPECT_EQ(json(kBaidu, baiduSearch("餐厅", "region=稠城&city_limit=true&page_size=20&page_num=8", k))["results"]
                .toArray()
                .size(),
            0);
}

TEST_F(KeyedPlaceApis, RectanglesAndCirclesFindWhatTheTruthSays) {
  const std::string k = key("bounds=1");
  auto titles = [](const QJsonArray& places, const char* field) {
    std::multiset<std::string> out;
    for (const QJsonValue& p : places) out.insert(text(p.toObject()[field]));
    return out;
  };
  auto truth = [](const std::string& query) {
    std::vector<std::string> found =
        lines(body("localhost", "/mapsim/places/truth?keyword=" + urlEncode("咖啡") + query));
    return std::multiset<std::string>(found.begin(), found.end());
  };
  // Amap: two opposite corners in GCJ-02, given north-west then south-east; the city's edge.
  std::multiset<std::string> amap;
  long count = -1;
  for (int page = 1; page <= 8; ++page) {
    QJsonObject reply =
        json(kAmap, "/v3/place/polygon?polygon=" + urlEncode("120.3,30.05|120.41,30.0") +
                        "&keywords=" + urlEncode("咖啡") + "&offset=25&page=" + std::to_string(page) + "&key=" + k);
    count = std::stol(text(reply["count"]));
    amap.merge(titles(reply["pois"].toArray(), "name"));
  }
  const auto amapTruth = truth("&bounds=30.0,120.3,30.05,120.41");
  ASSERT_GT(count, 0);
  ASSERT_LT(count, 200) << "a rectangle this small pages out whole";
  EXPECT_EQ(count, static_cast<long>(amapTruth.size()));
  EXPECT_EQ(amap, amapTruth);
  EXPECT_TRUE(std::any_of(amap.begin(), amap.end(), [](const std::string& t) { return t.rfind("邻城", 0) == 0; }))
      << "the neighbour's places are found too";

  // Baidu: south-west and north-east corners in BD-09.
  std::multiset<std::string> baidu;
  for (int page = 0; page < 8; ++page)
    baidu.merge(titles(
        json(kBaidu,
             baiduSearch("咖啡", "bounds=30.006,120.306,30.056,120.416&page_size=20&page_num=" + std::to_string(page),
                         k))["results"]
            .toArray(),
        "name"));
  const auto baiduTruth = truth("&bounds=30.006,120.306,30.056,120.416&system=bd09");
  ASSERT_GT(baiduTruth.size(), 0u);
  ASSERT_LT(baiduTruth.size(), 150u);
  EXPECT_EQ(baidu, baiduTruth);

  // A circle keeps to its radius; without radius_limit it reaches further.
  const LngLat centre{120.3, 30.05};
  QJsonObject strict = json(
      kBaidu, baiduSearch("咖啡", "location=30.05,120.3&radius=800&radius_limit=true&page_size=20&page_num=0", k));
  QJsonObject loose = json(kBaidu, baiduSearch("咖啡", "location=30.05,120.3&radius=800&page_size=20&page_num=0", k));
  ASSERT_GT(strict["total"].toInt(), 0);
  EXPECT_GT(loose["total"].toInt(), strict["total"].toInt());
  for (const QJsonValue& p : strict["results"].toArray()) {
    QJsonObject at = p.toObject()["location"].toObject();
    EXPECT_LE(metres(centre, {at["lng"].toDouble(), at["lat"].toDouble()}), 800 * 1.01);
  }
}

TEST_F(KeyedPlaceApis, DistrictOutlinesInEachServicesSystemCostNoQuota) {
  const std::string k = key("quota=0");
  QJsonObject tencent = json(kTencent, "/ws/district/v1/search?keyword=990100&get_polygon=2&key=" + key());
  QJsonArray ring = tencent["result"].toArray()[0].toArray()[0].toObject()["polygon"].toArray()[0].toArray();
  ASSERT_GE(ring.size(), 8);

  QJsonObject amap =
      json(kAmap, "/v3/config/district?keywords=" + urlEncode("稠城") + "&subdistrict=0&extensions=all&key=" + k);
  ASSERT_EQ(text(amap["count"]), "1");
  QJsonObject city = amap["districts"].toArray()[0].toObject();
  EXPECT_EQ(text(city["adcode"]), "990100");
  std::vector<std::string> points;
  std::istringstream polyline(text(city["polyline"]));
  for (std::string point; std::getline(polyline, point, ';');) points.push_back(point);
  ASSERT_EQ(points.size() * 2, static_cast<std::size_t>(ring.size()));
  char first[64];
  std::snprintf(first, sizeof first, "%.6f,%.6f", ring[0].toDouble(), ring[1].toDouble());
  EXPECT_EQ(points[0], first);

  QJsonObject baidu =
      json(kBaidu, "/api_region_search/v1/?keyword=" + urlEncode("稠城") + "&sub_admin=0&boundary=1&ak=" + k);
  ASSERT_EQ(baidu["status"].toInt(-1), 0);
  const std::string boundary = text(baidu["districts"].toArray()[0].toObject()["boundary"].toArray()[0]);
  double lng = 0, lat = 0;
  ASSERT_EQ(std::sscanf(boundary.c_str(), "%lf,%lf", &lng, &lat), 2) << boundary;
  const LngLat bd = gcj02ToBd09({ring[0].toDouble(), ring[1].toDouble()});
  EXPECT_NEAR(lng, bd.lng, 2e-6);
  EXPECT_NEAR(lat, bd.lat, 2e-6);

  EXPECT_EQ(text(json(kAmap, amapText("餐厅", "city=990100", k))["infocode"]), "10003") << "searches do count";
}

TEST_F(KeyedPlaceApis, DailyQuotasOfKeysAndOfAnAccountsKeys) {
  auto amapCode = [](const std::string& k) {
    return text(json(kAmap, amapText("咖啡", "city=310000", k))["infocode"]);
  };
  auto baiduStatus = [](const std::string& k) {
    return json(kBaidu, baiduSearch("咖啡", "region=上海", k))["status"].toInt(-1);
  };
  const std::string amap = key("quota=2"), baidu = key("quota=1");
  EXPECT_EQ(amapCode(amap), "10000");
  EXPECT_EQ(amapCode(amap), "10000");
  EXPECT_EQ(amapCode(amap), "10003");
  EXPECT_EQ(baiduStatus(baidu), 0);
  EXPECT_EQ(baiduStatus(baidu), 302);

  // Two keys of one account share its 3 requests a day; a key of another account goes on.
  const std::string account = fresh("account");
  configure("account=" + account + "&quota=3");
  const std::string a = key("account=" + account), b = key("account=" + account), other = key();
  EXPECT_EQ(amapCode(a), "10000");
  EXPECT_EQ(amapCode(b), "10000");
  EXPECT_EQ(amapCode(a), "10000");
  EXPECT_EQ(amapCode(b), "10044");
  EXPECT_EQ(amapCode(a), "10044");
  EXPECT_EQ(amapCode(other), "10000");
}

TEST_F(KeyedPlaceApis, QuotasRenewAtTheResetMomentAndNotBefore) {
  const std::string k = key("quota=1");
  auto code = [&] { return text(json(kAmap, amapText("咖啡", "city=310000", k))["infocode"]); };
  EXPECT_EQ(code(), "10000");
  EXPECT_EQ(code(), "10003");
  // The reset three seconds from now, in China time.
  const std::time_t resetAt = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + 3;
  const auto reset = std::chrono::system_clock::from_time_t(resetAt);
  const std::time_t china = resetAt + 8 * 3600;
  std::tm at{};
  gmtime_r(&china, &at);
  char hhmmss[16];
  std::snprintf(hhmmss, sizeof hhmmss, "%02d:%02d:%02d", at.tm_hour, at.tm_min, at.tm_sec);
  configure(std::string("quotaReset=") + hhmmss);
  const std::string before = code();
  if (std::chrono::system_clock::now() < reset - std::chrono::milliseconds(500)) {
    EXPECT_EQ(before, "10003") << "moving the reset renews nothing by itself";
  }
  std::this_thread::sleep_until(reset + std::chrono::milliseconds(100));
  EXPECT_EQ(code(), "10000");
  EXPECT_EQ(code(), "10003");
  configure("quotaReset=00:00");
  EXPECT_EQ(body("localhost", "/mapsim/places/config?quotaReset=25:00"), "quotaReset is HH:MM or HH:MM:SS");
}

TEST_F(KeyedPlaceApis, SharedPlacesAreListedAsTheirTruthSays) {
  const std::string k = key(), keyword = "共有咖啡";
  const std::vector<std::string> rows =
      lines(body("localhost", "/mapsim/places/truth?keyword=" + urlEncode(keyword) + "&city=" + urlEncode("上海")));
  ASSERT_EQ(rows.size(), 121u);
  EXPECT_EQ(rows[0], "index\tname\twgs84_lat\twgs84_lng\tamap_id\tbaidu_id\ttencent_id\ttianditu_id\ttrap");
  struct Truth {
    std::string name, trap;
    LngLat wgs;
    std::string ids[3];
  };
  std::vector<Truth> truth;
  std::map<std::string, std::size_t> byId[3];
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> f;
    std::istringstream in(rows[i]);
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    f.resize(9);
    Truth t{f[1], f[8], {std::stod(f[3]), std::stod(f[2])}, {f[4], f[5], f[6]}};
    EXPECT_FALSE(t.ids[0].empty() && t.ids[1].empty() && t.ids[2].empty()) << t.name << " is listed somewhere";
    for (int s = 0; s < 3; ++s)
      if (!t.ids[s].empty()) byId[s][t.ids[s]] = truth.size();
    truth.push_back(t);
  }

  // Each service's listings: an id of the truth's, within 30 m of the true place in its system.
  struct Seen {
    std::string name;
    LngLat at;
  };
  std::map<std::size_t, Seen> seen[3];
  auto see = [&](int s, const std::string& id, const std::string& name, LngLat at, CoordSystem system) {
    auto it = byId[s].find(id);
    ASSERT_NE(it, byId[s].end()) << id;
    const LngLat expected = transform(truth[it->second].wgs, CoordSystem::Wgs84, system);
    const LngLat back = transform(at, system, CoordSystem::Gcj02),
                 there = transform(expected, system, CoordSystem::Gcj02);
    EXPECT_LE(metres(back, there), 30.5) << name;
    seen[s][it->second] = {name, at};
  };
  for (int page = 1; page <= 7; ++page) {
    for (const QJsonValue& p :
         json(kAmap, amapText(keyword, "city=310000&citylimit=true&offset=25&page=" + std::to_string(page), k))["pois"]
             .toArray()) {
      QJsonObject o = p.toObject();
      double lng = 0, lat = 0;
      std::sscanf(text(o["location"]).c_str(), "%lf,%lf", &lng, &lat);
      see(0, text(o["id"]), text(o["name"]), {lng, lat}, CoordSystem::Gcj02);
    }
    for (const QJsonValue& p :
         json(kBaidu,
              baiduSearch(keyword, "region=上海&city_limit=true&page_size=20&page_num=" + std::to_string(page - 1),
                          k))["results"]
             .toArray()) {
      QJsonObject o = p.toObject(), at = o["location"].toObject();
      see(1, text(o["uid"]), text(o["name"]), {at["lng"].toDouble(), at["lat"].toDouble()}, CoordSystem::Bd09);
    }
    for (const QJsonValue& p :
         json(kTencent, "/ws/place/v1/search?keyword=" + urlEncode(keyword) +
                            "&boundary=" + urlEncode("region(上海,0)") +
                            "&page_size=20&page_index=" + std::to_string(page) + "&key=" + k)["data"]
             .toArray()) {
      QJsonObject o = p.toObject(), at = o["location"].toObject();
      see(2, text(o["id"]), text(o["title"]), {at["lng"].toDouble(), at["lat"].toDouble()}, CoordSystem::Gcj02);
    }
  }
  for (int s = 0; s < 3; ++s) EXPECT_EQ(seen[s].size(), byId[s].size()) << "service " << s << " lists all it should";

  // The services name one place differently, and the traps are what they say.
  std::size_t named = 0, sameName = 0, sameBuilding = 0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    std::set<std::string> names;
    for (int s = 0; s < 3; ++s)
      if (seen[s].count(i)) names.insert(seen[s][i].name);
    named += names.size() > 1;
    const Truth& t = truth[i];
    if (t.trap.empty()) continue;
    const std::size_t other = std::stoul(t.trap.substr(t.trap.find(':') + 1)) - 1;
    const double apart = metres(t.wgs, truth[other].wgs);
    if (t.trap.rfind("same-name:", 0) == 0) {
      ++sameName;
      EXPECT_EQ(t.name, truth[other].name);
      EXPECT_GE(apart, 300);
      EXPECT_LE(apart, 1000);
    } else {
      ++sameBuilding;
      EXPECT_NE(t.name, truth[other].name);
      EXPECT_LE(apart, 15);
    }
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(seen[s].count(i)) << "every service lists a trap";
  }
  EXPECT_GT(named, truth.size() / 2);
  EXPECT_EQ(sameName, 12u);
  EXPECT_EQ(sameBuilding, 12u);
}

TEST_F(KeyedPlaceApis, RequestsAreLoggedPerKeywordAndKeyAndCounted) {
  const std::string k = key(), keyword = fresh("log") + "#60";
  body("localhost", "/mapsim/arrivals?reset=1");
  for (int page = 1; page <= 2; ++page) json(kAmap, amapText(keyword, "city=310000&page=" + std::to_string(page), k));
  json(kBaidu, baiduSearch(keyword, "region=上海&page_num=0", k));
  json(kAmap, "/v3/config/district?keywords=990100&key=" + k);
  EXPECT_EQ(body("localhost", "/mapsim/arrivals").substr(0, 2), "4 ");

  const std::vector<std::string> byKeyword = lines(body("localhost", "/mapsim/places/log?tag=" + urlEncode(keyword)));
  ASSERT_EQ(byKeyword.size(), 3u);
  EXPECT_NE(byKeyword[1].find("page=2"), std::string::npos);
  EXPECT_NE(byKeyword[1].find("\trestapi.amap.com"), std::string::npos);
  EXPECT_NE(byKeyword[2].find("/place/v2/search?"), std::string::npos);
  EXPECT_EQ(lines(body("localhost", "/mapsim/places/log?key=" + k)).size(), 4u);
}

}  // namespace
}  // namespace tessary
