// Collection runs end to end against the simulator: the checks before a run, the rows, the
// progress and texts, duplicates, several runs into one list, stop, clear, and the faults a
// run meets on the way.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>

#include "collect/CollectionJob.h"
#include "collect/PlaceSim.h"
#include "net/Exchange.h"
#include "net/KeyPool.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::CollectRecorder;
using testing::configurePlaceKey;
using testing::configureTag;
using testing::freshWord;
using testing::MapSim;
using testing::placeLog;
using namespace std::chrono_literals;

std::string stemOf(const std::string& word) { return word.substr(0, word.find_first_of("#~")); }

class CollectionJobTest : public testing::SimulatorTest {
 protected:
  static void SetUpTestSuite() {
    SimulatorTest::SetUpTestSuite();
    configurePlaceKey(*sim_, kKey, "rate=0");
  }

  // Starts a run and waits for its end.
  void runToEnd(CollectionJob& job, CollectRecorder& recorder, MapSource source,
                const std::string& cities, const std::string& keywords, CollectOptions options = {}) {
    int before = recorder.finishes();
    ASSERT_EQ(job.start(source, cities, keywords, kKey, options), "");
    ASSERT_TRUE(recorder.waitFinished(before + 1));
    job.wait();
    EXPECT_FALSE(recorder.outOfOrder());
    EXPECT_EQ(recorder.rows(), job.rows()) << "the listener's list and the job's list differ";
  }

  static std::string cityLines(MapSource source) {
    return source == MapSource::Amap ? "合肥|340100\r\n上海|310000" : "合肥\r\n上海";
  }
  static std::string areaCity(MapSource source, int i) {
    const char* names[] = {"合肥", "上海"};
    return source == MapSource::Amap ? std::string(names[i]) + "市" : names[i];
  }

  static constexpr const char* kKey = "collect-key";
};


TEST(CollectInput, LinesAreTrimmedBlankAndRepeatedOnesDropped) {
  EXPECT_EQ(collectLines(" 上海 \r\n\r\n\t北京\n上海\r合肥|340100\xE3\x80\x80"),
            (std::vector<std::string>{"上海", "北京", "合肥|340100"}));
  EXPECT_TRUE(collectLines(" \r\n\t\n").empty());

  EXPECT_FALSE(hasLinesWithoutAmapCode("合肥|340100\r\n\r\n上海|310000"));
  EXPECT_TRUE(hasLinesWithoutAmapCode("合肥|340100\r\n上海"));
  EXPECT_TRUE(hasLinesWithoutAmapCode("合肥| "));
  EXPECT_FALSE(hasLinesWithoutAmapCode(""));
}

TEST_F(CollectionJobTest, EmptyInputsRefuseToStartAndChangeNothing) {
  struct Case {
    MapSource source;
    const char* cities;
    const char* keywords;
    const char* key;
    const char* message;
  } cases[] = {
      {MapSource::Baidu, "上海", " \r\n", "", "请先输入城市名与关键词"},
      {MapSource::Baidu, "", "咖啡", "", "请先输入城市名与关键词"},
      {MapSource::Amap, "", "咖啡", "", "请先选择城市输入关键词"},
      {MapSource::Amap, "合肥|340100", "", "", "请先选择城市输入关键词"},
      {MapSource::Tencent, "上海", "咖啡", " ", "请先输入城市名/关键词/密钥"},
      {MapSource::Tencent, "\n", "咖啡", "k", "请先输入城市名/关键词/密钥"},
  };
  for (const auto& c : cases) {
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    recorder.rowsAdded(0, {{"1", "kept", "", "", "", ""}});
    EXPECT_EQ(job.start(c.source, c.cities, c.keywords, c.key), c.message);
    EXPECT_FALSE(job.running());
    EXPECT_EQ(recorder.rows().size(), 1u);
    EXPECT_TRUE(recorder.statuses().empty());
    EXPECT_TRUE(recorder.progress().empty());
    EXPECT_EQ(job.status(), "0");
  }
}

