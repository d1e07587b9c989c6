// Tianditu (天地图) as a place source: its replies read, a city's places by its division, the dense
// city collected whole by rectangles, its key refused and its day spent, over loopback HTTP
// against the simulator.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "collect/CollectionJob.h"
#include "collect/PlaceSim.h"
#include "collect/PlaceSearch.h"
#include "support/SimulatorTest.h"
#include "text/TextServices.h"

namespace tessary {
namespace {

using testing::CollectRecorder;
using testing::configurePlaceKey;
using testing::freshWord;
using testing::placeLog;
using testing::placeSimGet;

const PlaceSource& tianditu() { return placeSource(MapSource::Tianditu); }

SearchResult read(const std::string& body) { return makePlaceSearch(MapSource::Tianditu)->readPage(body, "", ""); }

std::string reply(const std::string& pois, const std::string& more = "\"resultType\":1,\"count\":3") {
  return "{" + more + ",\"pois\":[" + pois + "],\"status\":{\"infocode\":1000,\"cndesc\":\"服务正常\"}}";
}

TEST(TiandituReplies, PlacesStopsAndWhatIsNoListOfPlaces) {
  // Bus stops (poiType 102) are entries but no places; the division fields make the area.
  const SearchResult page = read(reply(
      R"({"name":"甲","lonlat":"117.2 31.8","poiType":"101","hotPointID":"A1","phone":" ","province":"安徽省","city":"合肥市","county":"蜀山区","typeName":"咖啡厅"},)"
      R"({"name":"站","lonlat":"117.3,31.9","poiType":"102","hotPointID":"B2"},)"
      R"({"name":"乙","lonlat":"116.4,39.9","poiType":101,"province":"北京市","county":"北京市"})"));
  ASSERT_TRUE(page.ok()) << page.refusal;
  EXPECT_EQ(page.entries, 3u);
  EXPECT_EQ(page.totalCount, 3);
  ASSERT_EQ(page.places.size(), 2u);
  EXPECT_EQ(page.places[0].coordinate, "117.2,31.8");
  EXPECT_EQ(page.places[0].area, "合肥市蜀山区");
  EXPECT_EQ(page.places[0].trade, "咖啡厅");
  EXPECT_EQ(page.places[0].phone, "");
  EXPECT_EQ(page.places[1].area, "北京市");

  const SearchResult bad = read(reply(R"({"name":"丙","lonlat":"x"},{"name":"丁","lonlat":"117.1,31.7"})"));
  EXPECT_EQ(bad.places.size(), 1u);
  EXPECT_EQ(bad.malformed, "第1个地点“丙”的坐标无法识别（{\"lonlat\":\"x\"}）");

  struct Case {
    const char* name;
    std::string body;
    std::string refusal;
    std::size_t entries;
  } cases[] = {
      {"nothing found", R"({"count":0,"resultType":1,"status":{"cndesc":"没有找到数据","infocode":3001}})", "", 0},
      {"a province's counts", R"({"count":9,"resultType":2,"status":{"infocode":1000},"statistics":{}})",
       "天地图只给出了各地的地点数，没有地点（请按市或区县搜索）", 0},
      {"suggestions only", R"({"resultType":4,"status":{"infocode":1000},"prompt":[]})", "", 0},
      {"a bad request", R"({"count":0,"resultType":1,"status":{"cndesc":"请求数据量溢出","infocode":2007}})",
       "请求数据量溢出", 0},
      {"no status", R"({"count":0,"pois":[]})", kUnreadableReply, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchResult result = read(c.body);
    EXPECT_EQ(result.refusal, c.refusal);
    EXPECT_EQ(result.entries, c.entries);
    EXPECT_EQ(result.malformed, "");
  }
  const SearchResult noList = read(R"({"count":5,"resultType":1,"status":{"infocode":1000}})");
  EXPECT_NE(noList.malformed, "");
}

TEST(TiandituReplies, TheDivisionServiceGivesTheOutlineFromItsWkt) {
  struct Case {
    const char* name;
    std::string boundary;
    std::vector<std::size_t> rings;  // points of each ring
  } cases[] = {
      {"two polygons, one with a hole",
       "MULTIPOLYGON(((117 31, 118 31, 118 32, 117 31)),((119 31,119.5 31,119.5 31.5,119 31),(119.1 31.1, 119.2 "
       "31.1, 119.2 31.2, 119.1 31.1)))",
       {4, 4, 4}},
      {"a spatial reference first", "SRID=4490;POLYGON((117 31,118 31,118 32,117 31))", {4}},
      {"no outline", "", {}},
      {"not WKT of points", "MULTIPOLYGON(((117 31, 118)))", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DistrictReply reply = tianditu().districts->read(
        R"({"status":200,"message":"成功","data":{"district":[{"gb":"156340100","name":"合肥市","boundary":)" +
        nlohmann::json(c.boundary).dump() + "}]}}");
    EXPECT_EQ(reply.refusal, "");
    EXPECT_EQ(reply.id, "156340100");
    EXPECT_EQ(reply.fullname, "合肥市");
    std::vector<std::size_t> rings;
    for (const OutlineRing& ring : reply.outline) rings.push_back(ring.size());
    EXPECT_EQ(rings, c.rings);
  }
  const DistrictReply first = tianditu().districts->read(
      R"json({"status":200,"data":{"district":[{"gb":"1","boundary":"POLYGON((117.5 31.25,118 31,118 32))"}]}})json");
  ASSERT_EQ(first.outline.size(), 1u);
  EXPECT_DOUBLE_EQ(first.outline[0][0].lng, 117.5);
  EXPECT_DOUBLE_EQ(first.outline[0][0].lat, 31.25);
  EXPECT_EQ(tianditu().districts->read(R"({"status":200,"data":{"district":[]}})").id, "");
  EXPECT_EQ(tianditu().districts->read(R"({"status":404,"message":"未找到"})").refusal, "未找到");
}

class TiandituSimTest : public testing::SimulatorTest {
 protected:
  static void SetUpTestSuite() {
    SimulatorTest::SetUpTestSuite();
    configurePlaceKey(*sim_, kKey, "rate=0");
  }
  CollectionJob& run(CollectRecorder& recorder, const std::string& city, const std::string& word,
                     CollectOptions options = {}, const std::string& key = kKey) {
    jobs_.push_back(std::make_unique<CollectionJob>(recorder, freshStore()));
    EXPECT_EQ(jobs_.back()->start(MapSource::Tianditu, city, word, key, options), "");
    EXPECT_TRUE(recorder.waitFinished());
    jobs_.back()->wait();
    return *jobs_.back();
  }
  // The postStr of a logged search.
  static nlohmann::json postStr(const std::string& target) {
    const std::size_t at = target.find("postStr=") + 8;
    const std::string encoded = target.substr(at, target.find('&', at) - at);
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      if (encoded[i] == '%' && i + 2 < encoded.size()) {
        text += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        text += encoded[i];
      }
    }
    return nlohmann::json::parse(text);
  }
  static constexpr const char* kKey = "tianditu-key";
  std::vector<std::unique_ptr<CollectionJob>> jobs_;
};

TEST_F(TiandituSimTest, ACitysPlacesByItsDivisionCodeOrName) {
  const std::string word = freshWord("咖啡", 150);
  CollectRecorder recorder;
  CollectionJob& job = run(recorder, "合肥|340100", word);
  EXPECT_TRUE(recorder.failures().empty());
  ASSERT_EQ(job.records().size(), 150u);
  std::set<std::string> ids;
  for (const PlaceRecord& p : job.records()) {
    ids.insert(p.serviceId);
    EXPECT_EQ(p.service, "tianditu");
  }
  EXPECT_EQ(ids.size(), 150u);
  EXPECT_EQ(ids.count(""), 0u);
  // Two pages of 100 by start and count, the division by its national code.
  const auto pages = placeLog(*sim_, word);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].host, "api.tianditu.gov.cn");
  EXPECT_EQ(pages[0].target.rfind("/v2/search?postStr=", 0), 0u);
  EXPECT_NE(pages[0].target.find("&type=query&tk=" + std::string(kKey)), std::string::npos);
  EXPECT_EQ(postStr(pages[0].target),
            (nlohmann::json{{"queryType", 12}, {"specify", "156340100"}, {"keyWord", word}, {"start", 0},
                            {"count", 100}, {"show", 2}}));
  EXPECT_EQ(postStr(pages[1].target)["start"], 100);

