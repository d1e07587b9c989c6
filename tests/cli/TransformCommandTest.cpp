// tessary-cli transform: headers and extra columns copied, bad lines kept with their error,
// the coordinate order, the output formats and the exit statuses.

#include <gtest/gtest.h>

#include "geo/CellCoordinates.h"
#include "geo/Transform.h"
#include "io/GisReader.h"
#include "io/PointWriter.h"
#include "io/WorkbookReader.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::readSheet;

class TransformCommandTest : public testing::CommandTest {};

std::string text(double v) {
  char buffer[kNumberTextSize];
  return std::string(shortestNumberText(v, buffer));
}

TEST_F(TransformCommandTest, CopiesHeaderColumnsAndBadLines) {
  LngLat beijing = transform({116.404, 39.915}, CoordSystem::Wgs84, CoordSystem::Gcj02);
  LngLat quoted = transform({121.4737, 31.2304}, CoordSystem::Wgs84, CoordSystem::Gcj02);
  Outcome o = cli("transform --from wgs84 --to gcj02",
                  "\xEF\xBB\xBFlng,lat,name,note\r\n"
                  "116.404,39.915,天安门,\"a, b\"\n"
                  "\n"
                  "north,south,x\n"
                  "\"121.4737\", 31.2304 ,上海\n"
                  "116.4,95\n"
                  "120.98,14.6\n");
  EXPECT_EQ(o.status, 1) << "two lines are not coordinates";
  EXPECT_EQ(o.out, "lng,lat,name,note\r\n" + text(beijing.lng) + "," + text(beijing.lat) +
                       ",天安门,\"a, b\"\r\n"
                       "north,south,x,不是坐标\r\n" +
                       text(quoted.lng) + "," + text(quoted.lat) +
                       ",上海\r\n"
                       "116.4,95,坐标超出范围\r\n"
                       "120.98,14.6\r\n");
  EXPECT_EQ(o.err, "第4行：不是坐标\n第6行：坐标超出范围\n");
}

TEST_F(TransformCommandTest, LatitudeFirstAndNoHeader) {
  LngLat gcj = transform({116.404, 39.915}, CoordSystem::Wgs84, CoordSystem::Gcj02);
  LngLat mc = transform(gcj, CoordSystem::Gcj02, CoordSystem::Bd09Mc);
  Outcome o = cli("transform --from gcj02 --to bd09mc --lat-first", text(gcj.lat) + "," + text(gcj.lng) + ",1\n");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, text(mc.lat) + "," + text(mc.lng) + ",1\r\n");

  Outcome back = cli("transform --from bd09mc --to wgs84", text(mc.lng) + "," + text(mc.lat) + "\n");
  LngLat wgs = transform(mc, CoordSystem::Bd09Mc, CoordSystem::Wgs84);
  EXPECT_EQ(back.out, text(wgs.lng) + "," + text(wgs.lat) + "\r\n");
  EXPECT_NEAR(wgs.lng, 116.404, 1e-9);
}

TEST_F(TransformCommandTest, ShapefileAndGeoPackageTakeWgs84Points) {
  const std::string input = "lng,lat,名称\n116.404,39.915,天安门\nx,y,z\n";
  const LngLat wgs = transform({116.404, 39.915}, CoordSystem::Gcj02, CoordSystem::Wgs84);
  struct Case {
    const char* file;
    std::vector<std::string> names;
  } cases[] = {
      {"out.shp", {"lng", "lat", "field_3", "error"}},  // a Chinese title is no .dbf name
      {"out.gpkg", {"lng", "lat", "名称", "error"}},
  };
  for (const Case& c : cases) {
    Outcome o = cli("transform --from gcj02 --to wgs84 -o " + file(c.file), input);
    EXPECT_EQ(o.status, 1) << c.file << ": one line is not a coordinate";
    const auto layer = testing::readGisLayer(file(c.file));
    EXPECT_EQ(layer.names, c.names) << c.file;
    EXPECT_EQ(layer.epsg, "4326") << c.file;
    ASSERT_EQ(layer.features.size(), 2u) << c.file;
    ASSERT_TRUE(layer.features[0].point) << c.file;
    EXPECT_NEAR((*layer.features[0].point)[0], wgs.lng, 1e-9) << c.file;
    EXPECT_NEAR((*layer.features[0].point)[1], wgs.lat, 1e-9) << c.file;
    EXPECT_EQ(layer.features[0].values, (std::vector<std::string>{"", "", "天安门", ""})) << c.file;
    EXPECT_FALSE(layer.features[1].point) << c.file;
    EXPECT_EQ(layer.features[1].values, (std::vector<std::string>{"x", "y", "z", "不是坐标"})) << c.file;
  }

  // Refused, and nothing written: a system no EPSG code names, a row wider than a .dbf holds.
  std::string wide = "116.404,39.915";
  for (int i = 2; i < 256; ++i) wide += ",c";
  struct Refusal {
    std::string arguments, input, file;
    int status;
    std::string message;
  } refusals[] = {
      {"--from wgs84 --to gcj02", input, "a.shp", 2,
       "Shapefile文件只能保存WGS-84坐标（EPSG:4326），GCJ-02没有EPSG代码；请用 --to wgs84\n"},
      {"--from wgs84 --to bd09", input, "a.gpkg", 2,
       "GeoPackage文件只能保存WGS-84坐标（EPSG:4326），BD-09没有EPSG代码；请用 --to wgs84\n"},
      {"--from wgs84 --to wgs84", "116.404,39.915\n" + wide + "\n", "b.shp", 1,
       "导出失败：第2行有256列，超过Shapefile的.dbf文件的上限（255列）\n"},
  };
  for (const Refusal& r : refusals) {
    Outcome o = cli("transform " + r.arguments + " -o " + file(r.file), r.input);
    EXPECT_EQ(o.status, r.status) << r.file;
    EXPECT_EQ(o.err, r.message);
    EXPECT_FALSE(std::filesystem::exists(file(r.file))) << r.file;
  }
}

