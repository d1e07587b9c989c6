// The three page searches: the exact requests, and what the readers take from a reply and
// what they must leave.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <regex>
#include <set>

#include "collect/CollectionJob.h"
#include "collect/PlaceSearch.h"
#include "collect/PlaceSim.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::configurePlaceKey;
using testing::freshWord;
using testing::MapSim;
using testing::placeLog;

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/45.0.2454.101 Safari/537.36";

// ---- Readers over small fixtures ----------------------------------------------------------

TEST(BaiduReplies, CityCodeIsTheFirstPairsAndMissingWithoutOne) {
  EXPECT_EQ(readBaiduCityLookup("setCurrentCity({\"current_city\":{\"cname\":\"上海市\",\"code\":289,"
                                "\"sup\":1},\"hot\":[{\"cname\":\"北京市\",\"code\":131,\"sup\":1}]})")
                .code,
            "289");
  // Keys in any order, and a pair further in where the site names no current city.
  EXPECT_EQ(readBaiduCityLookup("{\"hot\":[{\"code\":\"131\",\"cname\":\"北京市\"}]}").code, "131");
  const CityLookup unknown = readBaiduCityLookup("setCurrentCity({\"current_city\":{\"name\":\"无名\",\"sup\":0}})");
  EXPECT_FALSE(unknown.code);
  EXPECT_EQ(unknown.refusal, "");
  EXPECT_FALSE(readBaiduCityLookup("{\"cname\":\"x\",\"sup\":1,\"code\":5,}").code);
}

std::string baiduEntry(const std::string& name, const std::string& phone, const std::string& uid) {
  return "{\"addr\":\"a\",\"markv\":{\"l\":1},\"name\":\"" + name + "\",\"navi\":0,\"phone\":\"" +
         phone + "\",\"poi_address\":\"\\u8def1\\u53f7\",\"point\":{\"x\":12958160.97,\"y\":"
         "4825923.77},\"std_tag\":\"s\",\"tag\":\"\\u7f8e\\u98df\",\"ty\":1,\"uid\":\"" + uid + "\"}";
}

TEST(BaiduReplies, EntriesInOrderWithEscapesDecodedAndEmptyPhoneKept) {
  std::string body = "BMap._rd._cbk11996 && BMap._rd._cbk11996({\"content\":[" +
                     baiduEntry("\\u4e0a\\u6d77\\ud83d\\ude00", "021-1", "u1") + "," +
                     baiduEntry("B\\\"2", "", "u2") + "]})";
  SearchResult r = readBaiduPlaces(body, "上海");
  ASSERT_EQ(r.places.size(), 2u);
  EXPECT_EQ(r.places[0].title, "上海\xF0\x9F\x98\x80");
  EXPECT_EQ(r.places[0].phone, "021-1");
  EXPECT_EQ(r.places[0].address, "路1号");
  EXPECT_EQ(r.places[0].coordinate, "12958160.97,4825923.77");
  EXPECT_EQ(r.places[0].trade, "美食");
  EXPECT_EQ(r.places[0].area, "上海");
  EXPECT_EQ(r.places[0].serviceId, "u1");
  EXPECT_EQ(r.places[1].phone, "");
  EXPECT_EQ(r.places[1].address, "路1号");
  EXPECT_EQ(r.places[1].serviceId, "u2");
  EXPECT_EQ(r.entries, 2u);
}

std::string amapEntry(const std::string& name, const std::string& tel) {
  return "{\"address\":\"淮河路1号\",\"cinemazuo_flag\":\"0\",\"diner_flag\":\"0\",\"id\":\"B0\","
         "\"name\":\"" + name + "\",\"x\":1,\"location\":{\"lat\":31.86,\"lng\":117.28},\"y\":[],"
         "\"pguid\":\"g-" + name + "\",\"dynamic\":{},\"r\":\"4\",\"tel\":\"" + tel +
         "\",\"adcode\":\"340102\",\"cityname\":\"合肥市\"}";
}

TEST(AmapReplies, EntriesInOrderMarkerMeansNoPlaces) {
  SearchResult r = readAmapPlaces(
      "{\"status\":\"1\",\"data\":{\"poi_list\":[" + amapEntry("甲", "0551-1") + "," +
          amapEntry("乙", "") + "]}}",
      "咖啡");
  ASSERT_EQ(r.places.size(), 2u);
  EXPECT_EQ(r.places[0].title, "甲");
  EXPECT_EQ(r.places[0].address, "淮河路1号");
  EXPECT_EQ(r.places[0].coordinate, "117.28,31.86");  // longitude first, as for every service
  EXPECT_EQ(r.places[0].serviceId, "g-甲");
  EXPECT_EQ(r.places[0].phone, "0551-1");
  EXPECT_EQ(r.places[0].area, "合肥市");
  EXPECT_EQ(r.places[0].trade, "咖啡");
  EXPECT_EQ(r.places[1].phone, "");
  EXPECT_EQ(r.places[1].title, "乙");
  EXPECT_FALSE(r.noResults);

  SearchResult none = readAmapPlaces("{\"data\":{\"message\":\"<h5>0个结果</h5>\"}}", "x");
  EXPECT_TRUE(none.noResults);
  EXPECT_TRUE(none.places.empty());
}

struct TencentEntry {
  std::string title;
  std::string id = "1234567890";
  std::string tel = "\"010-1\"";  // as JSON; "" leaves the member out
  std::string type = "0";
  std::string pano = "";  // a "pano" object's JSON, or none
  std::string location = "{\"lat\": 39.9, \"lng\": 116.4}";
};

std::string tencentEntry(const TencentEntry& e) {
  std::string out = "{\"id\": \"" + e.id + "\", \"title\": \"" + e.title + "\", \"address\": \"路" + e.title + "\", ";
  if (!e.tel.empty()) out += "\"tel\": " + e.tel + ", ";
  out += "\"category\": \"美食\", \"type\": " + e.type + ", \"location\": " + e.location + ", ";
  if (!e.pano.empty()) out += "\"pano\": " + e.pano + ", ";
  return out + "\"ad_info\": {\"adcode\": 110101, \"province\": \"北京市\", \"city\": \"北京市\", \"district\": \"东城区\"}}";
}

std::string tencentReply(const std::vector<TencentEntry>& entries, long count) {
  std::string data;
  for (const auto& e : entries) data += (data.empty() ? "" : ",\n") + tencentEntry(e);
  return "{\n    \"status\": 0,\n    \"message\": \"query ok\",\n    \"count\": " + std::to_string(count) +
         ",\n    \"data\": [\n" + data + "\n    ]\n}";
}

TEST(TencentReplies, EveryEntryOfTypeZeroIsAPlaceWhateverItsPhoneOrStreetView) {
  SearchResult r = readTencentPlaces(tencentReply(
      {
          {.title = "A1", .id = "3629720141162880123", .pano = R"({"id": "p", "heading": null, "pitch": null, "zoom": null})"},
          {.title = "B1", .id = "B\\u0031", .tel = "\" \""},
          {.title = "bus stop", .type = "1"},
          {.title = "heading", .pano = R"({"id": "p", "heading": 87, "pitch": 0, "zoom": 1})"},
          {.title = "phone, no pano", .tel = "\"010-2\""},
          {.title = "A2", .id = "", .tel = "\"010-64281234;13912345678\""},
          {.title = "no tel", .tel = ""},
          {.title = "bus line", .type = "3"},
      },
      8));
  const std::vector<std::pair<std::string, std::string>> expected{{"A1", "010-1"},
                                                                   {"B1", ""},
                                                                   {"heading", "010-1"},
                                                                   {"phone, no pano", "010-2"},
                                                                   {"A2", "010-64281234;13912345678"},
                                                                   {"no tel", ""}};
  ASSERT_EQ(r.places.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(std::make_pair(r.places[i].title, r.places[i].phone), expected[i]);
  EXPECT_EQ(r.places[0].serviceId, "3629720141162880123");
  EXPECT_EQ(r.places[1].serviceId, "B1");
  EXPECT_EQ(r.places[0].address, "路A1");
  EXPECT_EQ(r.places[0].trade, "美食");
  EXPECT_EQ(r.places[0].coordinate, "116.4,39.9");
  EXPECT_EQ(r.places[0].area, "北京市东城区");
  EXPECT_EQ(r.totalCount, 8);
  EXPECT_EQ(r.entries, 8u) << "bus stops and lines still count towards a full page";
  EXPECT_EQ(r.malformed, "");

  // Carriage returns, other indentation or none: the same places.
  std::string crlf = tencentReply({{.title = "A"}}, 1);
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
  EXPECT_EQ(readTencentPlaces(crlf).places.size(), 1u);
  SearchResult empty = readTencentPlaces(tencentReply({}, 0));
  EXPECT_TRUE(empty.places.empty());
  EXPECT_EQ(empty.totalCount, 0);
}

// A reply of the wrong shape is no empty page, and a place whose position cannot be read is no
// place that silently goes: the page says what is wrong, and keeps the places it could read.
TEST(PlaceReplies, AMalformedListOrPositionFailsThePageAndSaysWhy) {
  struct Whole {
    const char* name;
    SearchResult (*read)(std::string_view);
    std::string body;
  } wholes[] = {
      {"tencent", readTencentPlaces, R"({"status": 0, "message": "query ok", "count": 30, "data": ""})"},
      {"amap api", [](std::string_view b) { return readAmapApiPlaces(b, ""); },
       R"({"status":"1","count":"1000","info":"OK","infocode":"10000","pois":"[]"})"},
      {"baidu api", readBaiduApiPlaces, R"({"status":0,"message":"ok","total":150,"results":{}})"},
      {"amap web", [](std::string_view b) { return readAmapPlaces(b, ""); }, R"({"status":"1","data":{"poi_list":{}}})"},
      {"baidu web", [](std::string_view b) { return readBaiduPlaces(b, ""); }, R"(cb && cb({"content":"none"}))"},
  };
  for (const Whole& w : wholes) {
    SCOPED_TRACE(w.name);
    const SearchResult r = w.read(w.body);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.places.empty());
    EXPECT_EQ(r.entries, 0u);
    EXPECT_EQ(r.malformedText().rfind("回复格式异常：没有地点列表", 0), 0u) << r.malformedText();
  }

  struct Point {
    const char* location;
    const char* says;
  } points[] = {
      {R"({"lat": "x", "lng": 116.4})", "第2个地点“坏”的坐标无法识别（{\"lat\":\"x\",\"lng\":116.4}）"},
      {R"({"lat": 999, "lng": 116.4})", "第2个地点“坏”的坐标超出范围（{\"lat\":999,\"lng\":116.4}）"},
      {R"({"lng": 116.4})", "第2个地点“坏”的坐标无法识别（{\"lat\":null,\"lng\":116.4}）"},
      {R"("39.9,116.4")", "第2个地点“坏”的坐标无法识别（{\"location\":\"39.9,116.4\"}）"},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.location);
    const SearchResult r = readTencentPlaces(
        tencentReply({{.title = "好"}, {.title = "坏", .location = p.location}, {.title = "也坏", .location = p.location}}, 3));
    ASSERT_EQ(r.places.size(), 1u);
    EXPECT_EQ(r.places[0].title, "好");
    EXPECT_EQ(r.entries, 3u);
    EXPECT_EQ(r.unreadablePlaces, 2u);
    EXPECT_EQ(r.malformedText(), std::string("回复格式异常：") + p.says + "（共2个地点未能读取）");
  }
  // Each service's own way of giving a point, out of range or unreadable.
  EXPECT_EQ(readAmapApiPlaces(R"({"status":"1","count":"1","pois":[{"name":"a","location":"181,30"}]})", "").unreadablePlaces, 1u);
  EXPECT_EQ(readBaiduApiPlaces(R"({"status":0,"results":[{"name":"a","location":{"lat":91,"lng":1}}]})").unreadablePlaces, 1u);
  EXPECT_EQ(readBaiduPlaces(R"({"content":[{"name":"a","point":{"x":13518356.12,"y":13636254.48}}]})", "").unreadablePlaces, 1u)
      << "Baidu's map x,y far beyond its map is no position";
  EXPECT_EQ(readBaiduPlaces(R"({"content":[{"name":"a","point":{"x":12958160.97,"y":4825923.77}}]})", "").places.size(), 1u);
}

TEST(PlaceSearchPaging, EndSignalsOfEachService) {
  auto baidu = makePlaceSearch(MapSource::Baidu);
  auto amap = makePlaceSearch(MapSource::Amap);
  auto tencent = makePlaceSearch(MapSource::Tencent);
  auto page = [](std::size_t places, std::size_t entries, std::optional<long> count = {},
                 bool marker = false) {
    SearchResult r;
    r.places.resize(places);
    r.entries = entries;
    r.totalCount = count;
    r.noResults = marker;
    return r;
  };
  EXPECT_FALSE(baidu->lastPage(page(10, 10), 1));
  EXPECT_TRUE(baidu->lastPage(page(9, 9), 1));
  EXPECT_FALSE(amap->lastPage(page(20, 20), 3));
  EXPECT_TRUE(amap->lastPage(page(0, 0, {}, true), 3));
  EXPECT_TRUE(amap->lastPage(page(19, 19), 1));
  // A page whose skipped entries make it look short is still full.
  EXPECT_FALSE(tencent->lastPage(page(17, 20, 70), 1));
  EXPECT_FALSE(tencent->lastPage(page(20, 20, 70), 3));
  EXPECT_TRUE(tencent->lastPage(page(20, 20, 80), 4));
  EXPECT_TRUE(tencent->lastPage(page(20, 20, 0), 1));
  EXPECT_TRUE(tencent->lastPage(page(12, 12), 2));

  // A count near the largest long is still a number of pages, not an overflow.
  const long huge = std::numeric_limits<long>::max();
  EXPECT_EQ(pagesFor(huge, 20), huge / 20 + 1);
  EXPECT_EQ(pagesFor(40, 20), 2);
  EXPECT_EQ(pagesFor(41, 20), 3);
  EXPECT_EQ(pagesFor(0, 20), 0);
  EXPECT_FALSE(tencent->lastPage(page(20, 20, huge), 3));
  EXPECT_EQ(readTencentPlaces(tencentReply({{.title = "A1"}}, huge)).totalCount, huge);
}

