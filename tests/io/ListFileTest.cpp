// Lists to CSV, GeoJSON and KML: each row's point read in its list's order and system, WGS-84 by
// default or the list's own, every field a property; files that read back.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "collect/PlaceCoordinates.h"
#include "collect/PlaceRecord.h"
#include "coords/PageCoordinates.h"
#include "io/ListFile.h"

namespace tessary {
namespace {

// Tiananmen as the services give it (see TransformTest): Baidu's map x,y, GCJ-02.
const LngLat kTiananmenFromBaidu = transform({12958160.97, 4825907.72}, CoordSystem::Bd09Mc, CoordSystem::Wgs84);
constexpr LngLat kWgs{116.404, 39.915};

class ListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tessary-listfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, ListFile file, const std::vector<std::string>& titles,
                    const std::vector<Row>& rows, const RowPoint& point) {
    const std::string path = (dir_ / name).string();
    ExportResult result = writeListFile(path, file, titles, rowsOf(rows), point);
    EXPECT_TRUE(result.ok) << result.message;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static Row place(const std::string& coordinate, const std::string& service, const std::string& phone = "") {
    PlaceRecord r;
    r.serial = "1";
    r.title = "天安门";
    r.coordinate = coordinate;
    r.phone = phone;
    r.serviceId = "uid-1";
    r.service = service;
    r.keyword = "广场";
    return r.fields();
  }
  static std::vector<std::string> placeTitles() { return {kPlaceFieldNames.begin(), kPlaceFieldNames.end()}; }

  std::filesystem::path dir_;
};

TEST_F(ListFileTest, PlacesGoToGeoJsonInWgs84WithEveryField) {
  const std::vector<Row> rows = {place("12958160.97,4825907.72", "baidu", "010-1234"),
                                 place("116.41024449916938,39.91640428150164", "amap"), place("坐标不明", "tencent"),
                                 place("", "tencent")};
  QJsonParseError error;
  const QJsonObject root =
      QJsonDocument::fromJson(QByteArray::fromStdString(
                                  write("p.geojson", {true}, placeTitles(), rows, placePoint())),
                              &error)
          .object();
  ASSERT_EQ(error.error, QJsonParseError::NoError);
  EXPECT_EQ(root["coordinateSystem"].toString(), "WGS-84");
  const QJsonArray features = root["features"].toArray();
  ASSERT_EQ(features.size(), 4);
  const LngLat expected[] = {kTiananmenFromBaidu, kWgs};
  for (int i = 0; i < 2; ++i) {
    const QJsonArray at = features[i].toObject()["geometry"].toObject()["coordinates"].toArray();
    EXPECT_NEAR(at[0].toDouble(), expected[i].lng, 1e-9) << i;
    EXPECT_NEAR(at[1].toDouble(), expected[i].lat, 1e-9) << i;
  }
  const QJsonObject first = features[0].toObject()["properties"].toObject();
  EXPECT_EQ(first["电话"].toString(), "010-1234");
  EXPECT_EQ(first["地点ID"].toString(), "uid-1");
  EXPECT_EQ(first["地图源"].toString(), "baidu");
  EXPECT_EQ(first["关键词"].toString(), "广场");
  EXPECT_EQ(first["地图坐标"].toString(), "12958160.97,4825907.72") << "the service's own text stays";
  EXPECT_TRUE(features[2].toObject()["geometry"].isNull());
  EXPECT_EQ(features[2].toObject()["properties"].toObject()["error"].toString(), "不是坐标");
  EXPECT_TRUE(features[3].toObject()["geometry"].isNull());
  EXPECT_FALSE(features[3].toObject()["properties"].toObject().contains("error")) << "no coordinate, no error";
}

TEST_F(ListFileTest, TheListsOwnSystemKeepsItsNumbersOrSaysWhyNot) {
  // One service: its own system, the numbers unchanged.
  const std::string own = write("own.geojson", {false}, placeTitles(),
                                {place("116.41024449916938,39.91640428150164", "amap")}, placePoint());
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(own)).object();
  EXPECT_EQ(root["coordinateSystem"].toString(), "GCJ-02");
  EXPECT_EQ(root["features"].toArray()[0].toObject()["geometry"].toObject()["coordinates"].toArray(),
            QJsonArray({116.41024449916938, 39.91640428150164}));

  // Places of two services are in two systems: no file, and the reason.
  const std::string path = (dir_ / "mixed.kml").string();
  const std::vector<Row> mixed{place("12958160.97,4825907.72", "baidu"), place("116.4,39.9", "amap")};
  ExportResult result = writeListFile(path, {false}, placeTitles(), rowsOf(mixed), placePoint());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, kMixedSystems);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ListFileTest, ConversionRowsGoToKmlByTheirConvertedPoint) {
  // The Tencent page: latitude first, GCJ-02; a failed row keeps its cells and has no point.
  const std::vector<Row> rows = {{"1", "39.915,116.404", "39.91640428150164,116.41024449916938", "完成（离线）"},
                                 {"2", "39.9,116.4", "", "服务器返回错误(HTTP 500)"}};
  QXmlStreamReader xml(
      QByteArray::fromStdString(write("t.kml", {true}, {"编号", "待转换坐标", "转换后坐标", "状态"},
                                      rows, coordinatePagePoint(CoordinatePage::TencentConversion))));
  QStringList coordinates, values;
  int placemarks = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"Placemark") ++placemarks;
    if (xml.name() == u"coordinates") coordinates << xml.readElementText();
    if (xml.name() == u"value") values << xml.readElementText();
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(placemarks, 2);
  ASSERT_EQ(coordinates.size(), 1);
  const QStringList lngLat = coordinates[0].split(',');
  EXPECT_NEAR(lngLat[0].toDouble(), kWgs.lng, 1e-9) << "longitude first, as KML has it";
  EXPECT_NEAR(lngLat[1].toDouble(), kWgs.lat, 1e-9);
  EXPECT_TRUE(values.contains("服务器返回错误(HTTP 500)"));
}

TEST_F(ListFileTest, CsvKeepsTheCellsAndDisarmsFormulas) {
  EXPECT_EQ(write("a.csv", {true}, {"编号", "待解析坐标", "解析地址", "状态"},
                  {{"1", "39.9,116.4", "=HYPERLINK(\"http://x\")", "-"}},
                  coordinatePagePoint(CoordinatePage::ReverseGeocoding)),
            "\xEF\xBB\xBF编号,待解析坐标,解析地址,状态\r\n1,\"39.9,116.4\",\"'=HYPERLINK(\"\"http://x\"\")\",'-\r\n");
}

}  // namespace
}  // namespace tessary
