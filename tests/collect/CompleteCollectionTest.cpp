// Complete collection (全覆盖) against the simulator's dense city: the district service's requests
// and reader, the rectangle requests, every place of the city found once and none outside it, the
// end texts, and a stopped collection that goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "collect/ApiDistricts.h"
#include "collect/CollectionJob.h"
#include "collect/PlaceSim.h"
#include "collect/TencentDistrict.h"
#include "geo/Transform.h"
#include "net/KeyPool.h"
#include "runs/Quota.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::CollectRecorder;
using testing::configurePlaceKey;
using testing::configureTag;
using testing::placeLog;
using testing::placeSimGet;
using namespace std::chrono_literals;

TEST(TencentDistrictReplies, IdNameAndOutlinesInEveryLayout) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t rings;
    std::size_t firstRing;
  } cases[] = {
      {"flat rings, two districts",
       "{\"status\": 0, \"result\": [[{\"id\": \"310101\", \"fullname\": \"\\u9ec4\\u6d66\\u533a\", \"polygon\": "
       "[[121.1,31.1,121.2,31.1,121.2,31.2], [121.5,31.5,121.6,31.5,121.6,31.6,121.5,31.6]]},\n"
       "{\"id\": \"310104\", \"polygon\": [[121.3,31.1,121.4,31.1,121.4,31.2]]}]]}",
       3, 3},
      {"rings of pairs",
       "{\"status\":0,\"result\":[[{\"id\":310000,\"polygon\":[[[121.1,31.1],[121.2,31.1],[121.2,31.2],"
       "[121.1,31.2]]]}]]}",
       1, 4},
      {"one ring of pairs",
       "{\"status\":0,\"result\":[[{\"id\":\"1\",\"polygon\":[[121.1,31.1],[121.2,31.1],"
       "[121.2,31.2]]}]]}",
       1, 3},
      {"no outline asked", "{\"status\": 0, \"result\": [[{\"id\": \"310000\", \"fullname\": \"上海市\"}]]}", 0, 0},
      {"no match", "{\"status\": 0, \"message\": \"query ok\", \"result\": []}", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DistrictReply reply = readTencentDistricts(c.body);
    EXPECT_TRUE(reply.refusal.empty());
    ASSERT_EQ(reply.outline.size(), c.rings);
    if (c.rings) {
      EXPECT_EQ(reply.outline[0].size(), c.firstRing);
      EXPECT_DOUBLE_EQ(reply.outline[0][1].lng, 121.2);
      EXPECT_DOUBLE_EQ(reply.outline[0][1].lat, 31.1);
    }
  }
  EXPECT_EQ(readTencentDistricts(cases[0].body).id, "310101");
  EXPECT_EQ(readTencentDistricts(cases[0].body).fullname, "黄浦区");
  EXPECT_EQ(readTencentDistricts(cases[1].body).id, "310000");
  EXPECT_EQ(readTencentDistricts(cases[4].body).id, "");
  EXPECT_EQ(readTencentDistricts("{\n    \"status\": 310,\n    \"message\": \"请求参数信息有误\"\n}").refusal,
            "请求参数信息有误");
}

class CompleteCollectionTest : public testing::SimulatorTest {
 protected:
  static void SetUpTestSuite() {
    SimulatorTest::SetUpTestSuite();
    configurePlaceKey(*sim_, kKey, "rate=0");
    configurePlaceKey(*sim_, kBoundsKey, "rate=0&bounds=1");
    configurePlaceKey(*sim_, kRectangles240Key, "rate=0&boundsRefusal=240");
  }

  // Runs to the end and returns the titles, checking each is listed once.
  std::multiset<std::string> run(CollectionJob& job, CollectRecorder& recorder, const std::string& city,
                                 const std::string& keyword, CollectOptions options,
                                 MapSource source = MapSource::Tencent, const std::string& key = kKey) {
    int before = recorder.finishes();
    EXPECT_EQ(job.start(source, city, keyword, key, options), "");
    EXPECT_TRUE(recorder.waitFinished(before + 1));
    job.wait();
    EXPECT_FALSE(recorder.outOfOrder());
    std::multiset<std::string> titles;
    for (const PlaceRecord& r : job.records()) titles.insert(r.title);
    return titles;
  }
  // The titles the simulator holds inside the dense city (or inside bounds).
  std::multiset<std::string> truth(const std::string& keyword, const std::string& bounds = "") {
    std::istringstream in(placeSimGet(
        *sim_, "/mapsim/places/truth?keyword=" + urlEncode(keyword) + (bounds.empty() ? "" : "&bounds=" + bounds)));
    std::multiset<std::string> titles;
    for (std::string line; std::getline(in, line);) titles.insert(line);
    return titles;
  }
  static CollectOptions complete() {
    CollectOptions options;
    options.complete = true;
    return options;
  }