TEST_F(TransformCommandTest, EveryKindOfLineEnd) {
  // Old Mac spreadsheets end lines with a CR alone.
  auto converted = [](double lng, double lat) {
    LngLat q = transform({lng, lat}, CoordSystem::Wgs84, CoordSystem::Gcj02);
    return text(q.lng) + "," + text(q.lat) + "\r\n";
  };
  Outcome o = cli("transform --from wgs84 --to gcj02", "116.404,39.915\r116.5,39.9\rx,y\r\n120,30\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, converted(116.404, 39.915) + converted(116.5, 39.9) + "x,y,不是坐标\r\n" + converted(120, 30));
  EXPECT_EQ(o.err, "第3行：不是坐标\n");
}

TEST_F(TransformCommandTest, AQuotedFieldOverSeveralLinesIsOneRecord) {
  // A spreadsheet cell of several lines: one row, its lines numbered as a text editor shows them.
  LngLat beijing = transform({116.404, 39.915}, CoordSystem::Wgs84, CoordSystem::Gcj02);
  const std::string input =
      "lng,lat,note\n"
      "116.404,39.915,\"first line\r\nsecond, with a \"\"quote\"\"\"\n"
      "x,\"y\n\",z\n"
      "116.404,39.915,plain\n";
  Outcome o = cli("transform --from wgs84 --to gcj02", input);
  EXPECT_EQ(o.status, 1);
  const std::string point = text(beijing.lng) + "," + text(beijing.lat);
  EXPECT_EQ(o.out, "lng,lat,note\r\n" + point + ",\"first line\r\nsecond, with a \"\"quote\"\"\"\r\n" +
                       "x,\"y\n\",z,不是坐标\r\n" + point + ",plain\r\n");
  EXPECT_EQ(o.err, "第4行：不是坐标\n");

  write("in.csv", input);
  ASSERT_EQ(cli("transform --from wgs84 --to gcj02 -i " + file("in.csv") + " -o " + file("out.csv")).status, 1);
  const auto rows = testing::parseCsv(slurp(file("out.csv")).substr(3));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][2], "first line\r\nsecond, with a \"quote\"");
  EXPECT_EQ(rows[2], (std::vector<std::string>{"x", "y\n", "z", "不是坐标"}));
}

TEST_F(TransformCommandTest, WritesByExtension) {
  const std::string input = "lng,lat,name\n116.404,39.915,天安门\nx,y,z\n";
  Outcome csv = cli("transform --from wgs84 --to bd09 -o " + file("out.csv"), input);
  EXPECT_EQ(csv.status, 1);
  EXPECT_TRUE(slurp(file("out.csv")).starts_with("\xEF\xBB\xBFlng,lat,name\r\n116.41"));

  Outcome geojson = cli("transform --from wgs84 --to wgs84 -o " + file("out.GeoJSON"), input);
  EXPECT_EQ(slurp(file("out.GeoJSON")),
            "{\"type\":\"FeatureCollection\",\"coordinateSystem\":\"WGS-84\",\"features\":[\n"
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[116.404,39.915]},"
            "\"properties\":{\"name\":\"天安门\"}},\n"
            "{\"type\":\"Feature\",\"geometry\":null,\"properties\":{\"lng\":\"x\",\"lat\":\"y\",\"name\":\"z\","
            "\"error\":\"不是坐标\"}}\n]}\n");

  Outcome kml = cli("transform --from wgs84 --to wgs84 -o " + file("out.kml"), input);
  EXPECT_NE(slurp(file("out.kml")).find("<Point><coordinates>116.404,39.915</coordinates></Point>"), std::string::npos);

  Outcome xls = cli("transform --from wgs84 --to wgs84 -o " + file("out.xls"), input);
  EXPECT_EQ(xls.status, 1);
  EXPECT_EQ(readSheet(file("out.xls")).rows,
            (std::vector<std::vector<std::string>>{{"lng", "lat", "name", "错误"}, {"116.404", "39.915", "天安门", ""},
                                                   {"x", "y", "z", "不是坐标"}}))
      << "a workbook gives the errors a column of their own";
}

TEST_F(TransformCommandTest, ExitStatusesAndMessages) {
  write("input.csv", "116.4,39.9\n");
  struct Case {
    std::string args;
    int status;
    std::string err;  // a part of standard error ("" : not checked)
  } cases[] = {
      {"transform --from wgs84 --to gcj02 -i " + file("input.csv"), 0, ""},
      {"transform --from wgs84", 2, "--to is required"},
      {"transform --from gps --to gcj02", 2, "--from: gps not in {wgs84,gcj02,bd09,bd09mc}"},
      {"transform --from wgs84 --to gcj02 --key k", 2, "not expected: k --key"},
      {"transform --from wgs84 --to gcj02 -i " + file("missing.csv"), 2, "无法读取文件"},
      {"transform --from wgs84 --to gcj02 -i " + dir_.string(), 2, "是一个文件夹"},
      {"transform --from wgs84 --to gcj02 -o " + file("no/such/folder.csv"), 2, ""},
  };
  for (const auto& c : cases) {
    Outcome o = cli(c.args, "116.4,39.9\n");
    EXPECT_EQ(o.status, c.status) << c.args;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << o.err;
  }
}

}  // namespace
}  // namespace tessary
