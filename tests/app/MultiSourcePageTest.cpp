// The collection page with 多源合并 against the simulator: three services collected into one
// merged list with 来源, each service's id and the counts; the system beside the export; the
// export and the map of the merged list; a missing key refused before any request; one ticked
// service collecting as before; the choice kept across a restart.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <memory>

#include "widgets/ResultModel.h"
#include "app/map/MapPoints.h"
#include "app/map/MapWindow.h"
#include "app/pages/CollectPage.h"
#include "widgets/PageFiles.h"
#include "collect/PlaceMerge.h"
#include "collect/PlaceRecord.h"
#include "net/Exchange.h"
#include "net/Pacer.h"
#include "support/SharedPlaceLists.h"
#include "support/SimulatorTest.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/PlaceSimSuite.h"
#include "tests/collect/PlaceSim.h"

namespace tessary::app::testing {
namespace {

using tessary::testing::configurePlaceKey;
using tessary::testing::freshWord;
using tessary::testing::MapSim;

constexpr const char* kKey = "multi-page-key";

QMessageBox* boxSaying(const QString& text) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text) return box;
  return nullptr;
}

// A merged row without 区域 and 行业, which the simulator's place lists fetched for comparison do
// not read.
Row traced(Row row) {
  row.erase(row.begin() + 4, row.begin() + 6);
  return row;
}