  static constexpr const char* kKey = "cover-key";
  static constexpr const char* kBoundsKey = "cover-key-bounds";  // has Baidu's rectangle permission
  static constexpr const char* kRectangles240Key = "cover-key-240";  // its rectangles refused with 240
};

TEST_F(CompleteCollectionTest, TheDenseCityIsCollectedWholeFromItsOutlineOnce) {
  const std::string word = "餐厅#3000";
  RunStore& store = freshStore();
  CollectRecorder recorder;
  CollectionJob job(recorder, store);
  auto titles = run(job, recorder, "稠城市", word, complete());
  auto expected = truth(word);
  ASSERT_EQ(expected.size(), 3000u);
  EXPECT_EQ(titles, expected);  // every place inside, none outside, none twice

  // The city's id by its name, then its outline by its id.
  auto district = placeLog(*sim_, "district");
  ASSERT_EQ(district.size(), 2u);
  EXPECT_EQ(district[0].target, "/ws/district/v1/search?keyword=%E7%A8%A0%E5%9F%8E%E5%B8%82&key=" + std::string(kKey));
  EXPECT_EQ(district[1].target,
            "/ws/district/v1/search?keyword=990100&get_polygon=2&max_offset=100&key=" + std::string(kKey));
  EXPECT_EQ(district[1].host, "apis.map.qq.com");
  // The first rectangle is the outline's square; the query is the region search's but for its boundary.
  auto pages = placeLog(*sim_, word);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0].target,
            "/ws/place/v1/search?boundary=rectangle(30.000000,120.000000,30.409600,120.409600)"
            "&keyword=" +
                urlEncode(word) + "&page_size=20&orderby=_distance&page_index=1&key=" + kKey);
  EXPECT_EQ(pages[0].userAgent, std::string(kServiceUserAgentLine).substr(12));

  RunOutcome outcome = job.outcome();
  ASSERT_TRUE(outcome.rectangles);
  EXPECT_EQ(outcome.cutByServiceCap, 0u);
  EXPECT_EQ(outcome.requests, static_cast<int>(pages.size() + district.size()));
  EXPECT_EQ(recorder.statuses().back(), "----采集完成，已全覆盖（" + std::to_string(*outcome.rectangles) + "个矩形，" +
                                            std::to_string(outcome.requests) + "次请求）----");
  EXPECT_EQ(recorder.notices().back(), "采集完成！");
  auto statuses = recorder.statuses();
  EXPECT_NE(std::find_if(statuses.begin(), statuses.end(),
                         [](const std::string& s) { return s.rfind("全覆盖 稠城市 / 餐厅#3000：约", 0) == 0; }),
            statuses.end())
      << "the estimate is shown once the first count is known";

  // The outline is kept in the store: a later run asks the district service nothing.
  CollectionJob later(recorder, store);
  run(later, recorder, "稠城市", "面#100", complete());
  EXPECT_EQ(placeLog(*sim_, "district").size(), 2u);
}