TEST(PlaceReplies, EachServiceSortsItsReplies) {
  struct Case {
    ReplyVerdict (*classify)(const std::string&);
    std::string body;
    ReplyKind kind;
  } cases[] = {
      {classifyBaiduLookupReply, "setCurrentCity && setCurrentCity({\"current_city\":{}})", ReplyKind::Good},
      {classifyBaiduLookupReply, "{\"status\":401,\"message\":\"limit\"}", ReplyKind::OverLimit},
      {classifyBaiduLookupReply, "<html>maintenance</html>", ReplyKind::Unreadable},
      {classifyBaiduPlaceReply, "BMap._rd._cbk11996 && BMap._rd._cbk11996({\"content\":[]})", ReplyKind::Good},
      {classifyBaiduPlaceReply, "cb({\"status\":402,\"message\":\"x\"})", ReplyKind::OverLimit},
      {classifyBaiduPlaceReply, "", ReplyKind::Unreadable},
      {classifyAmapPlaceReply, "{\"status\":\"1\",\"data\":{}}", ReplyKind::Good},
      {classifyAmapPlaceReply, "<h5>0个结果</h5>", ReplyKind::Good},
      {classifyAmapPlaceReply, " {\"status\":\"6\",\"data\":\"too fast\"}", ReplyKind::OverLimit},
      {classifyAmapPlaceReply, "\x01\x02 maintenance", ReplyKind::Unreadable},
  };
  for (const auto& c : cases) EXPECT_EQ(c.classify(c.body).kind, c.kind) << c.body;

  // The service refusing the request itself is the reader's to tell.
  SearchResult refused = readTencentPlaces("{\n    \"status\": 310,\n    \"message\": \"请求参数信息有误\"\n}");
  EXPECT_EQ(refused.refusal, "请求参数信息有误");
  EXPECT_TRUE(refused.places.empty());
  // Nor is the Baidu map site's refusal of a keyless client an empty page.
  EXPECT_EQ(readBaiduPlaces("cb && cb({\"result\":{\"error\":503,\"error_msg\":\"未获取商用授权\"}})", "").refusal,
            "未获取商用授权(503)");
}

// ---- Requests and replies over the simulator -----------------------------------------------

class PlaceSearchSimTest : public testing::SimulatorTest {
 protected:
  // Collects one keyword in one city line and returns the places, in list order.
  std::vector<PlaceRecord> collect(MapSource source, const std::string& city, const std::string& word,
                                   const std::string& key = "") {
    testing::CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    EXPECT_EQ(job.start(source, city, word, key), "");
    EXPECT_TRUE(recorder.waitFinished());
    job.wait();
    return job.records();
  }
};

TEST_F(PlaceSearchSimTest, BaiduLooksTheCityUpOnceThenAsksPagesFromZero) {
  const std::string word = freshWord("咖啡", 25);
  const std::string city = "上海";
  auto places = collect(MapSource::Baidu, city, word);

  auto lookups = placeLog(*sim_, city);
  ASSERT_GE(lookups.size(), 1u);
  std::string lookupPrefix =
      "/?newmap=1&qt=cur&callback=setCurrentCity&ie=utf-8&wd=%E4%B8%8A%E6%B5%B7&oue=1&res=jc&t=";
  EXPECT_TRUE(std::regex_match(lookups.back().target, std::regex(std::regex_replace(
                  lookupPrefix, std::regex(R"([?.^$|()\[\]{}*+\\])"), R"(\$&)") + "\\d{9,}")))
      << lookups.back().target;
  EXPECT_EQ(lookups.back().host, "map.baidu.com");
  EXPECT_EQ(lookups.back().userAgent, kUserAgent);
  // The referring page is named by its plain-http address; the request itself carries no key.
  EXPECT_EQ(lookups.back().referer, "http://api.map.baidu.com/lbsapi/getpoint/index.html");
  EXPECT_EQ(baiduCityLookupRequest("上海", "1").url.rfind("https://map.baidu.com/", 0), std::string::npos)
      << "under the simulator the base is local";

  auto pages = placeLog(*sim_, word);
  ASSERT_EQ(pages.size(), 3u);
  const std::string encoded = urlEncode(word);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i].target, "/?qt=s&c=289&wd=" + encoded + "&rn=10&pn=" + std::to_string(i) +
                                   "&ie=utf-8&oue=1&res=api&callback=BMap._rd._cbk11996");
    EXPECT_EQ(pages[i].host, "api.map.baidu.com");
    EXPECT_EQ(pages[i].userAgent, kUserAgent);
  }
  // Ten places a page in reply order, escapes decoded.
  ASSERT_EQ(places.size(), 25u);
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(places[i].title, "上海咖啡" + word.substr(6, word.find('#') - 6) + std::to_string(i + 1) + "号店");
  EXPECT_TRUE(std::regex_match(places[0].coordinate, std::regex(R"(\d+\.\d\d,\d+\.\d\d)")));
  EXPECT_EQ(places[3].phone, "");  // the 4th place has none
}