TEST_F(CollectionJobTest, CompleteRunWalksCitiesKeywordsAndPagesInOrder) {
  for (MapSource source : {MapSource::Baidu, MapSource::Amap, MapSource::Tencent}) {
    SCOPED_TRACE(std::string(sourceName(source)));
    const std::string a = freshWord("餐", 23), b = freshWord("茶", 7);
    // The first keyword answers slowly, so the second one's pages come back first: the list
    // still takes them in the order of the walk.
    configureTag(*sim_, a, "latency=200");
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    runToEnd(job, recorder, source, cityLines(source), a + "\n" + b);

    auto rows = recorder.rows();
    ASSERT_EQ(rows.size(), 60u);
    std::size_t n = 0;
    for (int city = 0; city < 2; ++city) {
      const std::string cityName = city == 0 ? "合肥" : "上海";
      for (const auto& [word, count] : {std::pair{a, 23}, std::pair{b, 7}}) {
        for (int i = 1; i <= count; ++i, ++n) {
          const Row& row = rows[n];
          ASSERT_EQ(row.size(), 6u);
          EXPECT_EQ(row[0], std::to_string(n + 1));
          EXPECT_EQ(row[1], (source == MapSource::Amap ? cityName + "市" : cityName) + stemOf(word) +
                                std::to_string(i) + "号店");
          EXPECT_EQ(row[3], (source == MapSource::Amap ? cityName + "市" : cityName) + "模拟路" +
                                std::to_string(i) + "号");
          EXPECT_NE(row[2].find(','), std::string::npos);
          if (source == MapSource::Baidu) {
            EXPECT_EQ(row[4], cityName);  // the searched city
          }
          if (source == MapSource::Amap) {
            EXPECT_EQ(row[4], cityName + "市");
            EXPECT_EQ(row[5], word);  // the searched keyword
          }
          if (source == MapSource::Tencent) {
            EXPECT_EQ(row[4], cityName + "市模拟" + std::to_string(i % 5 + 1) + "区");
          }
        }
      }
    }

    // Progress: city, keyword, page as they change, pages from 1 and no page past the end.
    int pagesA = source == MapSource::Baidu ? 3 : 2;
    std::vector<std::tuple<std::string, std::string, int>> expected{{"0", "0", 0}};  // reset at the start
    for (const char* city : {"合肥", "上海"}) {
      for (int p = 1; p <= pagesA; ++p) expected.emplace_back(city, a, p);
      expected.emplace_back(city, b, 1);
    }
    EXPECT_EQ(recorder.progress(), expected);
    EXPECT_EQ(recorder.collected(), 60u);

    // Each place carries the service and the keyword that found it, to the listener and in the
    // store.
    auto places = recorder.places();
    ASSERT_EQ(places.size(), 60u);
    auto stored = job.records();
    ASSERT_EQ(stored.size(), 60u);
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].service, sourceName(source));
      EXPECT_EQ(places[i].keyword, (i % 30) < 23 ? a : b) << i;
      EXPECT_EQ(stored[i].fields(), places[i].fields()) << i;
    }
    EXPECT_EQ(recorder.statuses().front(), "----正在采集----");
    EXPECT_EQ(recorder.statuses().back(), "----采集完成----");
    EXPECT_EQ(recorder.notices(), std::vector<std::string>{"采集完成！"});
    EXPECT_FALSE(recorder.stopped());
    RunOutcome outcome = job.outcome();
    EXPECT_EQ(outcome.failed, 0u);
    EXPECT_EQ(outcome.requests, (pagesA + 1) * 2 + (source == MapSource::Baidu ? 2 : 0));
  }
}

