// Recognising one place in several services' lists: which names match, which rows become one
// place and which stay apart, the merged rows and the counts; then the simulator's shared places
// merged and scored against their truth.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "collect/PlaceMerge.h"
#include "support/SharedPlaceLists.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

TEST(PlaceMergeTest, NamesMatchAcrossWidthsBracketsBlanksCaseAndAMissingBranch) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"星巴克(徐汇店)", "星巴克（徐汇店）", true},
      {"星巴克(徐汇店)", "星巴克 徐汇店", true},
      {"星巴克（徐汇店）", "星巴克", true},
      {"星巴克【徐汇店】", "星巴克(徐汇店)", true},
      {"STARBUCKS(徐汇店)", "starbucks（徐汇店）", true},
      {"Ｍａｎｎｅｒ　Coffee(Ｋ１１店)", "manner coffee(K11店)", true},
      {"星巴克(徐汇店)", "星巴克(静安店)", false},
      {"星巴克(徐汇店)", "星巴克咖啡(徐汇店)", false},
      {"星巴克", "瑞幸咖啡", false},
      {"(徐汇店)", "", false},
      // A branch belongs to the end of the name only.
      {"星巴克(徐汇店)咖啡", "星巴克咖啡", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(namesMatch(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(namesMatch(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

// A place `east` and `north` metres from a point in Shanghai, as the service writes it: Amap and
// Tencent GCJ-02 degrees, Baidu its map's metres.
PlaceRecord at(const char* service, const char* title, double east, double north, const char* phone = "",
               const char* address = "", const char* id = "") {
  constexpr double kMetresPerDegree = 6371008.8 * 3.14159265358979323846 / 180;
  const LngLat wgs{121.47 + east / (kMetresPerDegree * std::cos(31.23 * 3.14159265358979323846 / 180)),
                   31.23 + north / kMetresPerDegree};
  const CoordSystem system = std::string(service) == "baidu" ? CoordSystem::Bd09Mc : CoordSystem::Gcj02;
  PlaceRecord r;
  r.title = title;
  r.coordinate = cellText(transform(wgs, CoordSystem::Wgs84, system), {system, false});
  r.phone = phone;
  r.address = address;
  r.serviceId = id;
  r.service = service;
  return r;
}

MergeOptions options(std::vector<MapSource> order, double distance = kDefaultMergeDistance,
                     CoordSystem system = CoordSystem::Gcj02) {
  MergeOptions o;
  o.order = std::move(order);
  o.distance = distance;
  o.system = system;
  return o;
}

// The merged places as sets of row numbers.
std::set<std::set<std::size_t>> groups(const MergedPlaces& merged) {
  std::set<std::set<std::size_t>> out;
  for (const MergedPlace& p : merged.places) out.insert({p.rows.begin(), p.rows.end()});
  return out;
}

TEST(PlaceMergeTest, RowsJoinWhenNameAndPlaceAgreeAndStayApartOtherwise) {
  using Groups = std::set<std::set<std::size_t>>;
  struct Case {
    const char* what;
    std::vector<PlaceRecord> rows;
    Groups expected;
  } cases[] = {
      {"three variants within 40 m",
       {at("amap", "Starbucks(徐汇店)", 0, 0), at("baidu", "STARBUCKS（徐汇店）", 25, 10),
        at("tencent", "starbucks 徐汇店", -10, 25)},
       {{0, 1, 2}}},
      {"one name 150 m apart", {at("amap", "星巴克(徐汇店)", 0, 0), at("tencent", "星巴克(徐汇店)", 150, 0)}, {{0}, {1}}},
      {"150 m apart, one phone written two ways",
       {at("amap", "星巴克(徐汇店)", 0, 0, "021-64281234;13912345678"),
        at("tencent", "星巴克(徐汇店)", 150, 0, "(021)64281234")},
       {{0, 1}}},
      {"150 m apart, one address written two ways",
       {at("baidu", "星巴克(徐汇店)", 0, 0, "", "上海市徐汇区漕溪北路41号"),
        at("tencent", "星巴克(徐汇店)", 0, 150, "", "徐汇区漕溪北路41号(近地铁站)")},
       {{0, 1}}},
      {"150 m apart, only the street number in common",
       {at("baidu", "星巴克(徐汇店)", 0, 0, "", "41号"), at("tencent", "星巴克(徐汇店)", 0, 150, "", "漕溪北路41号")},
       {{0}, {1}}},
      {"250 m apart, the phone alike", {at("amap", "星巴克", 0, 0, "64281234"), at("baidu", "星巴克", 250, 0, "64281234")},
       {{0}, {1}}},
      {"two brands in one building",
       {at("amap", "星巴克(徐汇店)", 0, 0, "021-64281234", "漕溪北路41号"),
        at("tencent", "喜茶(徐汇店)", 5, 5, "021-64281234", "漕溪北路41号")},
       {{0}, {1}}},
      {"a service's two listings of one name are two places",
       {at("amap", "公交站(漕溪路)", 0, 0, "", "", "B001"), at("amap", "公交站(漕溪路)", 30, 0, "", "", "B002")},
       {{0}, {1}}},
      {"a service's repeat of one listing is one place",
       {at("amap", "星巴克(徐汇店)", 0, 0, "", "", "B001"), at("amap", "星巴克(徐汇店)", 0, 0, "", "", "B001"),
        at("tencent", "星巴克(徐汇店)", 5, 0), at("tencent", "星巴克(徐汇店)", 5, 0)},
       {{0, 1, 2, 3}}},
      {"at most one listing of a service: the nearer joins",
       {at("amap", "公交站(漕溪路)", 0, 0), at("tencent", "公交站(漕溪路)", 40, 0), at("tencent", "公交站(漕溪路)", 20, 0)},
       {{0, 2}, {1}}},
      {"A~B and B~C by name, A and C two branches: B goes with the nearer",
       {at("amap", "星巴克(徐汇店)", 0, 0), at("baidu", "星巴克", 40, 0), at("tencent", "星巴克(静安店)", 90, 0)},
       {{0, 1}, {2}}},
      {"A~B and B~C by distance, A and C too far apart: B goes with the nearer",
       {at("amap", "星巴克", 0, 0), at("baidu", "星巴克", 90, 0), at("tencent", "星巴克", 175, 0)},
       {{0}, {1, 2}}},
      {"a row without a point stays, a place of its own",
       {at("amap", "星巴克", 0, 0), [] {
          PlaceRecord r = at("tencent", "星巴克", 0, 0);
          r.coordinate = "";
          return r;
        }()},
       {{0}, {1}}},
      {"a Baidu cell in metres beyond the map's edge stays, a place of its own",
       {at("amap", "星巴克", 0, 0), [] {
          PlaceRecord r = at("baidu", "星巴克", 0, 0);
          r.coordinate = "13518356.12,13636254.48";
          return r;
        }()},
       {{0}, {1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(groups(mergePlaces(c.rows, {})), c.expected) << c.what;
    // The rows' order decides nothing but the order of the places.
    std::vector<PlaceRecord> reversed(c.rows.rbegin(), c.rows.rend());
    Groups back;
    for (const auto& g : groups(mergePlaces(reversed, {}))) {
      std::set<std::size_t> original;
      for (std::size_t r : g) original.insert(c.rows.size() - 1 - r);
      back.insert(original);
    }
    EXPECT_EQ(back, c.expected) << c.what << ", rows reversed";
  }

  // The distance is the user's.
  const std::vector<PlaceRecord> apart{at("amap", "星巴克", 0, 0), at("tencent", "星巴克", 150, 0)};
  EXPECT_EQ(groups(mergePlaces(apart, options({}, 200))), (Groups{{0, 1}}));
  EXPECT_EQ(groups(mergePlaces(apart, options({}, 50))), (Groups{{0}, {1}}));
}

TEST(PlaceMergeTest, MergedRowsTakeTheFirstServicesFieldsInOneSystem) {
  std::vector<PlaceRecord> rows{
      at("amap", "星巴克(徐汇店)", 0, 0, "021-64281234", "漕溪北路41号", "B0FFG"),
      at("tencent", "星巴克 徐汇店", 10, 0, "", "", "12345678901234567890"),
      at("baidu", "喜茶(徐汇店)", 500, 0, "", "上海市徐汇区漕溪北路99号", "f00d"),
      at("amap", "喜茶(徐汇店)", 510, 0, "", "漕溪北路99号", "B0ABC"),
  };
  rows[1].area = "上海市徐汇区";
  const MergedPlaces merged = mergePlaces(
      rows, options({MapSource::Tencent, MapSource::Amap, MapSource::Baidu}, kDefaultMergeDistance, CoordSystem::Wgs84));
  EXPECT_EQ(merged.services, (std::vector<std::string>{"tencent", "amap", "baidu"}));
  EXPECT_EQ(mergedColumns(merged), (std::vector<std::string>{"编号", "标题", "地图坐标", "地址", "区域", "行业", "电话",
                                                             "来源", "腾讯ID", "高德ID", "百度ID"}));
  ASSERT_EQ(merged.places.size(), 2u);
  EXPECT_EQ(merged.places[0].rows, (std::vector<std::size_t>{1, 0}));

  // Tencent's name, the address and phone it lacks from Amap; the point Tencent's, in WGS-84,
  // with the six decimals the services write (a transform's seventeen would not fit the column).
  const Row first = mergedRow(merged, 0, rows);
  const LngLat tencentWgs = transform(*readCell(rows[1].coordinate, {}), CoordSystem::Gcj02, CoordSystem::Wgs84);
  EXPECT_EQ(first[2], roundedCellText(tencentWgs, {CoordSystem::Wgs84, false}, 6));
  EXPECT_LE(first[2].size(), std::string("121.470105,31.230000").size());
  EXPECT_EQ(first, (Row{"1", "星巴克 徐汇店", first[2], "漕溪北路41号", "上海市徐汇区", "", "021-64281234", "腾讯,高德",
                        "12345678901234567890", "B0FFG", ""}));
  const Row second = mergedRow(merged, 1, rows);
  EXPECT_EQ(second[0], "2");
  EXPECT_EQ(second[3], "漕溪北路99号");
  EXPECT_EQ(second[7], "高德,百度");
  EXPECT_EQ((Row{second.begin() + 8, second.end()}), (Row{"", "B0ABC", "f00d"}));
  // The map reads the merged list's points in the options' system.
  EXPECT_EQ(mergedPoint(CoordSystem::Wgs84).coordinates(first)->system, CoordSystem::Wgs84);
}

TEST(PlaceMergeTest, CountsSayWhatEachServiceAdds) {
  // 1,200 Amap places in a row 300 m apart, Baidu listing every other one and one of its own,
  // Tencent none; Amap repeats one.
  std::vector<PlaceRecord> rows;
  for (int i = 0; i < 1200; ++i) {
    const std::string name = "餐厅" + std::to_string(i);
    rows.push_back(at("amap", name.c_str(), 300.0 * i, 0, "", "", ("B" + std::to_string(i)).c_str()));
    if (i % 2 == 0) rows.push_back(at("baidu", name.c_str(), 300.0 * i, 20));
  }
  rows.push_back(rows.front());
  rows.push_back(at("baidu", "百度独有", 0, 5000));
  EXPECT_EQ(mergeSummary(mergePlaces(rows, options({MapSource::Amap, MapSource::Baidu, MapSource::Tencent}))),
            "高德 1,200，百度 601，腾讯 0；合并后 1,201 个地点，三家共有 0");
  EXPECT_EQ(mergeSummary(mergePlaces(rows, options({MapSource::Amap, MapSource::Baidu}))), "高德 1,200，百度 601；合并后 1,201 个地点，两家共有 600");

  // One service: its repeats merged, nothing in common to speak of.
  const std::vector<PlaceRecord> amap(rows.begin(), rows.begin() + 3);
  EXPECT_EQ(mergeSummary(mergePlaces({amap[0], amap[0], amap[2]}, {})), "高德 2；合并后 2 个地点");
}

class SharedPlacesMerge : public testing::SimulatorTest {};

TEST_F(SharedPlacesMerge, EveryTruePlaceIsOneRowAndTheTrapsStayApart) {
  // Three services, and four with Tianditu's WGS-84 points and its own ways of writing names,
  // phones and addresses.
  for (const bool tianditu : {false, true})
    for (const char* city : {"上海", "合肥"}) {
      SCOPED_TRACE(std::string(city) + (tianditu ? " with Tianditu" : ""));
      const testing::SharedPlaceLists lists = testing::fetchSharedPlaces(*sim_, city, "共有咖啡", tianditu);
      std::vector<MapSource> order = {MapSource::Amap, MapSource::Baidu, MapSource::Tencent};
      if (tianditu) order.push_back(MapSource::Tianditu);
      const MergedPlaces merged = mergePlaces(lists.rows, options(order));
      const testing::MergeScore score = testing::scoreMerge(lists, merged);
      EXPECT_EQ(score.unknownRows, 0u);
      EXPECT_EQ(score.traps, 12u);
      EXPECT_EQ(score.trapsJoined, 0u);
      EXPECT_EQ(score.rightPairs, score.truePairs);
      EXPECT_EQ(score.foundPairs, score.truePairs);
      EXPECT_EQ(score.whole, score.places);
      EXPECT_EQ(merged.places.size(), lists.truth.size());

      // The counts are the truth's.
      const std::size_t services = order.size();
      std::size_t listed[4] = {}, common = 0;
      for (const testing::SharedTruth& t : lists.truth) {
        bool all = true;
        for (std::size_t s = 0; s < services; ++s) {
          listed[s] += !t.ids[s].empty();
          all = all && !t.ids[s].empty();
        }
        common += all;
      }
      std::string expected = "高德 " + std::to_string(listed[0]) + "，百度 " + std::to_string(listed[1]) + "，腾讯 " +
                             std::to_string(listed[2]);
      if (tianditu) expected += "，天地图 " + std::to_string(listed[3]);
      expected += "；合并后 " + std::to_string(lists.truth.size()) + " 个地点，" + (tianditu ? "四家" : "三家") +
                  "共有 " + std::to_string(common);
      EXPECT_EQ(mergeSummary(merged), expected);
    }
}

}  // namespace
}  // namespace tessary
