// tessary-cli collect over several services: every service's places with their service, the
// merged list with 来源, the counts, a service that could not finish continued, and the inputs
// refused before any request.

#include <gtest/gtest.h>

#include "collect/PlaceMerge.h"
#include "collect/PlaceSim.h"
#include "support/SharedPlaceLists.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::freshWord;
using testing::parseCsv;

class MultiCollectCommandTest : public testing::CommandTest {
 protected:
  static void SetUpTestSuite() {
    CommandTest::SetUpTestSuite();
    testing::configurePlaceKey(*sim_, kKey, "rate=0");
  }
  static std::string keys(const std::string& amapKey = kKey) {
    return std::string("TESSARY_TENCENT_KEY=") + kKey + " TESSARY_BAIDU_KEY=" + kKey + " TESSARY_AMAP_KEY=" + amapKey;
  }
  static constexpr const char* kKey = "multi-cli";
};

// A merged row without 区域 and 行业, which the test's own fetch of the lists does not read.
Row traced(Row row) {
  row.erase(row.begin() + 4, row.begin() + 6);
  return row;
}

TEST_F(MultiCollectCommandTest, ThreeServicesListedEachWithItsServiceOrMergedWithSources) {
  const testing::SharedPlaceLists lists = testing::fetchSharedPlaces(*sim_, "合肥", "共有咖啡");
  const std::string services = "--service amap,baidu,tencent --api --city 合肥 --keyword 共有咖啡";

  Outcome every = cli("collect " + services, "", keys());
  EXPECT_EQ(every.status, 0) << every.err;
  auto rows = parseCsv(every.out);
  ASSERT_EQ(rows.size(), lists.rows.size() + 1);
  EXPECT_EQ(rows[0].back(), "来源");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], std::to_string(i));
    EXPECT_EQ(rows[i].back(), serviceLabel(lists.rows[i - 1].service)) << "in the order the services were named";
  }

  MergeOptions options;
  options.order = {MapSource::Amap, MapSource::Baidu, MapSource::Tencent};
  const MergedPlaces merged = mergePlaces(lists.rows, options);
  Outcome one = cli("collect " + services + " --merge", "", keys());
  EXPECT_EQ(one.status, 0) << one.err;
  rows = parseCsv(one.out);
  ASSERT_EQ(rows.size(), lists.truth.size() + 1) << "every true place one row";
  EXPECT_EQ(rows[0], mergedColumns(merged));
  EXPECT_EQ(traced(rows[1]), traced(mergedRow(merged, 0, lists.rows)));
  EXPECT_NE(one.err.find(mergeSummary(merged)), std::string::npos) << one.err;
  EXPECT_NE(one.err.find("三家共有"), std::string::npos) << one.err;

  // The merged list in WGS-84, as a GIS file would want it.
  options.system = CoordSystem::Wgs84;
  Outcome wgs = cli("collect " + services + " --merge --system wgs84", "", keys());
  EXPECT_EQ(traced(parseCsv(wgs.out)[1]), traced(mergedRow(mergePlaces(lists.rows, options), 0, lists.rows)));
}

TEST_F(MultiCollectCommandTest, AServiceWithoutAUsableKeyGoesOnAloneWithResume) {
  const std::string word = freshWord("书店", 30);
  const std::string args = "collect --service baidu,amap --api --city '合肥|340100' --keyword " + word +
                           " --store " + file("run.db");
  Outcome first = cli(args, "", keys("bad-amap"));
  EXPECT_EQ(first.status, 3) << first.err;
  EXPECT_NE(first.err.find("--resume"), std::string::npos) << first.err;
  const std::size_t asked = testing::placeLog(*sim_, word).size();

  Outcome resumed = cli(args + " --resume", "", keys());
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  auto rows = parseCsv(resumed.out);
  ASSERT_EQ(rows.size(), 61u);
  EXPECT_EQ(rows[1].back(), "百度");
  EXPECT_EQ(rows[60].back(), "高德");
  EXPECT_EQ(testing::placeLog(*sim_, word).size() - asked, 2u) << "Baidu's pages are not asked again";

  // Once every service has ended, --resume asks nothing and lists what the services kept.
  Outcome ended = cli(args + " --resume", "", keys());
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.err.find("已经结束"), std::string::npos) << ended.err;
  EXPECT_EQ(parseCsv(ended.out).size(), 61u);
  EXPECT_EQ(testing::placeLog(*sim_, word).size() - asked, 2u);
}

TEST_F(MultiCollectCommandTest, BadServicesDistancesAndKeysAreRefusedBeforeAnyRequest) {
  const std::string word = freshWord("茶", 5);
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--service amap,google", "--service 不认识“google”"},
      {"--service amap,baidu,amap", "--service 中“amap”重复了"},
      {"--service amap,baidu --merge --merge-distance 0", "--merge-distance应为大于0、不超过5000的米数"},
      {"--service amap,baidu --merge --merge-distance 5001", "--merge-distance应为大于0、不超过5000的米数"},
      {"--service amap --merge --merge-distance 1e", "--merge-distance应为大于0、不超过5000的米数"},
      {"--service amap,baidu --key k", "--key 只能用于一个服务"},
      {"--service amap,tencent --api", "腾讯地图：请先输入城市名/关键词/密钥"},
  };
  for (const Case& c : cases) {
    Outcome o = cli(std::string("collect ") + c.args + " --city '合肥|340100' --keyword " + word, "",
                    std::string(c.args).find("tencent") != std::string::npos ? "TESSARY_AMAP_KEY=k" : keys());
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
  }
  EXPECT_TRUE(testing::placeLog(*sim_, word).empty());
}

}  // namespace
}  // namespace tessary