TEST_F(CollectionJobTest, OverlappingKeywordsAndLaterRunsAddNoDuplicatesAndKeepNumbering) {
  for (MapSource source : {MapSource::Baidu, MapSource::Amap, MapSource::Tencent}) {
    SCOPED_TRACE(std::string(sourceName(source)));
    const std::string wide = freshWord("面", 30);
    const std::string narrow = stemOf(wide) + "~店#20";  // the first 20 of the same places
    const std::string city = source == MapSource::Amap ? "合肥|340100" : "合肥";
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    runToEnd(job, recorder, source, city, wide + "\n" + narrow);
    EXPECT_EQ(recorder.rows().size(), 30u);
    EXPECT_EQ(recorder.collected(), 30u);

    // A second run keeps the list; what it finds again is not added, what is new follows on.
    const std::string more = freshWord("粉", 5);
    runToEnd(job, recorder, source, city, narrow + "\n" + more);
    auto rows = recorder.rows();
    ASSERT_EQ(rows.size(), 35u);
    EXPECT_EQ(recorder.collected(), 35u) << "成功采集 counts the list";
    std::set<std::string> titles;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i][0], std::to_string(i + 1));
      EXPECT_TRUE(titles.insert(rows[i][1]).second) << rows[i][1];
    }
    EXPECT_EQ(rows[30][1].find(stemOf(more)) != std::string::npos, true);

    // Clearing empties the list and nothing else; the next run numbers from 1 again.
    std::string status = job.status();
    auto progress = recorder.progress();
    job.clear();
    EXPECT_TRUE(recorder.rows().empty());
    EXPECT_EQ(job.status(), status);
    EXPECT_EQ(recorder.progress(), progress);
    EXPECT_EQ(recorder.collected(), 35u);
    runToEnd(job, recorder, source, city, more);
    ASSERT_EQ(recorder.rows().size(), 5u);
    EXPECT_EQ(recorder.rows()[0][0], "1");
  }
}

TEST_F(CollectionJobTest, StopEndsTheRunWhileTransfersAreStillOpenWithoutCompletionTexts) {
  // Several pages in flight, none of which the server will answer for half a minute; the run
  // ends long before one comes. bench_stop measures how soon.
  const std::string a = freshWord("慢", 50), b = freshWord("迟", 50);
  configureTag(*sim_, a, "latency=30000");
  configureTag(*sim_, b, "latency=30000");
  CollectRecorder recorder;
  CollectionJob job(recorder, freshStore());
  ASSERT_EQ(job.start(MapSource::Amap, "合肥|340100\n上海|310000", a + "\n" + b, ""), "");
  for (int i = 0; i < 500 && placeLog(*sim_, a).size() + placeLog(*sim_, b).size() < 4; ++i)
    std::this_thread::sleep_for(10ms);
  job.stop();
  ASSERT_TRUE(recorder.waitFinished(1, 20s)) << "the run waited for the server";
  job.wait();
  EXPECT_TRUE(recorder.stopped());
  EXPECT_EQ(job.status(), "----采集已停止----");
  EXPECT_TRUE(recorder.notices().empty());
  EXPECT_TRUE(job.outcome().end == RunEnd::Stopped);
}

TEST_F(CollectionJobTest, CityLinesWithoutAServiceCityAreSkippedByName) {
  struct Case {
    MapSource source;
    const char* cities;
    std::string skipText;
  } cases[] = {
      {MapSource::Baidu, "无名城\n上海", "未找到城市，已跳过：无名城"},
      {MapSource::Amap, "合肥\n上海|310000", "缺少高德城市代码，已跳过：合肥"},
  };
  for (const auto& c : cases) {
    const std::string word = freshWord("店", 4);
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    runToEnd(job, recorder, c.source, c.cities, word);
    auto statuses = recorder.statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), c.skipText), statuses.end()) << c.skipText;
    EXPECT_EQ(recorder.rows().size(), 4u);
    EXPECT_EQ(recorder.rows()[0][1].substr(0, 6), "上海");
    EXPECT_EQ(job.outcome().skippedCities, 1u);
    EXPECT_EQ(statuses.back(), "----采集结束，1个城市已跳过----");
    EXPECT_EQ(recorder.notices(), std::vector<std::string>{"采集结束，1个城市已跳过"});
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].kind, RunEvent::Kind::CitySkipped);
    EXPECT_EQ(recorder.events()[0].text(), c.skipText.substr(c.skipText.rfind("：") + 3) + "：" +
                                               c.skipText.substr(0, c.skipText.rfind("：")));
  }
}