  // A line without a code names the division by its name, and says so once.
  CollectRecorder byName;
  CollectionJob& named = run(byName, "合肥", word);
  EXPECT_EQ(named.records().size(), 150u);
  EXPECT_EQ(postStr(placeLog(*sim_, word).back().target)["specify"], "合肥");
  std::size_t notes = 0;
  for (const RunEvent& e : byName.events()) notes += e.message.find("已按城市名搜索") != std::string::npos;
  EXPECT_EQ(notes, 1u);
}

TEST_F(TiandituSimTest, TheDenseCityIsCollectedWholeByRectangles) {
  const std::string word = freshWord("餐厅", 2500);
  CollectRecorder recorder;
  CollectOptions options;
  options.complete = true;
  CollectionJob& job = run(recorder, "稠城|990100", word, options);
  std::multiset<std::string> titles, truth;
  for (const PlaceRecord& p : job.records()) titles.insert(p.title);
  std::istringstream in(placeSimGet(*sim_, "/mapsim/places/truth?keyword=" + urlEncode(word)));
  for (std::string line; std::getline(in, line);) truth.insert(line);
  ASSERT_EQ(truth.size(), 2500u);
  EXPECT_EQ(titles, truth);  // every place inside, none outside, none twice

  const auto district = placeLog(*sim_, "district");
  ASSERT_FALSE(district.empty());
  EXPECT_EQ(district.back().target,
            "/v2/administrative?keyword=156990100&childLevel=0&extensions=true&tk=" + std::string(kKey));
  const auto pieces = placeLog(*sim_, word);
  ASSERT_GT(pieces.size(), 25u) << "the city was split";
  const nlohmann::json firstPiece = postStr(pieces[0].target);
  EXPECT_EQ(firstPiece["queryType"], 2);
  EXPECT_EQ(firstPiece["level"], 18);
  const RunOutcome outcome = job.outcome();
  ASSERT_TRUE(outcome.rectangles);
  EXPECT_EQ(outcome.cutByServiceCap, 0u);
  EXPECT_EQ(recorder.statuses().back(), "----采集完成，已全覆盖（" + std::to_string(*outcome.rectangles) + "个矩形，" +
                                            std::to_string(outcome.requests) + "次请求）----");
}

TEST_F(TiandituSimTest, ARefusedKeyAndASpentDayEndTheRunWithTheGatewaysWords) {
  configurePlaceKey(*sim_, "tianditu-day", "rate=0&quota=1");
  configurePlaceKey(*sim_, "tianditu-browser", "rate=0&refuse=301012");
  struct Case {
    const char* key;
    RunEnd end;
    const char* words;
  } cases[] = {
      {"bad-tianditu", RunEnd::NoKeyLeft, "非法key"},
      {"tianditu-browser", RunEnd::NoKeyLeft, "权限类型错误"},
      {"tianditu-day", RunEnd::NoKeyLeft, "当日访问次数已超过配额"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CollectRecorder recorder;
    CollectionJob& job = run(recorder, "合肥|340100", freshWord("书店", 250), {}, c.key);
    bool dropped = false;
    for (const RunEvent& e : recorder.events())
      dropped |= e.kind == RunEvent::Kind::KeyDropped && e.message.find(c.words) != std::string::npos;
    EXPECT_TRUE(dropped);
    EXPECT_EQ(job.outcome().end, c.end);
  }
}

}  // namespace
}  // namespace tessary