class MultiSourcePageTest : public PlaceSimSuite {
 protected:
  static void SetUpTestSuite() { startSimulator(kKey); }
  static void TearDownTestSuite() { stopSimulator(); }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    open();
  }
  void TearDown() override {
    setFileChooser({});
    if (window) closeOtherWindows(window.get());
    window.reset();
  }
  void open() {
    window = std::make_unique<MainWindow>(quietOptions(dir));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  MainWindow& w() { return *window; }
  CollectPage& page() { return *static_cast<CollectPage*>(w().page(Page::CollectPlaces)); }
  ResultModel& list() { return *w().list(Page::CollectPlaces); }
  QCheckBox* merge() { return control<QCheckBox>(&w(), "选择框_多源合并"); }
  QComboBox* system() { return control<QComboBox>(&w(), "组合框_坐标系"); }
  QRadioButton* button(MapSource source) {
    return control<QRadioButton>(&w(), source == MapSource::Amap      ? "单选框_高德地图"
                                       : source == MapSource::Tencent ? "单选框_腾讯地图"
                                                                      : "单选框_百度地图");
  }
  void click(const char* name) { QTest::mouseClick(control(&w(), name), Qt::LeftButton); }

  // 多源合并 with `sources` ticked, the place APIs, every key box filled but `without`'s.
  void choose(const std::vector<MapSource>& sources, const std::string& keyword,
              std::optional<MapSource> without = std::nullopt, const char* city = "合肥") {
    merge()->setChecked(true);
    for (MapSource source : {MapSource::Amap, MapSource::Baidu, MapSource::Tencent})
      button(source)->setChecked(std::find(sources.begin(), sources.end(), source) != sources.end());
    control<QCheckBox>(&w(), "选择框_API")->setChecked(true);
    control<QPlainTextEdit>(&w(), "编辑框_城市名")->setPlainText(QString::fromUtf8(city));
    control<QPlainTextEdit>(&w(), "编辑框_关键词")->setPlainText(QString::fromStdString(keyword));
    const std::pair<MapSource, const char*> boxes[] = {
        {MapSource::Baidu, "编辑框_百度密钥"}, {MapSource::Tencent, "编辑框_腾讯密钥"}, {MapSource::Amap, "编辑框_高德密钥"}};
    for (const auto& [source, name] : boxes)
      control<QLineEdit>(&w(), name)->setText(source == without ? QString() : QString::fromUtf8(kKey));
  }

  std::vector<Row> rows() {
    list().flushPosted();
    std::vector<Row> out;
    for (int r = 0; r < list().rowCount(); ++r) {
      Row row;
      for (int c = 0; c < list().columnCount(); ++c) row.push_back(list().cell(r, c).toStdString());
      out.push_back(row);
    }
    return out;
  }

  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MultiSourcePageTest, ThreeServicesGiveOneMergedListWithSourcesIdsAndCounts) {
  const tessary::testing::SharedPlaceLists lists = tessary::testing::fetchSharedPlaces(*sim_, "合肥", "共有咖啡");
  MergeOptions options;
  options.order = {MapSource::Amap, MapSource::Baidu, MapSource::Tencent};
  const MergedPlaces merged = mergePlaces(lists.rows, options);

  // Ticked in another order than the fixed one the merge takes.
  choose({MapSource::Tencent, MapSource::Baidu, MapSource::Amap}, "共有咖啡");
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] {
    return !page().running() && boxSaying(QStringLiteral("采集完成！")) && list().columnCount() == 11;
  }));

  auto got = rows();
  ASSERT_EQ(got.size(), lists.truth.size()) << "every true place one row";
  EXPECT_EQ(list().titles(), mergedColumns(merged));
  for (std::size_t i : {std::size_t{0}, got.size() / 2, got.size() - 1})
    EXPECT_EQ(traced(got[i]), traced(mergedRow(merged, i, lists.rows))) << "row " << i;
  const auto all = std::find_if(got.begin(), got.end(), [](const Row& row) { return row[7] == "高德,百度,腾讯"; });
  ASSERT_NE(all, got.end()) << "a place every service lists";
  const std::size_t common = static_cast<std::size_t>(all - got.begin());
  const auto one = std::find_if(got.begin(), got.end(), [](const Row& row) { return row[7] == "百度"; });
  ASSERT_NE(one, got.end()) << "a place Baidu alone lists";
  const std::size_t baiduAlone = static_cast<std::size_t>(one - got.begin());

  // The counts as the command line says them, in the status box and the run log.
  const std::string counts = mergeSummary(merged);
  QLineEdit* status = control<QLineEdit>(&w(), "编辑框_状态");
  EXPECT_TRUE(waitUntil([&] { return status->text().toStdString().find(counts) != std::string::npos; }))
      << status->text().toStdString() << " without " << counts;
  ResultModel& log = *w().runLog(Page::CollectPlaces);
  log.flushPosted();
  bool logged = false;
  for (int r = 0; r < log.rowCount(); ++r)
    for (int c = 0; c < log.columnCount(); ++c) logged = logged || log.cell(r, c).toStdString() == counts;
  EXPECT_TRUE(logged) << counts;
  // The status bar holds the counts in full, which the narrow 状态 box cuts.
  EXPECT_TRUE(waitUntil([&] { return control<QLabel>(&w(), "状态条1_1")->text() == QString::fromStdString(counts); }))
      << control<QLabel>(&w(), "状态条1_1")->text().toStdString();
  // 成功采集 counts the places listed, not the services' rows behind them.
  EXPECT_EQ(control<QLineEdit>(&w(), "编辑框_成功采集")->text().toStdString(), std::to_string(got.size()));
  EXPECT_LT(got.size(), lists.rows.size());

  // The system beside the export lists the coordinates anew.
  system()->setCurrentText(QStringLiteral("wgs84"));
  options.system = CoordSystem::Wgs84;
  const MergedPlaces inWgs84 = mergePlaces(lists.rows, options);
  got = rows();
  ASSERT_EQ(got.size(), lists.truth.size());
  EXPECT_EQ(got[0][2], mergedRow(inWgs84, 0, lists.rows)[2]);
  EXPECT_NE(got[0][2], mergedRow(merged, 0, lists.rows)[2]);

  // The export carries 来源 and the ids; GeoJSON its WGS-84 point.
  const std::string csv = dir.filePath(QStringLiteral("合并.csv")).toStdString();
  setFileChooser([&](FileQuestion) { return csv; });
  click("按钮_导出Excel");
  ASSERT_TRUE(waitUntil([&] { return boxSaying(QStringLiteral("导出成功!")) != nullptr; }));
  QFile file(QString::fromStdString(csv));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::string text = file.readAll().toStdString();
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  auto sheet = tessary::testing::parseCsv(text);
  ASSERT_EQ(sheet.size(), got.size() + 1);
  EXPECT_EQ(sheet[0], mergedColumns(merged));
  EXPECT_EQ(sheet[1], got[0]);
  closeOtherWindows(&w());

  const std::string geojson = dir.filePath(QStringLiteral("合并.geojson")).toStdString();
  setFileChooser([&](FileQuestion) { return geojson; });
  click("按钮_导出Excel");
  ASSERT_TRUE(waitUntil([&] { return boxSaying(QStringLiteral("导出成功!")) != nullptr; }));
  QFile gis(QString::fromStdString(geojson));
  ASSERT_TRUE(gis.open(QIODevice::ReadOnly));
  const QJsonArray features = QJsonDocument::fromJson(gis.readAll()).object()["features"].toArray();
  ASSERT_EQ(features.size(), static_cast<int>(got.size()));
  const QJsonObject feature = features[static_cast<int>(common)].toObject();
  EXPECT_EQ(feature["properties"].toObject()["来源"].toString(), QStringLiteral("高德,百度,腾讯"));
  const QJsonArray point = feature["geometry"].toObject()["coordinates"].toArray();
  const QStringList shown = QString::fromStdString(got[common][2]).split(QLatin1Char(','));
  ASSERT_EQ(shown.size(), 2);
  EXPECT_NEAR(point[0].toDouble(), shown[0].toDouble(), 1e-6) << "the list's WGS-84 coordinate as it is";
  EXPECT_NEAR(point[1].toDouble(), shown[1].toDouble(), 1e-6);
  closeOtherWindows(&w());

  // The map colours the places by their services, one colour for those of several.
  w().openMap(Page::CollectPlaces);
  auto* map = w().findChild<MapWindow*>();
  ASSERT_NE(map, nullptr);
  map->points()->readAll();
  ASSERT_EQ(map->points()->placedCount(), got.size());
  const auto legend = map->points()->legend();
  ASSERT_EQ(legend.size(), 5u);  // the four services and the places several list
  EXPECT_EQ(legend[1].text, QStringLiteral("百度"));
  EXPECT_EQ(legend[3].text, QStringLiteral("天地图"));
  EXPECT_EQ(legend[4].text, QStringLiteral("多家共有"));
  EXPECT_EQ(map->points()->colour(common), legend[4].colour);
  EXPECT_EQ(map->points()->colour(baiduAlone), legend[1].colour);

  // The window reopens on the merged list.
  closeOtherWindows(&w());
  window.reset();
  open();
  ASSERT_TRUE(waitUntil([&] { return list().columnCount() == 11 && list().rowCount() == static_cast<int>(got.size()); }));
  EXPECT_EQ(rows(), got);

  // The list is the choice's: unticked, the one service's own list (none yet); ticked again, the
  // merged list and its services come back.
  merge()->setChecked(false);
  EXPECT_EQ(list().columnCount(), 6);
  EXPECT_EQ(list().rowCount(), 0);
  merge()->setChecked(true);
  for (MapSource source : {MapSource::Amap, MapSource::Baidu, MapSource::Tencent}) EXPECT_TRUE(button(source)->isChecked());
  ASSERT_TRUE(waitUntil([&] { return list().columnCount() == 11 && list().rowCount() == static_cast<int>(got.size()); }));
  EXPECT_EQ(rows(), got);
}