TEST_F(CollectionJobTest, ResultsALimitCutsShortEndTheRunSayingWhichLimit) {
  // The server repeats a full page forever and counts 100,000 places: Baidu and Amap page up
  // to the run's 100 pages; Tencent hands out 200 places a query, 10 pages.
  struct Case {
    MapSource source;
    std::size_t pages;
    const char* status;
    const char* logged;
  } cases[] = {
      {MapSource::Baidu, 100, "----采集结束，1个关键词结果超过100页----", "结果超过100页，只采集了前100页"},
      {MapSource::Amap, 100, "----采集结束，1个关键词结果超过100页----", "结果超过100页，只采集了前100页"},
      {MapSource::Tencent, 10, "----采集结束，1个关键词结果达到上限，可开启全覆盖----",
       "结果达到上限(每次查询最多200条)，可开启全覆盖"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(sourceName(c.source)));
    const std::string word = freshWord("环", 40);
    configureTag(*sim_, word, "fault=repeat");
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    runToEnd(job, recorder, c.source, c.source == MapSource::Amap ? "合肥|340100" : "合肥", word);
    EXPECT_EQ(placeLog(*sim_, word).size(), c.pages);
    std::size_t onePage = c.source == MapSource::Baidu ? 10 : c.source == MapSource::Amap ? 20 : 18;
    EXPECT_EQ(recorder.rows().size(), onePage);
    EXPECT_EQ(std::get<2>(recorder.progress().back()), static_cast<int>(c.pages));
    EXPECT_EQ(recorder.statuses().back(), c.status);
    EXPECT_EQ(job.outcome().cutByPageLimit + job.outcome().cutByServiceCap, 1u);
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].text(), "合肥 / " + word + "：" + c.logged);
  }
}

// A keyword whose second page fails, with the places that page holds: Baidu 10 of 45, Amap 20 of 45, Tencent 12 of 30 (two pages of entries).
struct FailingPage {
  MapSource source;
  int places;
  std::size_t onPageTwo;
  const char* city;
};
const FailingPage kFailingPages[] = {
    {MapSource::Baidu, 45, 10, "合肥"},
    {MapSource::Amap, 45, 20, "合肥|340100"},
    {MapSource::Tencent, 30, 12, "合肥"},
};

TEST_F(CollectionJobTest, APageThatFailsForAWhileIsAskedAgainAtTheEndAndNothingIsLost) {
  for (const auto& c : kFailingPages) {
    SCOPED_TRACE(std::string(sourceName(c.source)));
    const std::string word = freshWord("晚", c.places), next = freshWord("早", 5);
    // Page 2 fails on its first try and all three retries; the end of the run asks it again.
    configureTag(*sim_, word, "fault=http500&page=2&count=4");
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    runToEnd(job, recorder, c.source, c.city, word + "\n" + next);
    auto rows = recorder.rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.places + 5));
    std::set<std::string> titles;
    for (const auto& row : rows) EXPECT_TRUE(titles.insert(row[1]).second) << row[1];
    // The late page joins the end of the list; the rows before it kept their places.
    EXPECT_NE(rows.back()[1].find(stemOf(word)), std::string::npos) << rows.back()[1];
    EXPECT_TRUE(recorder.failures().empty());
    EXPECT_EQ(recorder.statuses().back(), "----采集完成----");
  }
}