TEST_F(CompleteCollectionTest, AmapByRectanglesAndBaiduByCirclesOrPermittedRectanglesCollectTheDenseCityWhole) {
  const std::string circle = "&radius_limit=true&output=json&scope=2&page_size=20&page_num=0&ak=";
  struct Case {
    MapSource source;
    std::string city, key, host, firstPiece, district;
    std::string shape;   // what every piece after a refused one asks by
    bool refused;        // the first piece, a rectangle, is refused for want of the permission
  } cases[] = {
      {MapSource::Amap, "稠城|990100", kKey, "restapi.amap.com",
       "/v3/place/polygon?polygon=120.000000%2C30.000000%7C120.409600%2C30.409600&keywords=", "keywords=990100",
       "&offset=25&page=", false},
      {MapSource::Baidu, "稠城", kKey, "api.map.baidu.com", "/place/v2/search?query=", "keyword=%E7%A8%A0%E5%9F%8E",
       "&radius_limit=true&output=json", true},
      {MapSource::Baidu, "稠城", kBoundsKey, "api.map.baidu.com", "/place/v2/search?query=",
       "keyword=%E7%A8%A0%E5%9F%8E", "&bounds=", false},
      // A rectangle refused with a status the guide gives for a key without a service (240):
      // the circle around it is answered, so the key lacks only the rectangle permission.
      {MapSource::Baidu, "稠城", kRectangles240Key, "api.map.baidu.com", "/place/v2/search?query=",
       "keyword=%E7%A8%A0%E5%9F%8E", "&radius_limit=true&output=json", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.host);
    const std::string word = testing::freshWord("饭店", 1200);
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    auto titles = run(job, recorder, c.city, word, complete(), c.source, c.key);
    EXPECT_EQ(titles, truth(word));  // every place inside, none outside, none twice

    auto pieces = placeLog(*sim_, word);
    ASSERT_GT(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].host, c.host);
    EXPECT_EQ(pieces[0].target.rfind(c.firstPiece, 0), 0u) << pieces[0].target;
    EXPECT_NE(placeLog(*sim_, "district").back().target.find(c.district), std::string::npos);
    if (c.source == MapSource::Amap) {
      EXPECT_NE(pieces[0].target.find("&offset=25&page=1&"), std::string::npos);
    }
    if (c.refused) {
      EXPECT_NE(pieces[0].target.find("&bounds="), std::string::npos) << pieces[0].target;
    }
    EXPECT_NE(pieces[c.refused ? 1 : 0].target.find(c.source == MapSource::Baidu && c.refused ? circle : c.shape),
              std::string::npos)
        << pieces[1].target;
    for (std::size_t i = c.refused ? 1 : 0; i < pieces.size(); ++i)
      ASSERT_NE(pieces[i].target.find(c.shape), std::string::npos) << "a rectangle after the refusal";
    // The switch to circles is told once, in the run's log.
    std::size_t notes = 0;
    for (const RunEvent& e : recorder.events()) notes += e.kind == RunEvent::Kind::Note && e.message.find("圆形") != std::string::npos;
    EXPECT_EQ(notes, c.refused ? 1u : 0u);
    RunOutcome outcome = job.outcome();
    ASSERT_TRUE(outcome.rectangles);
    EXPECT_GT(*outcome.rectangles, 4) << "the city was split";
    EXPECT_EQ(outcome.cutByServiceCap, 0u);
    EXPECT_EQ(recorder.statuses().back(), "----采集完成，已全覆盖（" + std::to_string(*outcome.rectangles) + "个矩形，" +
                                              std::to_string(outcome.requests) + "次请求）----");
    // The first count stops at the service's ceiling (Amap tells 1000 at most, Baidu 150): no
    // city's size, so the estimate is a lower bound until the pieces below are counted, and then
    // the requests the plan took.
    auto statuses = recorder.statuses();
    const std::string announced = "全覆盖 " + cityName(c.city) + " / " + word + "：至少";
    EXPECT_NE(std::find_if(statuses.begin(), statuses.end(),
                           [&](const std::string& s) { return s.rfind(announced, 0) == 0; }),
              statuses.end());
    auto progress = recorder.coverage();
    auto firstEstimate = std::find_if(progress.begin(), progress.end(),
                                      [](const CoverageProgress& p) { return p.estimatedRequests > 0; });
    ASSERT_NE(firstEstimate, progress.end());
    EXPECT_TRUE(firstEstimate->estimateAtLeast);
    EXPECT_FALSE(progress.back().estimateAtLeast);
    std::set<std::string> asked;
    for (std::size_t i = c.refused ? 1 : 0; i < pieces.size(); ++i) asked.insert(pieces[i].target);
    EXPECT_EQ(progress.back().estimatedRequests, static_cast<long>(asked.size()));
    EXPECT_EQ(coverageProgressText(progress.back()).find("预计至少"), std::string::npos);
  }
}

// A key the service refuses for circles too is refused: after its first rectangle and the circle
// around it, the run ends without a usable key and with the service's words.
TEST_F(CompleteCollectionTest, AKeyRefusedAsACircleTooIsRefused) {
  configurePlaceKey(*sim_, "cover-key-off", "rate=0&refuse=240");
  const std::string word = testing::freshWord("饭店", 300);
  CollectRecorder recorder;
  CollectionJob job(recorder, freshStore());
  CollectOptions options = complete();
  options.bounds = parseBounds("30.05,120.1,30.25,120.35");
  EXPECT_TRUE(run(job, recorder, "", word, options, MapSource::Baidu, "cover-key-off").empty());
  EXPECT_EQ(job.outcome().end, RunEnd::NoKeyLeft);
  EXPECT_NE(job.outcome().reason.find("APP 服务被禁用"), std::string::npos) << job.outcome().reason;
  auto pieces = placeLog(*sim_, word);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NE(pieces[0].target.find("&bounds="), std::string::npos);
  EXPECT_NE(pieces[1].target.find("&radius="), std::string::npos);
}

TEST_F(CompleteCollectionTest, AStoppedCollectionGoesOnWithoutAskingARectangleAgain) {
  // Tencent by rectangles; Baidu by circles once its first rectangle was refused, which the
  // continued run knows from the store.
  for (auto [source, word] : {std::pair{MapSource::Tencent, "书#2500"}, std::pair{MapSource::Baidu, "书屋#2500"}}) {
    SCOPED_TRACE(word);
    CollectRecorder whole;
    CollectionJob reference(whole, freshStore());
    run(reference, whole, "稠城", word, complete(), source);
    const std::size_t asked = placeLog(*sim_, word).size();

    // Stopped halfway; a new job on the same store, as after the window was closed, goes on.
    configureTag(*sim_, word, "latency=20");
    RunStore& store = freshStore();
    CollectRecorder first;
    CollectionJob job(first, store);
    // From inside the run, halfway through its requests: it is certainly still going.
    first.onCoverageProgress = [&](const CoverageProgress& progress) {
      if (static_cast<std::size_t>(progress.requests) >= asked / 2) job.stop();
    };
    ASSERT_EQ(job.start(source, "稠城", word, kKey, complete()), "");
    ASSERT_TRUE(first.waitFinished());
    job.wait();
    ASSERT_TRUE(first.stopped()) << "the run ended before the stop";
    EXPECT_TRUE(job.canContinue(source, "稠城", word, complete()));
    EXPECT_FALSE(job.canContinue(source, "稠城", word)) << "without 全覆盖: a new run";
    const std::size_t before = placeLog(*sim_, word).size();

    CollectRecorder second;
    CollectionJob resumed(second, store);
    ASSERT_EQ(resumed.resume(kKey), "");
    ASSERT_TRUE(second.waitFinished());
    resumed.wait();
    EXPECT_EQ(resumed.rows(), reference.rows()) << "the same rows, numbered as one run numbers them";
    // Only what was in flight at the stop (16 transfers at most, unpaced) is asked twice.
    const std::size_t sent = placeLog(*sim_, word).size() - asked;  // both sessions
    EXPECT_GT(before - asked, 0u);
    EXPECT_LE(sent - asked, 16u);
    EXPECT_EQ(*resumed.outcome().rectangles, *reference.outcome().rectangles);
    EXPECT_EQ(second.statuses().back().rfind("----采集完成，已全覆盖（", 0), 0u) << second.statuses().back();
  }
}

TEST_F(CompleteCollectionTest, ARectangleOfTheUsersChoiceAndOneThatStaysAtTheCap) {
  const std::string word = "咖啡#2000";
  CollectRecorder recorder;
  CollectionJob job(recorder, freshStore());
  CollectOptions options = complete();
  options.bounds = parseBounds("30.05,120.1,30.25,120.35");  // part of the city and its neighbour
  auto titles = run(job, recorder, "", word, options);
  EXPECT_EQ(titles, truth(word, "30.05,120.1,30.25,120.35"));
  EXPECT_NE(recorder.statuses().back().find("已全覆盖"), std::string::npos) << recorder.statuses().back();

  // Rectangles not allowed below 0.1 degree: the clusters stay at the cap, and the end says so.
  CollectRecorder cut;
  CollectionJob capped(cut, freshStore());
  options.smallestSide = 100'000;
  auto some = run(capped, cut, "", word, options);
  RunOutcome outcome = capped.outcome();
  EXPECT_GT(outcome.cutByServiceCap, 0u);
  EXPECT_LT(some.size(), titles.size());
  EXPECT_NE(
      cut.statuses().back().find("，未能全覆盖：" + std::to_string(outcome.cutByServiceCap) + "个最小矩形仍达上限（"),
      std::string::npos)
      << cut.statuses().back();
  auto events = cut.events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const RunEvent& e) { return e.kind == RunEvent::Kind::ResultsCut; }),
            static_cast<long>(outcome.cutByServiceCap))
      << "each rectangle left at the cap is in the run's log";
}

TEST_F(CompleteCollectionTest, AmapAndBaiduDistrictSearchesGiveTheCityOutlineInTheirOwnSystem) {
  auto fetched = [](const WebRequest& request) { return MapServiceClient::fetch(request).body; };
  const DistrictReply tencent = readTencentDistricts(fetched(tencentDistrictOutlineRequest("990100", kKey)));
  ASSERT_EQ(tencent.outline.size(), 1u);
  const OutlineRing& gcj = tencent.outline[0];

  const DistrictReply amap = readAmapDistricts(fetched(amapDistrictRequest("稠城", kKey)));
  EXPECT_EQ(amap.refusal, "");
  EXPECT_EQ(amap.id, "990100");
  EXPECT_EQ(amap.fullname, "稠城市");
  ASSERT_EQ(amap.outline.size(), 1u);
  ASSERT_EQ(amap.outline[0].size(), gcj.size());
  const DistrictReply baidu = readBaiduDistricts(fetched(baiduDistrictRequest("稠城", kKey)));
  EXPECT_EQ(baidu.refusal, "");
  ASSERT_EQ(baidu.outline.size(), 1u);
  ASSERT_EQ(baidu.outline[0].size(), gcj.size());
  for (std::size_t i = 0; i < gcj.size(); ++i) {
    EXPECT_NEAR(amap.outline[0][i].lng, gcj[i].lng, 1e-6);
    EXPECT_NEAR(amap.outline[0][i].lat, gcj[i].lat, 1e-6);
    const LngLat bd = gcj02ToBd09({gcj[i].lng, gcj[i].lat});
    EXPECT_NEAR(baidu.outline[0][i].lng, bd.lng, 2e-6);
    EXPECT_NEAR(baidu.outline[0][i].lat, bd.lat, 2e-6);
  }
  auto districts = placeLog(*sim_, "district");
  ASSERT_GE(districts.size(), 2u);
  EXPECT_EQ(districts[districts.size() - 2].host, "restapi.amap.com");
  EXPECT_EQ(districts[districts.size() - 2].target,
            "/v3/config/district?keywords=%E7%A8%A0%E5%9F%8E&subdistrict=0&extensions=all&key=" + std::string(kKey));
  EXPECT_EQ(districts.back().host, "api.map.baidu.com");
  EXPECT_EQ(districts.back().target,
            "/api_region_search/v1/?keyword=%E7%A8%A0%E5%9F%8E&sub_admin=0&boundary=1&ak=" + std::string(kKey));

  // A city the services do not know, and a key they refuse.
  for (const DistrictReply& none : {readAmapDistricts(fetched(amapDistrictRequest("无名城", kKey))),
                                    readBaiduDistricts(fetched(baiduDistrictRequest("无名城", kKey)))}) {
    EXPECT_EQ(none.refusal, "");
    EXPECT_EQ(none.id, "");
    EXPECT_TRUE(none.outline.empty());
  }
  EXPECT_EQ(readAmapDistricts(fetched(amapDistrictRequest("稠城", "bad-key"))).refusal, "INVALID_USER_KEY");
  EXPECT_EQ(readBaiduDistricts(fetched(baiduDistrictRequest("稠城", "bad-key"))).refusal, "AK Failure");
  // Several rings parted by "|", and points that are no degrees passed over.
  const DistrictReply rings = readAmapDistricts(
      "{\"status\":\"1\",\"districts\":[{\"adcode\":\"1\",\"polyline\":\"1,2;3,4;5,6;x,y|7,8;9,10;11,12;13,14\"}]}");
  ASSERT_EQ(rings.outline.size(), 2u);
  EXPECT_EQ(rings.outline[0].size(), 3u);
  EXPECT_EQ(rings.outline[1].size(), 4u);
  EXPECT_DOUBLE_EQ(rings.outline[1][3].lat, 14);
}

