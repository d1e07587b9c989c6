// A collection over several services at once: every service's places, each keeping its service,
// one end for the page, and a service that could not finish continued alone.

#include <gtest/gtest.h>

#include <map>

#include "collect/MultiCollection.h"
#include "collect/PlaceSim.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::CollectRecorder;
using testing::configurePlaceKey;
using testing::freshWord;
using testing::placeLog;

TEST(MultiCollectionServices, NamesInOrderAndMistakes) {
  struct Case {
    const char* text;
    std::vector<MapSource> sources;  // empty: refused
    const char* error;
  } cases[] = {
      {"amap,baidu,tencent", {MapSource::Amap, MapSource::Baidu, MapSource::Tencent}, ""},
      {"tencent, amap", {MapSource::Tencent, MapSource::Amap}, ""},
      {"baidu", {MapSource::Baidu}, ""},
      {"tianditu,amap", {MapSource::Tianditu, MapSource::Amap}, ""},
      {"amap,google", {}, "--service 不认识“google”：可用 amap、baidu、tencent、tianditu，多个用逗号分隔"},
      {"amap,", {}, "--service 不认识“”：可用 amap、baidu、tencent、tianditu，多个用逗号分隔"},
      {"baidu,amap,baidu", {}, "--service 中“baidu”重复了"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto sources = parseServices(c.text, error);
    EXPECT_EQ(sources.value_or(std::vector<MapSource>{}), c.sources) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

class MultiCollectionTest : public testing::SimulatorTest {
 protected:
  static void SetUpTestSuite() {
    SimulatorTest::SetUpTestSuite();
    configurePlaceKey(*sim_, kKey, "rate=0");
  }
  static std::vector<ServiceCollection> services(const std::vector<MapSource>& sources,
                                                 const std::map<MapSource, std::string>& keys = {}) {
    std::vector<ServiceCollection> services;
    for (MapSource source : sources) {
      ServiceCollection s;
      s.source = source;
      auto key = keys.find(source);
      s.key = key == keys.end() ? kKey : key->second;
      s.options.api = true;
      services.push_back(s);
    }
    return services;
  }
  static constexpr const char* kKey = "multi-key";
  static constexpr const char* kCity = "合肥|340100";
};

TEST_F(MultiCollectionTest, EveryServiceListsItsPlacesUnderItsName) {
  const std::vector<MapSource> sources{MapSource::Tencent, MapSource::Amap, MapSource::Baidu};
  const std::string word = freshWord("咖啡", 45);
  CollectRecorder recorder;
  RunStore& store = freshStore();
  MultiCollection run(recorder, store, sources);
  ASSERT_EQ(run.start(kCity, word, services(sources)), "");
  ASSERT_TRUE(recorder.waitFinished());
  run.wait();

  EXPECT_EQ(recorder.finishes(), 1) << "the page hears of one end";
  EXPECT_TRUE(recorder.failures().empty());
  EXPECT_EQ(recorder.outcome().end, RunEnd::Completed);
  EXPECT_EQ(recorder.outcome().found, 3u * 45);
  EXPECT_EQ(recorder.rows().size(), 3u * 45) << "every place heard of, in one numbering";
  EXPECT_FALSE(recorder.outOfOrder());
  // The progress is the whole run's: it starts afresh, and ends with every service's pages done.
  const std::vector<RunProgress> progress = recorder.rowProgressSeen();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().total, 0u) << "the last run's progress is let go at the start";
  EXPECT_EQ(progress.back().done, progress.back().total);
  EXPECT_GE(progress.back().total, 3u * 2) << "two pages of 25 or 20 places and more, from each of three services";

  const std::vector<PlaceRecord> records = run.records();
  ASSERT_EQ(records.size(), 3u * 45);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].serial, std::to_string(i + 1));
    EXPECT_EQ(records[i].service, sourceName(sources[i / 45])) << "the services' lists in the order chosen";
  }
  // Each service's run is a run of the store's like any other, on its own list.
  for (MapSource source : sources) {
    EXPECT_EQ(store.rowCount(MultiCollection::listFor(source)), 45u);
    ASSERT_TRUE(store.lastRun(MultiCollection::listFor(source)));
  }
  EXPECT_FALSE(run.unfinished());

  // What each service adds goes into every service's run log.
  const MergedPlaces merged = run.merge(records, {});
  EXPECT_EQ(merged.services, (std::vector<std::string>{"tencent", "amap", "baidu"}));
  for (MapSource source : sources) {
    const auto events = store.events(store.lastRun(MultiCollection::listFor(source))->id);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().message, mergeSummary(merged));
  }
}