TEST_F(CollectionJobTest, APageThatFailsForGoodCostsOnlyItsOwnPlaces) {
  struct Fault {
    const char* options;
    const char* message;
  } faults[] = {
      {"fault=http500", "服务器返回错误(HTTP 500)"},
      {"fault=cut", "713 读取数据失败!"},
      {"fault=garbage", "服务器回复无法识别"},
      {"fault=slow&slowMs=3000", "712 服务器未响应!"},
  };
  for (const auto& c : kFailingPages) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(sourceName(c.source)) + " " + fault.options);
      if (std::string(fault.options).find("slow") != std::string::npos && c.source != MapSource::Amap) continue;
      const std::string word = freshWord("坏", c.places), next = freshWord("好", 5);
      configureTag(*sim_, word, std::string(fault.options) + "&page=2");
      CollectOptions options;
      options.timeouts.receiveMs = 500;
      CollectRecorder recorder;
      CollectionJob job(recorder, freshStore());
      runToEnd(job, recorder, c.source, c.city, word + "\n" + next, options);
      ASSERT_EQ(recorder.failures().size(), 1u);
      EXPECT_NE(recorder.failures()[0].find("/2: " + std::string(fault.message)), std::string::npos)
          << recorder.failures()[0];
      EXPECT_EQ(recorder.rows().size(), c.places - c.onPageTwo + 5);
      EXPECT_EQ(recorder.statuses().back(), "----采集结束，1个请求失败----");
      EXPECT_EQ(recorder.notices(), std::vector<std::string>{"采集结束，1个请求失败"});
      EXPECT_EQ(job.outcome().failed, 1u);
    }
  }
}

TEST_F(CollectionJobTest, RateLimitRepliesAreWaitedOutAndRetried) {
  for (MapSource source : {MapSource::Baidu, MapSource::Amap, MapSource::Tencent}) {
    SCOPED_TRACE(std::string(sourceName(source)));
    const std::string word = freshWord("限", 15);
    configureTag(*sim_, word, "fault=ratelimit&count=2");
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    runToEnd(job, recorder, source, source == MapSource::Amap ? "合肥|340100" : "合肥", word);
    EXPECT_EQ(recorder.rows().size(), 15u);
    EXPECT_EQ(job.outcome().failed, 0u);
    EXPECT_EQ(recorder.statuses().back(), "----采集完成----");
  }
}

// A page the service answers "too fast" whatever the pace: it never fails, the status box says
// so once the rest is done, and only a stop ends the asking.
TEST_F(CollectionJobTest, APageAlwaysRefusedForSpeedNeverFailsAndAStopEndsTheAsking) {
  for (const auto& c : kFailingPages) {
    SCOPED_TRACE(std::string(sourceName(c.source)));
    const std::string word = freshWord("急", c.places);
    configureTag(*sim_, word, "fault=ratelimit&page=2");
    CollectOptions options;
    options.rate = 1000;  // so that the slowdowns follow each other quickly
    CollectRecorder recorder;
    CollectionJob job(recorder, freshStore());
    ASSERT_EQ(job.start(c.source, c.city, word, kKey, options), "");
    const std::string told =
        (c.source == MapSource::Tencent ? "密钥(尾号" + keyTail(kKey) + ")" : std::string()) + kKeptTooFast;
    ASSERT_TRUE(recorder.waitStatus(told));
    job.stop();
    ASSERT_TRUE(recorder.waitFinished());
    job.wait();
    EXPECT_EQ(job.status(), "----采集已停止----");
    EXPECT_TRUE(recorder.failures().empty());
    EXPECT_EQ(job.outcome().failed, 0u);
    EXPECT_TRUE(job.outcome().end == RunEnd::Stopped);
  }
}

TEST_F(CollectionJobTest, ABaiduCityLookupThatFailsSkipsOnlyThatCity) {
  configureTag(*sim_, "广州", "fault=http500");
  const std::string word = freshWord("馆", 3);
  CollectRecorder recorder;
  CollectionJob job(recorder, freshStore());
  runToEnd(job, recorder, MapSource::Baidu, "广州\n深圳", word);
  EXPECT_EQ(recorder.rows().size(), 3u);
  ASSERT_EQ(recorder.failures().size(), 1u);
  EXPECT_EQ(recorder.failures()[0], "广州//0: 服务器返回错误(HTTP 500)");
  EXPECT_EQ(recorder.statuses().back(), "----采集结束，1个请求失败----");
}

