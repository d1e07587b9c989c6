// The keyed place APIs of Amap and Baidu: the readers over small fixtures, how each reply code
// is sorted, and the region, rectangle and circle searches over the simulator.

#include <gtest/gtest.h>

#include <set>

#include "collect/CollectionJob.h"
#include "collect/PlaceSearch.h"
#include "collect/PlaceSim.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::CollectRecorder;
using testing::configurePlaceKey;
using testing::freshWord;
using testing::placeLog;

TEST(PlaceApiReplies, AmapFieldsEmptyAsArraysAreEmptyTexts) {
  const std::string body =
      "{\"status\":\"1\",\"count\":\"47\",\"info\":\"OK\",\"infocode\":\"10000\",\"pois\":["
      "{\"id\":\"B01\",\"name\":\"甲店\",\"type\":\"餐饮服务;咖啡厅\",\"address\":\"路1号\","
      "\"location\":\"117.280000,31.860000\",\"tel\":\"0551-1\",\"pname\":\"安徽省\",\"cityname\":\"合肥市\","
      "\"adname\":\"蜀山区\"},"
      "{\"id\":\"B02\",\"name\":\"乙店\",\"type\":[],\"address\":[],\"location\":\"117.1,31.2\",\"tel\":[],"
      "\"cityname\":\"合肥市\",\"adname\":[]},"
      "{\"id\":\"B03\",\"name\":\"无坐标\",\"location\":[]}]}";
  SearchResult r = readAmapApiPlaces(body, "咖啡");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.totalCount, 47);
  EXPECT_EQ(r.entries, 3u) << "an entry without a location still fills the page";
  ASSERT_EQ(r.places.size(), 2u);
  EXPECT_EQ(r.places[0].title, "甲店");
  EXPECT_EQ(r.places[0].coordinate, "117.280000,31.860000");
  EXPECT_EQ(r.places[0].trade, "餐饮服务;咖啡厅");
  EXPECT_EQ(r.places[0].area, "合肥市蜀山区");
  EXPECT_EQ(r.places[0].phone, "0551-1");
  EXPECT_EQ(r.places[0].serviceId, "B01");
  EXPECT_EQ(r.places[1].address, "");
  EXPECT_EQ(r.places[1].phone, "");
  EXPECT_EQ(r.places[1].trade, "咖啡") << "no type: the keyword it was found under";
  EXPECT_EQ(r.places[1].area, "合肥市");

  SearchResult refused = readAmapApiPlaces("{\"status\":\"0\",\"info\":\"INVALID_PARAMS\",\"infocode\":\"20000\"}", "x");
  EXPECT_EQ(refused.refusal, "INVALID_PARAMS(20000)");
}

TEST(PlaceApiReplies, BaiduDegreesNumbersAndMissingPhone) {
  const std::string body =
      "{\"status\":0,\"message\":\"ok\",\"total\":150,\"results\":["
      "{\"name\":\"甲\",\"location\":{\"lat\":31.866942,\"lng\":117.290561},\"address\":\"路1号\","
      "\"province\":\"安徽省\",\"city\":\"合肥市\",\"area\":\"蜀山区\",\"telephone\":\"(0551)1\",\"uid\":\"u1\","
      "\"detail_info\":{\"tag\":\"美食;咖啡厅\"}},"
      "{\"name\":\"乙\",\"location\":{\"lat\":31.5,\"lng\":117.25},\"address\":\"\",\"city\":\"合肥市\","
      "\"area\":\"\",\"uid\":\"u2\"}]}";
  SearchResult r = readBaiduApiPlaces(body);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.totalCount, 150);
  ASSERT_EQ(r.places.size(), 2u);
  EXPECT_EQ(r.places[0].coordinate, "117.290561,31.866942");
  EXPECT_EQ(r.places[0].area, "合肥市蜀山区");
  EXPECT_EQ(r.places[0].trade, "美食;咖啡厅");
  EXPECT_EQ(r.places[0].serviceId, "u1");
  EXPECT_EQ(r.places[1].phone, "");
  EXPECT_EQ(r.places[1].coordinate, "117.25,31.5");

  SearchResult noRectangles = readBaiduApiPlaces("{\"status\":9,\"message\":\"Permission Denied\"}");
  EXPECT_EQ(noRectangles.refusal, "Permission Denied(9)");
}