TEST_F(MultiCollectionTest, AServiceThatCouldNotFinishGoesOnAloneAndNothingElseIsAskedAgain) {
  const std::vector<MapSource> sources{MapSource::Amap, MapSource::Baidu};
  const std::string word = freshWord("书店", 30);
  RunStore& store = freshStore();
  {
    CollectRecorder recorder;
    MultiCollection run(recorder, store, sources);
    ASSERT_EQ(run.start(kCity, word, services(sources, {{MapSource::Amap, "bad-amap"}})), "");
    ASSERT_TRUE(recorder.waitFinished());
    run.wait();
    EXPECT_EQ(recorder.outcome().end, RunEnd::NoKeyLeft) << "the worst end of the two";
    EXPECT_EQ(run.records().size(), 30u) << "Baidu's places are kept";
    auto unfinished = run.unfinishedRuns();
    ASSERT_EQ(unfinished.size(), 2u);
    EXPECT_TRUE(unfinished[0].has_value());
    EXPECT_FALSE(unfinished[1].has_value());
  }
  const std::size_t asked = placeLog(*sim_, word).size();
  CollectRecorder recorder;
  MultiCollection run(recorder, store, sources);
  ASSERT_EQ(run.resume(services(sources)), "");
  ASSERT_TRUE(recorder.waitFinished());
  run.wait();
  EXPECT_EQ(recorder.outcome().end, RunEnd::Completed);
  EXPECT_FALSE(run.unfinished());
  const std::vector<PlaceRecord> records = run.records();
  ASSERT_EQ(records.size(), 60u);
  EXPECT_EQ(records.front().service, "amap");
  EXPECT_EQ(records.back().service, "baidu");
  EXPECT_EQ(placeLog(*sim_, word).size() - asked, 2u) << "only Amap's two pages are asked";
}

TEST_F(MultiCollectionTest, ARefusalOfOneServiceStartsNone) {
  const std::vector<MapSource> sources{MapSource::Tencent, MapSource::Amap};
  CollectRecorder recorder;
  RunStore& store = freshStore();
  MultiCollection run(recorder, store, sources);
  EXPECT_EQ(run.start(kCity, "咖啡", services(sources, {{MapSource::Amap, ""}})),
            "高德地图：" + CollectionJob::keyMissing(placeSource(MapSource::Amap)));
  EXPECT_FALSE(run.running());
  EXPECT_FALSE(store.lastRun(MultiCollection::listFor(MapSource::Tencent)));
}

TEST(MultiCollectionOutcome, WorstEndAndEveryCountAdded) {
  RunOutcome a, b, c;
  a.found = 10;
  a.failed = 1;
  a.requests = 4;
  b.end = RunEnd::NoKeyLeft;
  b.reason = "key refused";
  b.found = 5;
  b.cutByServiceCap = 2;
  c.end = RunEnd::Stopped;
  c.skippedCities = 1;
  c.requests = 3;
  const RunOutcome sum = combinedOutcome({a, b, c});
  EXPECT_EQ(sum.end, RunEnd::NoKeyLeft);
  EXPECT_EQ(sum.reason, "key refused");
  EXPECT_EQ(sum.found, 15u);
  EXPECT_EQ(sum.failed, 1u);
  EXPECT_EQ(sum.cutByServiceCap, 2u);
  EXPECT_EQ(sum.skippedCities, 1u);
  EXPECT_EQ(sum.requests, 7);
  EXPECT_EQ(combinedOutcome({a, a}).end, RunEnd::Completed);
}

}  // namespace
}  // namespace tessary