TEST_F(CollectionJobTest, WhenTheServiceRefusesEveryKeyTheRunEndsAndSaysWhy) {
  const std::string word = freshWord("钥", 5);
  CollectRecorder recorder;
  CollectionJob job(recorder, freshStore());
  ASSERT_EQ(job.start(MapSource::Tencent, "上海\n北京", word + "\n" + freshWord("匙", 5), "bad-key1；bad-key2"), "");
  ASSERT_TRUE(recorder.waitFinished());
  job.wait();
  auto statuses = recorder.statuses();
  for (const char* dropped : {"密钥(尾号key1)已停用：key格式错误", "密钥(尾号key2)已停用：key格式错误"})
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), dropped), statuses.end()) << dropped;
  const std::string text = "没有可用的密钥(尾号key1、key2)，已停止：key格式错误";
  EXPECT_EQ(recorder.notices(), std::vector<std::string>{text + "。请换用其他密钥后，可继续采集"})
      << "a refused key is not told to wait for a quota";
  EXPECT_EQ(job.status(), "----" + text + "----");
  EXPECT_EQ(job.outcome().keyTails, (std::vector<std::string>{"key1", "key2"}));
  EXPECT_TRUE(job.outcome().end == RunEnd::NoKeyLeft);
  EXPECT_TRUE(recorder.rows().empty());
  for (const auto& text : statuses) EXPECT_EQ(text.find("bad-key"), std::string::npos) << "a key shown whole";
}

TEST(CollectEnding, EveryEndingHasItsOwnWords) {
  auto outcome = [](RunEnd end, std::size_t found, std::size_t failed = 0, std::size_t skipped = 0,
                    std::size_t pageCut = 0, std::size_t capCut = 0) {
    RunOutcome o;
    o.end = end;
    o.found = found;
    o.failed = o.retryable = failed;
    o.skippedCities = skipped;
    o.cutByPageLimit = pageCut;
    o.cutByServiceCap = capCut;
    o.reason = "此key每日调用量已达到上限";
    o.keyTails = {"abcd", "wxyz"};
    return o;
  };
  RunOutcome spent = outcome(RunEnd::NoKeyLeft, 40);  // every key's day over, renewed at 00:30
  spent.quotaResetSeconds = 30 * 60;
  struct Case {
    RunOutcome outcome;
    const char* status;
    const char* notice;
  } cases[] = {
      {outcome(RunEnd::Completed, 40), "----采集完成----", "采集完成！"},
      {outcome(RunEnd::Completed, 40, 3, 1), "----采集结束，3个请求失败，1个城市已跳过----", "采集结束，3个请求失败，1个城市已跳过"},
      {outcome(RunEnd::Completed, 0), "----采集结束，未找到任何地点----", "采集结束，未找到任何地点"},
      {outcome(RunEnd::Completed, 0, 0, 2), "----采集结束，未找到任何地点，2个城市已跳过----",
       "采集结束，未找到任何地点，2个城市已跳过"},
      {outcome(RunEnd::Completed, 900, 0, 0, 1, 2),
       "----采集结束，2个关键词结果达到上限，可开启全覆盖，1个关键词结果超过100页----",
       "采集结束，2个关键词结果达到上限，可开启全覆盖，1个关键词结果超过100页"},
      {outcome(RunEnd::Stopped, 40, 1), "----采集已停止----", ""},
      {outcome(RunEnd::NoKeyLeft, 40), "----没有可用的密钥(尾号abcd、wxyz)，已停止：此key每日调用量已达到上限----",
       "没有可用的密钥(尾号abcd、wxyz)，已停止：此key每日调用量已达到上限。请换用其他密钥后，可继续采集"},
      {spent, "----没有可用的密钥(尾号abcd、wxyz)，已停止：此key每日调用量已达到上限----",
       "没有可用的密钥(尾号abcd、wxyz)，已停止：此key每日调用量已达到上限。配额将于00:30（中国时间）恢复，"
       "换用其他密钥或等配额恢复后，可继续采集；勾选“配额用完后次日自动继续”，配额恢复后会自动继续"},
  };
  for (const auto& c : cases) {
    EndingTexts texts = collectEnding(c.outcome);
    EXPECT_EQ(texts.status, c.status);
    EXPECT_EQ(texts.notice, c.notice);
  }
  RunOutcome broke = outcome(RunEnd::BrokeOff, 1);
  broke.reason = "database or disk is full";
  EXPECT_EQ(collectEnding(broke).status, "----运行出错，已停止：database or disk is full----");
}