TEST_F(MultiSourcePageTest, AMissingKeyIsRefusedBeforeAnyRequest) {
  const std::string word = freshWord("茶", 5);
  choose({MapSource::Amap, MapSource::Tencent}, word, MapSource::Tencent);
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return boxSaying(QStringLiteral("腾讯地图：请先输入城市名/关键词/密钥")) != nullptr; }));
  EXPECT_FALSE(page().running());
  EXPECT_TRUE(tessary::testing::placeLog(*sim_, word).empty());
}

TEST_F(MultiSourcePageTest, AnUnfinishedRunGoesOnWithOnlyTheServicesThatDidNotFinish) {
  const std::string word = freshWord("书店", 30);
  choose({MapSource::Amap, MapSource::Baidu}, word, std::nullopt, "合肥|340100");
  control<QLineEdit>(&w(), "编辑框_高德密钥")->setText(QStringLiteral("bad-amap"));
  const int mergedColumns = 8 + 2;  // the place's columns and 来源, then 高德ID and 百度ID
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return !page().running() && list().columnCount() == mergedColumns; }));
  ASSERT_EQ(rows().size(), 30u) << "Baidu's places, merged without Amap's";
  closeOtherWindows(&w());
  const std::size_t asked = tessary::testing::placeLog(*sim_, word).size();

  control<QLineEdit>(&w(), "编辑框_高德密钥")->setText(QString::fromUtf8(kKey));
  questions().reset();
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return !page().running() && list().columnCount() == mergedColumns; }));
  ASSERT_EQ(questions().asked.size(), 1u);
  EXPECT_EQ(questions().asked[0], QString::fromUtf8(CollectPage::kContinueQuestion));
  EXPECT_EQ(tessary::testing::placeLog(*sim_, word).size() - asked, 2u) << "only Amap's two pages";
  bool amap = false;
  for (const Row& row : rows()) amap = amap || row[7].find("高德") != std::string::npos;
  EXPECT_TRUE(amap) << "Amap's places in the merged list";

  // 清空 empties the services' lists as well: the window reopens without them.
  closeOtherWindows(&w());
  click("按钮_清空");
  EXPECT_EQ(list().rowCount(), 0);
  window.reset();
  open();
  QApplication::processEvents();
  EXPECT_EQ(rows().size(), 0u);
}