TEST(PlaceApiReplies, EachCodeSortedForTheKeyAndThePace) {
  auto amap = [](const char* code) {
    return std::string("{\"status\":\"0\",\"info\":\"X\",\"infocode\":\"") + code + "\"}";
  };
  auto baidu = [](int status) { return "{\"status\":" + std::to_string(status) + ",\"message\":\"m\"}"; };
  struct Case {
    ReplyVerdict (*classify)(const std::string&);
    std::string body;
    ReplyKind kind;
  } cases[] = {
      {classifyAmapApiReply, "{\"status\":\"1\",\"count\":\"0\",\"pois\":[]}", ReplyKind::Good},
      {classifyAmapApiReply, amap("10001"), ReplyKind::KeyRefused},
      {classifyAmapApiReply, amap("10003"), ReplyKind::QuotaUsedUp},
      {classifyAmapApiReply, amap("10044"), ReplyKind::AccountQuotaUsedUp},
      {classifyAmapApiReply, amap("10004"), ReplyKind::OverLimit},
      {classifyAmapApiReply, amap("20000"), ReplyKind::Good},  // this request refused: the reader says why
      {classifyAmapApiReply, "<html>502</html>", ReplyKind::Unreadable},
      {classifyBaiduApiReply, baidu(0), ReplyKind::Good},
      {classifyBaiduApiReply, baidu(5), ReplyKind::KeyRefused},
      {classifyBaiduApiReply, baidu(240), ReplyKind::KeyRefused},
      {classifyBaiduApiReply, baidu(211), ReplyKind::KeyRefused},
      {classifyBaiduApiReply, baidu(4), ReplyKind::QuotaUsedUp},
      {classifyBaiduApiReply, baidu(302), ReplyKind::QuotaUsedUp},
      {classifyBaiduApiReply, baidu(401), ReplyKind::OverLimit},
      {classifyBaiduApiReply, baidu(9), ReplyKind::Good},
      {classifyBaiduApiReply, "{\"message\":\"no status\"}", ReplyKind::Unreadable},
      // A rectangle refused for anything but the day or the pace may be the permission: the
      // run asks the circle before it believes the key refused.
      {classifyBaiduRectangleReply, baidu(240), ReplyKind::Good},
      {classifyBaiduRectangleReply, baidu(210), ReplyKind::Good},
      {classifyBaiduRectangleReply, baidu(302), ReplyKind::QuotaUsedUp},
      {classifyBaiduRectangleReply, baidu(401), ReplyKind::OverLimit},
  };
  for (const auto& c : cases) EXPECT_EQ(c.classify(c.body).kind, c.kind) << c.body;
  // The key's day and the account's day are told apart in the words.
  EXPECT_NE(classifyAmapApiReply(amap("10003")).reason, classifyAmapApiReply(amap("10044")).reason);
}

class PlaceApiSimTest : public testing::SimulatorTest {
 protected:
  static void SetUpTestSuite() {
    SimulatorTest::SetUpTestSuite();
    configurePlaceKey(*sim_, kKey, "rate=0");
  }
  std::vector<PlaceRecord> collect(MapSource source, const std::string& city, const std::string& word,
                                   CollectRecorder& recorder, const std::string& key = kKey) {
    CollectionJob job(recorder, freshStore());
    CollectOptions options;
    options.api = true;
    EXPECT_EQ(job.start(source, city, word, key, options), "");
    EXPECT_TRUE(recorder.waitFinished());
    job.wait();
    return job.records();
  }
  // One area request sent as it stands and read.
  static SearchResult ask(const PlaceSearch& search, const WebRequest& request) {
    return search.readPage(MapServiceClient::fetch(request).body, "", "");
  }
  static constexpr const char* kKey = "api-key";
};

