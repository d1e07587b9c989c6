// The streaming point writers: what they write reads back, through Qt's JSON and XML readers,
// as the rows that went in.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "geo/CellCoordinates.h"
#include "io/OutputFormat.h"
#include "io/PointWriter.h"

namespace tessary {
namespace {

// Rows with awkward texts: quotes, commas, markup, a control character, Chinese, and a row
// without a point.
std::string written(PointFormat format) {
  std::FILE* out = std::tmpfile();
  PointColumns columns;
  columns.titles = {"lng", "lat", "名称", ""};
  columns.coordinateSystem = "GCJ-02";
  auto writer = makePointWriter(format, out, columns);
  std::vector<std::string_view> first{"116.5", "39.5", "A \"quoted\", <b>&</b>", "x\x01y"};
  std::vector<std::string_view> second{"bad", "line", "天安门"};
  writer->row(first, Point{116.5, 39.5});
  writer->row(second, std::nullopt, "不是坐标");
  EXPECT_TRUE(writer->finish());
  std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
  return text;
}

TEST(PointWriterTest, GeoJsonReadsBack) {
  QJsonParseError error;
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(written(PointFormat::GeoJson)), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  QJsonObject root = doc.object();
  EXPECT_EQ(root["type"].toString(), "FeatureCollection");
  EXPECT_EQ(root["coordinateSystem"].toString(), "GCJ-02");
  QJsonArray features = root["features"].toArray();
  ASSERT_EQ(features.size(), 2);

  QJsonObject first = features[0].toObject();
  EXPECT_EQ(first["geometry"].toObject()["type"].toString(), "Point");
  EXPECT_EQ(first["geometry"].toObject()["coordinates"].toArray(), QJsonArray({116.5, 39.5}));
  QJsonObject properties = first["properties"].toObject();
  EXPECT_EQ(properties.keys(), QStringList({"field_4", "名称"})) << "the point's own cells are its geometry";
  EXPECT_EQ(properties["名称"].toString(), "A \"quoted\", <b>&</b>");
  EXPECT_EQ(properties["field_4"].toString(), "x\x01y");

  QJsonObject second = features[1].toObject();
  EXPECT_TRUE(second["geometry"].isNull());
  EXPECT_EQ(second["properties"].toObject()["lng"].toString(), "bad") << "a row without a point keeps every cell";
  EXPECT_EQ(second["properties"].toObject()["error"].toString(), "不是坐标");
}

TEST(PointWriterTest, KmlReadsBack) {
  QXmlStreamReader xml(QByteArray::fromStdString(written(PointFormat::Kml)));
  QStringList coordinates, names, values;
  int placemarks = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"Placemark") ++placemarks;
    if (xml.name() == u"coordinates") coordinates << xml.readElementText();
    if (xml.name() == u"Data") names << xml.attributes().value("name").toString();
    if (xml.name() == u"value") values << xml.readElementText();
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(placemarks, 2);
  EXPECT_EQ(coordinates, QStringList({"116.5,39.5"}));
  EXPECT_EQ(names, QStringList({"名称", "field_4", "lng", "lat", "名称", "error"}));
  EXPECT_EQ(values[0], "A \"quoted\", <b>&</b>");
  EXPECT_EQ(values[1], "x\uFFFDy") << "XML cannot carry the control character";
  EXPECT_EQ(values.last(), "不是坐标");
}

TEST(PointWriterTest, CsvQuotesWhatNeedsIt) {
  EXPECT_EQ(written(PointFormat::Csv),
            "\xEF\xBB\xBFlng,lat,名称,\r\n"
            "116.5,39.5,\"A \"\"quoted\"\", <b>&</b>\",x\x01y\r\n"
            "bad,line,天安门,不是坐标\r\n");
}

TEST(PointWriterTest, CsvFormulaGuardKeepsCellsText) {
  std::FILE* out = std::tmpfile();
  PointColumns columns;
  columns.titles = {"a"};
  columns.csvByteOrderMark = false;
  columns.csvFormulaGuard = true;
  auto writer = makePointWriter(PointFormat::Csv, out, columns);
  for (std::string_view cell : {"=HYPERLINK(\"http://x\",\"y\")", "-1+2", "+cmd", "@SUM(A1)", "\tx", "\rx", "a=b", "",
                                "天安门", "-2", "+1.5", "-33.86,151.2", "-"})
    writer->row(std::vector<std::string_view>{cell}, std::nullopt);
  ASSERT_TRUE(writer->finish());
  std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  ASSERT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
  EXPECT_EQ(text,
            "a\r\n"
            "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n'-1+2\r\n'+cmd\r\n'@SUM(A1)\r\n'\tx\r\n\"'\rx\"\r\n"
            "a=b\r\n\r\n天安门\r\n"
            // Numbers and coordinates stay numbers: no spreadsheet runs them, every program reads them.
            "-2\r\n+1.5\r\n\"-33.86,151.2\"\r\n'-\r\n");
}

TEST(PointWriterTest, FormatsByName) {
  // Any letter case; any other name is CSV.
  const std::pair<const char*, const char*> cases[] = {
      {"a.GeoJSON", ".geojson"}, {"a.kml", ".kml"},   {"a.csv", ".csv"},   {"a.txt", ".csv"},
      {"a.XLS", ".xls"},         {"a.xlsx", ".xlsx"}, {"地点.SHP", ".shp"}, {"a.gpkg", ".gpkg"},
      {"a.shp.txt", ".csv"},
  };
  for (auto [name, extension] : cases) EXPECT_EQ(outputFormatFor(name).extension, extension) << name;
  EXPECT_FALSE(hasOutputExtension("a.txt"));
  EXPECT_TRUE(hasOutputExtension("a.Gpkg"));
  char buffer[kNumberTextSize];
  EXPECT_EQ(shortestNumberText(0.1 + 0.2, buffer), "0.30000000000000004");
  EXPECT_EQ(shortestNumberText(1e-7, buffer), "0.0000001");
  EXPECT_EQ(shortestNumberText(12958160.97, buffer), "12958160.97");
}

TEST(PointWriterTest, ReplacingFileLeavesTheOldFileUntilCommitted) {
  auto dir = std::filesystem::temp_directory_path() / ("tessary-replacing-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "out.csv").string();
  std::ofstream(path) << "old";
  {
    std::string error;
    ReplacingFile file(path, error);
    ASSERT_TRUE(file.stream()) << error;
    std::fputs("new", file.stream());
  }  // abandoned: the old file stays and no temporary is left
  auto slurp = [&] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(slurp(), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  {
    std::string error;
    ReplacingFile file(path, error);
    std::fputs("new", file.stream());
    EXPECT_TRUE(file.commit(error)) << error;
  }
  EXPECT_EQ(slurp(), "new");
  std::string error;
  EXPECT_FALSE(ReplacingFile((dir / "missing" / "x.csv").string(), error).stream());
  EXPECT_NE(error.find("missing"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessary
