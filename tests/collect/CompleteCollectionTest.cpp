// Complete collection (全覆盖) against the simulator's dense city: the district service's requests
// and reader, the rectangle requests, every place of the city found once and none outside it, the
// end texts, and the plain search's word that it reached the cap.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "collect/CollectionJob.h"
#include "collect/PlaceSim.h"
#include "collect/TencentDistrict.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::CollectRecorder;
using testing::configurePlaceKey;
using testing::placeLog;
using testing::placeSimGet;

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
  }

  // Runs to the end and returns the titles, checking each is listed once.
  std::multiset<std::string> run(CollectionJob& job, CollectRecorder& recorder, const std::string& city,
                                 const std::string& keyword, CollectOptions options) {
    int before = recorder.finishes();
    EXPECT_EQ(job.start(MapSource::Tencent, city, keyword, kKey, options), "");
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
};

TEST_F(CompleteCollectionTest, TheDenseCityIsCollectedWholeFromItsOutlineOnce) {
  const std::string word = "餐厅#3000";
  CollectRecorder recorder;
  CollectionJob job(recorder);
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

  CollectStats stats = job.stats();
  ASSERT_TRUE(stats.coverage);
  EXPECT_EQ(stats.coverage->atCap, 0);
  EXPECT_EQ(stats.coverage->requests, stats.requests);
  EXPECT_EQ(stats.requests, static_cast<int>(pages.size() + district.size()));
  EXPECT_EQ(recorder.statuses().back(), "----采集完成，已全覆盖（" + std::to_string(stats.coverage->searched) +
                                            "个矩形，" + std::to_string(stats.requests) + "次请求）----");
  auto statuses = recorder.statuses();
  EXPECT_NE(std::find_if(statuses.begin(), statuses.end(),
                         [](const std::string& s) { return s.rfind("全覆盖 稠城市 / 餐厅#3000：约", 0) == 0; }),
            statuses.end())
      << "the estimate is shown once the first count is known";

  // The outline is kept: a second run asks the district service nothing.
  run(job, recorder, "稠城市", "餐厅#3000", complete());
  EXPECT_EQ(placeLog(*sim_, "district").size(), 2u);
}

TEST_F(CompleteCollectionTest, ARectangleOfTheUsersChoiceAndOneThatStaysAtTheCap) {
  const std::string word = "咖啡#2000";
  CollectRecorder recorder;
  CollectionJob job(recorder);
  CollectOptions options = complete();
  options.bounds = parseBounds("30.05,120.1,30.25,120.35");  // part of the city and its neighbour
  auto titles = run(job, recorder, "", word, options);
  EXPECT_EQ(titles, truth(word, "30.05,120.1,30.25,120.35"));
  EXPECT_TRUE(recorder.statuses().back().find("已全覆盖") != std::string::npos) << recorder.statuses().back();

  // Rectangles not allowed below 0.1 degree: the clusters stay at the cap, and the end says so.
  CollectionJob capped(recorder);
  options.smallestSide = 100'000;
  job.clear();
  auto some = run(capped, recorder, "", word, options);
  CollectStats stats = capped.stats();
  ASSERT_TRUE(stats.coverage);
  EXPECT_GT(stats.coverage->atCap, 0);
  EXPECT_LT(some.size(), truth(word, "30.05,120.1,30.25,120.35").size());
  EXPECT_NE(recorder.statuses().back().find("，未能全覆盖：" + std::to_string(stats.coverage->atCap) +
                                            "个最小矩形仍达上限（"),
            std::string::npos)
      << recorder.statuses().back();
}

TEST_F(CompleteCollectionTest, ACityWithoutOutlineIsSkippedAndAPlainSearchSaysItReachedTheCap) {
  CollectRecorder recorder;
  CollectionJob job(recorder);
  run(job, recorder, "无名城", "面#50", complete());
  EXPECT_EQ(recorder.statuses().back(), "----采集完成，1个城市已跳过，未能全覆盖（0个矩形，1次请求）----");

  // Without 全覆盖 the dense city pages out its first 200 and says the list is cut.
  CollectionJob plain(recorder);
  auto titles = run(plain, recorder, "稠城", "面#500", {});
  EXPECT_EQ(titles.size(), 200u);
  EXPECT_EQ(recorder.statuses().back(), "----采集完成，结果达到上限，可开启全覆盖----");
}

}  // namespace
}  // namespace tessary