TEST_F(PlaceApiSimTest, RegionSearchesPageThroughTheCountWithTheKey) {
  struct Case {
    MapSource source;
    const char* city;
    int places;
    std::size_t pages;
    const char* firstPage;  // the request of the first page, up to the keyword
    const char* host;
  } cases[] = {
      {MapSource::Amap, "合肥|340100", 60, 3, "/v3/place/text?keywords=", "restapi.amap.com"},
      {MapSource::Baidu, "合肥", 45, 3, "/place/v2/search?query=", "api.map.baidu.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sourceName(c.source));
    const std::string word = freshWord("咖啡", c.places);
    CollectRecorder recorder;
    auto places = collect(c.source, c.city, word, recorder);
    EXPECT_TRUE(recorder.failures().empty());
    ASSERT_EQ(places.size(), static_cast<std::size_t>(c.places));
    std::set<std::string> ids;
    for (const PlaceRecord& p : places) ids.insert(p.serviceId);
    EXPECT_EQ(ids.size(), places.size());
    EXPECT_EQ(ids.count(""), 0u);
    auto pages = placeLog(*sim_, word);
    ASSERT_EQ(pages.size(), c.pages);
    EXPECT_EQ(pages[0].host, c.host);
    EXPECT_EQ(pages[0].target.rfind(c.firstPage, 0), 0u) << pages[0].target;
  }
  // Baidu's total stops at 150, the most it pages out: a search that reaches it is said to be cut.
  const std::string many = freshWord("咖啡", 400);
  CollectRecorder recorder;
  EXPECT_EQ(collect(MapSource::Baidu, "合肥", many, recorder).size(), 150u);
  bool cut = false;
  for (const RunEvent& e : recorder.events()) cut |= e.kind == RunEvent::Kind::ResultsCut;
  EXPECT_TRUE(cut);

  const std::string word = "咖啡";
  EXPECT_EQ(amapApiRegionRequest("340100", word, 2, " k ").url.substr(std::string(sim_->url("")).size()),
            "/v3/place/text?keywords=%E5%92%96%E5%95%A1&city=340100&citylimit=true&offset=25&page=2"
            "&extensions=all&key=k");
  EXPECT_EQ(baiduApiRegionRequest("合肥", word, 2, "k").url.substr(std::string(sim_->url("")).size()),
            "/place/v2/search?query=%E5%92%96%E5%95%A1&region=%E5%90%88%E8%82%A5&city_limit=true"
            "&output=json&scope=2&page_size=20&page_num=1&ak=k");
}

TEST_F(PlaceApiSimTest, AreaSearchesOfTheDenseCity) {
  // A small square around the dense city's middle, in each service's own system.
  const GeoRect gcj{30'090'000, 120'140'000, 30'110'000, 120'160'000};
  auto amap = makePlaceSearch(MapSource::Amap, true);
  SearchResult inRectangle = ask(*amap, amap->rectangleRequest(gcj, "餐厅", 1, kKey));
  ASSERT_TRUE(inRectangle.ok()) << inRectangle.refusal;
  EXPECT_GT(inRectangle.totalCount.value_or(0), 0);
  for (const PlaceRecord& p : inRectangle.places) {
    auto at = cellLatLng(p.coordinate);
    ASSERT_TRUE(at);
    EXPECT_TRUE(gcj.contains(at->first, at->second)) << p.coordinate;
  }

  auto baidu = makePlaceSearch(MapSource::Baidu, true);
  const GeoRect bd{30'096'000, 120'146'000, 30'116'000, 120'166'000};
  SearchResult circle = ask(*baidu, baidu->circleRequest(30'106'000, 120'156'000, 800, "餐厅", 1, kKey));
  ASSERT_TRUE(circle.ok()) << circle.refusal;
  EXPECT_GT(circle.totalCount.value_or(0), 0);
  // Rectangles only for a key with the permission; the others hear why.
  SearchResult refused = ask(*baidu, baidu->rectangleRequest(bd, "餐厅", 1, kKey));
  EXPECT_EQ(refused.refusal, "Permission Denied(9)");
  configurePlaceKey(*sim_, "api-key-bounds", "rate=0&bounds=1");
  SearchResult permitted = ask(*baidu, baidu->rectangleRequest(bd, "餐厅", 1, "api-key-bounds"));
  ASSERT_TRUE(permitted.ok()) << permitted.refusal;
  EXPECT_GT(permitted.places.size(), 0u);
}

TEST_F(PlaceApiSimTest, RefusedKeyAndUsedQuotaEndTheRunWithTheReason) {
  struct Case {
    MapSource source;
    const char* city;
    const char* key;
    const char* options;
  } cases[] = {
      {MapSource::Amap, "合肥|340100", "bad-amap", ""},
      {MapSource::Baidu, "合肥", "bad-baidu", ""},
      {MapSource::Amap, "合肥|340100", "amap-quota", "rate=0&quota=1"},
      {MapSource::Baidu, "合肥", "baidu-off", "rate=0&refuse=240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (*c.options) configurePlaceKey(*sim_, c.key, c.options);
    const std::string word = freshWord("书店", 60);
    CollectRecorder recorder;
    collect(c.source, c.city, word, recorder, c.key);
    bool dropped = false;
    for (const RunEvent& e : recorder.events()) dropped |= e.kind == RunEvent::Kind::KeyDropped;
    EXPECT_TRUE(dropped);
    EXPECT_EQ(recorder.outcome().end, RunEnd::NoKeyLeft);
  }
}

}  // namespace
}  // namespace tessary