TEST_F(CollectionJobTest, AKeywordWithNoPlacesEndsSayingNothingWasFound) {
  CollectRecorder recorder;
  CollectionJob job(recorder, freshStore());
  runToEnd(job, recorder, MapSource::Amap, "合肥|340100", freshWord("空", 0));
  EXPECT_TRUE(recorder.rows().empty());
  EXPECT_EQ(recorder.statuses().back(), "----采集结束，未找到任何地点----");
  EXPECT_FALSE(job.unfinishedRun()) << "nothing is left to do";
}

// The requests the simulator got for the keywords so far.
// How often the simulator saw each request for the keywords.
std::map<std::string, int> requestsSeen(const MapSim& sim, const std::vector<std::string>& words) {
  std::map<std::string, int> seen;
  for (const auto& w : words)
    for (const auto& r : testing::placeLog(sim, w)) ++seen[r.target];
  return seen;
}

std::size_t total(const std::map<std::string, int>& seen) {
  std::size_t n = 0;
  for (const auto& [target, times] : seen) n += static_cast<std::size_t>(times);
  return n;
}

TEST_F(CollectionJobTest, AStoppedRunGoesOnWithoutAskingAPageItHasAgain) {
  // Stopped once the first places are in, or once a page after the first is in while the third
  // is still on its way (later pages the count promised may be in the store already, held for
  // it). A page the store has is never asked again; one in flight at the stop is, once.
  struct Stop {
    const char* when;
    bool afterFirstPage;
  };
  for (MapSource source : {MapSource::Baidu, MapSource::Amap, MapSource::Tencent})
    for (const Stop stop : {Stop{"at the first places", false}, Stop{"after the second page", true}}) {
      SCOPED_TRACE(std::string(sourceName(source)) + ", stopped " + stop.when);
      const std::string a = freshWord("续", 95), b = freshWord("接", 61);
      configureTag(*sim_, a, "latency=150");
      configureTag(*sim_, b, "latency=150");
      const std::string cities = cityLines(source), keywords = a + "\n" + b;

      // What the run gives when nothing stops it.
      CollectRecorder whole;
      CollectionJob reference(whole, freshStore());
      runToEnd(reference, whole, source, cities, keywords);
      const std::size_t pages = total(requestsSeen(*sim_, {a, b}));

      // A new job on the same store, as after the window was closed and opened again, goes on.
      if (stop.afterFirstPage) configureTag(*sim_, a, "latency=150&fault=slow&slowMs=1500&page=3&count=1");
      const std::size_t pageSize = makePlaceSearch(source)->pageSize();
      RunStore& store = freshStore();
      CollectRecorder first;
      CollectionJob job(first, store);
      first.onRowsAdded = [&](std::size_t listed) {  // from inside the run: it is still going
        if (!stop.afterFirstPage || listed > pageSize) job.stop();
      };
      ASSERT_EQ(job.start(source, cities, keywords, kKey), "");
      ASSERT_TRUE(first.waitFinished());
      job.wait();
      ASSERT_TRUE(first.stopped()) << "the run ended before the stop";
      EXPECT_TRUE(job.canContinue(source, cities, keywords));
      EXPECT_FALSE(job.canContinue(source, cities, a)) << "other keywords: a new run";
      std::size_t fetched = 0;
      for (const auto& item : store.items(store.lastRun(CollectionJob::kList)->id))
        fetched += item.kind == "page" && (item.state == ItemState::Done || item.state == ItemState::Answered);
      ASSERT_LT(fetched, pages);

      const std::map<std::string, int> before = requestsSeen(*sim_, {a, b});
      CollectRecorder second;
      CollectionJob resumed(second, store);
      ASSERT_TRUE(resumed.unfinishedRun());
      ASSERT_EQ(resumed.resume(kKey), "");
      ASSERT_TRUE(second.waitFinished());
      resumed.wait();
      EXPECT_EQ(resumed.rows(), reference.rows()) << "every place once, numbered as one run numbers them";
      // Places held in the store across the stop keep their service and keyword too.
      auto places = second.places();
      ASSERT_FALSE(places.empty());
      for (const auto& place : places) {
        EXPECT_EQ(place.service, sourceName(source)) << place.serial;
        EXPECT_TRUE(place.keyword == a || place.keyword == b) << place.serial;
        EXPECT_NE(place.title.find(stemOf(place.keyword)), std::string::npos) << place.serial;
      }
      for (const auto& place : resumed.records()) EXPECT_FALSE(place.keyword.empty()) << place.serial;
      const std::map<std::string, int> after = requestsSeen(*sim_, {a, b});
      for (const auto& [target, times] : after) {
        auto had = before.find(target);
        EXPECT_LE(times - (had == before.end() ? 0 : had->second), 1) << "asked again more than once: " << target;
      }
      EXPECT_EQ(total(after) - total(before), pages - fetched) << "only the pages the store did not have";
      EXPECT_EQ(second.statuses().back(), "----采集完成----");
      EXPECT_FALSE(resumed.unfinishedRun());
    }
}

