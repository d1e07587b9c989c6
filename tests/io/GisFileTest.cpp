// Lists to Shapefile and GeoPackage, read back with GDAL: names, WGS-84 points, attributes with
// Chinese texts, the .cpg and the system's EPSG code, texts too long for a .dbf, and the list's
// own system refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "collect/PlaceCoordinates.h"
#include "collect/PlaceRecord.h"
#include "coords/PageCoordinates.h"
#include "io/ListFile.h"
#include "io/GisReader.h"

namespace tessary {
namespace {

using testing::readGisLayer;

class GisFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tessary-gisfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }

  static Row place(const std::string& title, const std::string& coordinate, const std::string& service) {
    PlaceRecord r;
    r.serial = "1";
    r.title = title;
    r.coordinate = coordinate;
    r.address = "北京市东城区长安街";
    r.phone = "010-1234";
    r.serviceId = "uid-1";
    r.service = service;
    r.keyword = "广场";
    return r.fields();
  }
  static std::vector<std::string> placeTitles() { return {kPlaceFieldNames.begin(), kPlaceFieldNames.end()}; }

  std::filesystem::path dir_;
};

TEST_F(GisFileTest, PlacesReadBackWithTheirNamesPointsAndChineseTexts) {
  const std::vector<Row> rows = {place("天安门", "12958160.97,4825907.72", "baidu"),
                                 place("故宫博物院", "116.41024449916938,39.91640428150164", "amap"),
                                 place("坐标不明", "坐标不明", "tencent")};
  const LngLat expected[] = {transform({12958160.97, 4825907.72}, CoordSystem::Bd09Mc, CoordSystem::Wgs84),
                             {116.404, 39.915}};
  struct Case {
    const char* file;
    std::vector<std::string> names;
  } cases[] = {
      // A .dbf takes 10 ASCII characters a name: the program's titles have short names of their own.
      {"地点.shp",
       {"no", "name", "coord", "address", "area", "category", "phone", "place_id", "source", "keyword", "error"}},
      {"地点.gpkg", {"编号", "标题", "地图坐标", "地址", "区域", "行业", "电话", "地点ID", "地图源", "关键词", "error"}},
  };
  for (const Case& c : cases) {
    ExportResult result = writeListFile(path(c.file), {}, placeTitles(), rowsOf(rows), placePoint());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "");
    const auto layer = readGisLayer(path(c.file));
    ASSERT_TRUE(layer.opened) << c.file;
    EXPECT_EQ(layer.names, c.names) << c.file;
    EXPECT_EQ(layer.epsg, "4326") << c.file;
    ASSERT_EQ(layer.features.size(), 3u) << c.file;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(layer.features[i].point) << c.file << i;
      EXPECT_NEAR((*layer.features[i].point)[0], expected[i].lng, 1e-9) << c.file << i;
      EXPECT_NEAR((*layer.features[i].point)[1], expected[i].lat, 1e-9) << c.file << i;
    }
    const auto& first = layer.features[0].values;
    EXPECT_EQ(first[1], "天安门") << c.file;
    EXPECT_EQ(first[2], "12958160.97,4825907.72") << "the service's own text stays";
    EXPECT_EQ(first[3], "北京市东城区长安街") << c.file;
    EXPECT_EQ(first[8], "baidu") << c.file;
    EXPECT_EQ(first[10], "") << c.file;
    EXPECT_EQ(layer.features[1].values[1], "故宫博物院") << c.file;
    EXPECT_FALSE(layer.features[2].point) << "a row without a point is kept";
    EXPECT_EQ(layer.features[2].values[10], "不是坐标") << c.file;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"地点.cpg", "地点.dbf", "地点.gpkg", "地点.prj", "地点.shp", "地点.shx"}))
      << "every part in place, nothing left beside them";
  std::ifstream cpg(path("地点.cpg"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cpg), {}), "UTF-8");
  // The fields are as wide as their longest value.
  const auto shapefile = readGisLayer(path("地点.shp"));
  EXPECT_EQ(shapefile.widths[1], static_cast<int>(std::string("故宫博物院").size()));
  EXPECT_EQ(shapefile.widths[8], static_cast<int>(std::string("tencent").size()));
}

TEST_F(GisFileTest, ATextLongerThanADbfFieldIsCutAndItsRowNamed) {
  std::string longTitle;
  for (int i = 0; i < 100; ++i) longTitle += "长";  // 300 bytes
  const std::vector<Row> rows = {place("天安门", "116.4,39.9", "amap"), place(longTitle, "116.4,39.9", "amap")};
  ExportResult shp = writeListFile(path("a.shp"), {}, placeTitles(), rowsOf(rows), placePoint());
  ASSERT_TRUE(shp.ok) << shp.message;
  EXPECT_EQ(shp.message, "第2行的文字超过Shapefile字段的长度上限（254字节），已截断");
  // Never inside a character: 84 whole ones, 252 bytes.
  EXPECT_EQ(readGisLayer(path("a.shp")).features[1].values[1], longTitle.substr(0, 252));

  ExportResult gpkg = writeListFile(path("a.gpkg"), {}, placeTitles(), rowsOf(rows), placePoint());
  ASSERT_TRUE(gpkg.ok) << gpkg.message;
  EXPECT_EQ(gpkg.message, "");
  EXPECT_EQ(readGisLayer(path("a.gpkg")).features[1].values[1], longTitle) << "a GeoPackage has the whole text";
}

TEST_F(GisFileTest, TheListsOwnSystemIsRefusedWhereNoEpsgCodeNamesIt) {
  // The Tencent page's converted points are GCJ-02, which no EPSG code names.
  const std::vector<Row> rows = {{"1", "39.915,116.404", "39.91640428150164,116.41024449916938", "完成（离线）"}};
  const std::vector<std::string> titles{"编号", "待转换坐标", "转换后坐标", "状态"};
  for (const char* file : {"t.shp", "t.gpkg"}) {
    ExportResult own = writeListFile(path(file), {false}, titles, rowsOf(rows),
                                     coordinatePagePoint(CoordinatePage::TencentConversion));
    EXPECT_FALSE(own.ok) << file;
    EXPECT_NE(own.message.find("只能保存WGS-84坐标（EPSG:4326），GCJ-02没有EPSG代码"), std::string::npos) << own.message;
    EXPECT_TRUE(names().empty()) << file << ": nothing written";
  }
  // A folder that is not there: the reason, and no file.
  for (const char* file : {"missing/t.shp", "missing/t.gpkg"}) {
    ExportResult failed = writeListFile(path(file), {true}, titles, rowsOf(rows),
                                        coordinatePagePoint(CoordinatePage::TencentConversion));
    EXPECT_FALSE(failed.ok) << file;
    EXPECT_TRUE(failed.message.starts_with("无法写入“" + path(file) + "”（")) << failed.message;
  }
  EXPECT_TRUE(names().empty());

  ExportResult wgs = writeListFile(path("t.shp"), {true}, titles, rowsOf(rows),
                                   coordinatePagePoint(CoordinatePage::TencentConversion));
  ASSERT_TRUE(wgs.ok) << wgs.message;
  const auto layer = readGisLayer(path("t.shp"));
  EXPECT_EQ(layer.names, (std::vector<std::string>{"no", "input", "output", "state"}));
  ASSERT_TRUE(layer.features.at(0).point);
  EXPECT_NEAR((*layer.features[0].point)[0], 116.404, 1e-9);
  EXPECT_EQ(layer.features[0].values[3], "完成（离线）");
}

}  // namespace
}  // namespace tessary