TEST_F(PlaceSearchSimTest, AmapSendsTheCodeAfterTheBarAndEndsAtTheMarker) {
  const std::string word = freshWord("服装", 40);
  auto search = makePlaceSearch(MapSource::Amap);
  EXPECT_FALSE(search->city("合肥"));
  EXPECT_FALSE(search->city("合肥|"));
  EXPECT_EQ(search->city("合肥|340100"), "340100");
  auto places = collect(MapSource::Amap, "合肥|340100", word);
  auto pages = placeLog(*sim_, word);
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i].target,
              "/service/poiInfo?query_type=TQUERY&pagesize=20&pagenum=" + std::to_string(i + 1) +
                  "&qii=true&cluster_state=5&need_utd=true&utd_sceneid=1000&div=PC1000"
                  "&addr_poi_merge=true&is_classify=true&city=340100"
                  "&geoobj=104.301235%7C28.621199%7C104.960415%7C28.898995&keywords=" +
                  urlEncode(word));
    EXPECT_EQ(pages[i].host, "www.amap.com");
    EXPECT_EQ(pages[i].userAgent, kUserAgent);
  }
  ASSERT_EQ(places.size(), 40u);
  EXPECT_EQ(places[0].title, "合肥市" + word.substr(0, word.find('#')) + "1号店");
  EXPECT_EQ(places[39].title, "合肥市" + word.substr(0, word.find('#')) + "40号店");
  EXPECT_EQ(places[0].area, "合肥市");
  EXPECT_EQ(places[0].trade, word);
}

TEST_F(PlaceSearchSimTest, TencentRequestCarriesRegionKeywordPageAndKey) {
  const std::string word = freshWord("酒店", 30);
  const std::string key = "place-key-1";
  configurePlaceKey(*sim_, key, "rate=0");
  auto places = collect(MapSource::Tencent, "北京", word, " " + key + " ");  // blanks around a pasted key
  auto pages = placeLog(*sim_, word);
  ASSERT_EQ(pages.size(), 2u);
  std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.target < b.target; });
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(pages[i].target, "/ws/place/v1/search?boundary=region(%E5%8C%97%E4%BA%AC,0)&keyword=" +
                                   urlEncode(word) + "&page_size=20&orderby=_distance&page_index=" +
                                   std::to_string(i + 1) + "&key=" + key);
    EXPECT_EQ(pages[i].host, "apis.map.qq.com");
    EXPECT_EQ(pages[i].userAgent, kUserAgent);
  }
  // 30 places with a bus stop or line after every 6th: 34 entries over two pages.
  ASSERT_EQ(places.size(), 30u);
  const std::string stem = word.substr(0, word.find('#'));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(places[i].title, "北京" + stem + std::to_string(i + 1) + "号店");
  EXPECT_EQ(places[0].area.substr(0, 9), "北京市");
  // Every place keeps the service's id and, where its entry gives one, its phone.
  std::set<std::string> ids;
  for (const PlaceRecord& p : places) ids.insert(p.serviceId);
  EXPECT_EQ(ids.size(), 30u);
  EXPECT_EQ(ids.count(""), 0u);
  EXPECT_EQ(places[0].phone, "010-55551001");
  EXPECT_EQ(places[1].phone, "010-55551002");
  EXPECT_EQ(places[3].phone, "") << "a place without a phone has a tel of one blank";
  EXPECT_EQ(std::count_if(places.begin(), places.end(), [](const PlaceRecord& p) { return !p.phone.empty(); }), 23)
      << "every place with a phone is listed, with it";
}

}  // namespace
}  // namespace tessary