// With a Tencent key at hand, Amap and Baidu cover the city by Tencent's outline (converted to
// BD-09 for Baidu), asked with that key alone: a refused Tencent key leaves the outline to the
// service's own district search, and costs the run's own key nothing.
TEST_F(CompleteCollectionTest, AmapAndBaiduTakeTencentsOutlineWhereATencentKeyIsAtHand) {
  struct Case {
    MapSource source;
    std::string city, tencentKey, outline, ownHost;
  } cases[] = {
      {MapSource::Amap, "稠城|990100", "outline-key", "腾讯地图", ""},
      {MapSource::Baidu, "稠城", "outline-key", "腾讯地图", ""},
      {MapSource::Amap, "稠城|990100", "bad-outline-key", "高德地图", "restapi.amap.com"},
      {MapSource::Baidu, "稠城", "bad-outline-key", "百度地图", "api.map.baidu.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(sourceName(c.source)) + " " + c.tencentKey);
    const std::string word = testing::freshWord("酒店", 900);
    RunStore& store = freshStore();
    CollectRecorder recorder;
    CollectionJob job(recorder, store);
    CollectOptions options = complete();
    options.outlineKey = c.tencentKey;
    const std::size_t before = placeLog(*sim_, "district").size();
    EXPECT_EQ(run(job, recorder, c.city, word, options, c.source), truth(word));

    // Tencent's district search by the city's name, then by its id; the own search only where it failed.
    auto district = placeLog(*sim_, "district");
    district.erase(district.begin(), district.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(district.size(), 2u);
    EXPECT_EQ(district[0].target, "/ws/district/v1/search?keyword=%E7%A8%A0%E5%9F%8E&key=" + c.tencentKey);
    EXPECT_EQ(district[1].host, c.ownHost.empty() ? "apis.map.qq.com" : c.ownHost);
    long requests = 0;
    for (const KeyDay& day : store.keyDays("tencent-place", keyHash(c.tencentKey))) requests += day.requests;
    EXPECT_EQ(requests, c.ownHost.empty() ? 2 : 1) << "Tencent's district requests count in the Tencent key's day";
    const RunOutcome outcome = job.outcome();
    ASSERT_TRUE(outcome.rectangles);
    EXPECT_EQ(recorder.statuses().back(), "----采集完成，已全覆盖（" + std::to_string(*outcome.rectangles) +
                                              "个矩形，" + std::to_string(outcome.requests) + "次请求）（城市轮廓：" +
                                              c.outline + "）----");
    std::vector<std::string> log;
    for (const RunEvent& event : recorder.events()) log.push_back(event.text());
    EXPECT_NE(std::find(log.begin(), log.end(), "稠城：城市轮廓取自" + c.outline), log.end());
    const bool fellBack = std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("腾讯地图的城市轮廓未能取得（", 0) == 0 && line.find("key格式错误") != std::string::npos;
    });
    EXPECT_EQ(fellBack, !c.ownHost.empty());
  }
}

// A continued run covers the city by the outline its first session took, whatever key is at hand now.
TEST_F(CompleteCollectionTest, AStoppedRunGoesOnWithTheOutlineItBeganWith) {
  const std::string word = testing::freshWord("书店", 1500);
  configureTag(*sim_, word, "latency=20");
  RunStore& store = freshStore();
  CollectRecorder first;
  CollectionJob job(first, store);
  first.onCoverageProgress = [&](const CoverageProgress& progress) {
    if (progress.requests >= 10) job.stop();
  };
  CollectOptions options = complete();
  options.outlineKey = "outline-key";
  ASSERT_EQ(job.start(MapSource::Baidu, "稠城", word, kKey, options), "");
  ASSERT_TRUE(first.waitFinished());
  job.wait();
  ASSERT_TRUE(first.stopped()) << "the run ended before the stop";
  const std::size_t districtBefore = placeLog(*sim_, "district").size();

  // Without a Tencent key now, the Baidu district search is not asked: the run goes on by Tencent's.
  CollectRecorder second;
  CollectionJob resumed(second, store);
  ASSERT_EQ(resumed.resume(kKey, complete()), "");
  ASSERT_TRUE(second.waitFinished());
  resumed.wait();
  EXPECT_EQ(placeLog(*sim_, "district").size(), districtBefore);
  std::multiset<std::string> titles;
  for (const PlaceRecord& r : resumed.records()) titles.insert(r.title);
  EXPECT_EQ(titles, truth(word));
  EXPECT_NE(second.statuses().back().find("（城市轮廓：腾讯地图）----"), std::string::npos) << second.statuses().back();
}

TEST_F(CompleteCollectionTest, ACityWithoutOutlineIsSkipped) {
  CollectRecorder recorder;
  CollectionJob job(recorder, freshStore());
  run(job, recorder, "无名城", "面#50", complete());
  EXPECT_EQ(recorder.statuses().back(), "----采集结束，未找到任何地点，1个城市已跳过，未能全覆盖（0个矩形，1次请求）----");
}

}  // namespace
}  // namespace tessary