TEST_F(MultiSourcePageTest, OneTickedServiceCollectsAsWithoutMerging) {
  const std::string word = freshWord("书店", 12);
  choose({MapSource::Tencent}, word);
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return !page().running() && boxSaying(QStringLiteral("采集完成！")); }));
  auto got = rows();
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(list().titles(), (std::vector<std::string>{kPlaceColumns.begin(), kPlaceColumns.end()}));
  EXPECT_EQ(list().cell(0, static_cast<int>(kPlaceServiceField)), QStringLiteral("tencent"));
}

TEST_F(MultiSourcePageTest, TheChoiceComesBackAfterARestartAndOneButtonStaysWithoutIt) {
  merge()->setChecked(true);
  button(MapSource::Tencent)->setChecked(true);
  button(MapSource::Amap)->setChecked(true);
  button(MapSource::Baidu)->setChecked(false);
  system()->setCurrentText(QStringLiteral("bd09"));
  EXPECT_EQ(page().chosenSources(), (std::vector<MapSource>{MapSource::Amap, MapSource::Tencent}));

  window.reset();
  open();
  EXPECT_TRUE(merge()->isChecked());
  EXPECT_EQ(page().chosenSources(), (std::vector<MapSource>{MapSource::Amap, MapSource::Tencent}));
  EXPECT_FALSE(button(MapSource::Baidu)->isChecked());
  EXPECT_EQ(system()->currentText(), QStringLiteral("bd09"));

  // Without 多源合并 the first of them stays and the buttons choose one again.
  merge()->setChecked(false);
  EXPECT_TRUE(button(MapSource::Amap)->isChecked());
  EXPECT_FALSE(button(MapSource::Tencent)->isChecked());
  button(MapSource::Baidu)->setChecked(true);
  EXPECT_FALSE(button(MapSource::Amap)->isChecked());
  EXPECT_EQ(page().chosenSources(), (std::vector<MapSource>{MapSource::Baidu}));

  window.reset();
  open();
  EXPECT_FALSE(merge()->isChecked());
  EXPECT_EQ(page().chosenSources(), (std::vector<MapSource>{MapSource::Baidu}));
}

}  // namespace
}  // namespace tessary::app::testing