TEST_F(CollectionJobTest, ARunThatRanOutOfQuotaGoesOnWithAnotherKey) {
  const std::string spent = "quota-" + freshWord("k", 0);
  configurePlaceKey(*sim_, spent, "quota=2&rate=0");
  const std::string word = freshWord("配", 70);  // 4 pages of entries
  RunStore& store = freshStore();
  CollectRecorder first;
  CollectionJob job(first, store);
  ASSERT_EQ(job.start(MapSource::Tencent, "北京", word, spent), "");
  ASSERT_TRUE(first.waitFinished());
  job.wait();
  EXPECT_EQ(job.outcome().end, RunEnd::NoKeyLeft);
  ASSERT_TRUE(job.unfinishedRun());

  CollectRecorder second;
  CollectionJob resumed(second, store);
  ASSERT_EQ(resumed.resume(""), "请先输入城市名/关键词/密钥");
  ASSERT_EQ(resumed.resume(kKey), "");
  ASSERT_TRUE(second.waitFinished());
  resumed.wait();
  auto rows = resumed.rows();
  ASSERT_EQ(rows.size(), 70u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], std::to_string(i + 1));
  EXPECT_EQ(second.statuses().back(), "----采集完成----");
}

// A place stored before service and keyword were kept reads back with them empty.
TEST_F(CollectionJobTest, APlaceStoredWithoutServiceAndKeywordReadsBackWithThemEmpty) {
  RunStore& store = freshStore();
  StoreBatch batch;
  batch.list = CollectionJob::kList;
  StoredRow row;
  row.identity = "old";
  row.fields = {"旧店", "117.2,31.8", "合肥模拟路1号", "合肥", "餐饮", "0551-1", "id-1"};
  batch.appended.push_back(row);
  store.commit(batch);

  CollectRecorder recorder;
  CollectionJob job(recorder, store);
  auto records = job.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].fields(),
            (Row{"1", "旧店", "117.2,31.8", "合肥模拟路1号", "合肥", "餐饮", "0551-1", "id-1", "", ""}));
}

}  // namespace
}  // namespace tessary
