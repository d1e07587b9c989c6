// The map window of each page: every list's coordinates land where they belong, selection goes
// both ways between list and map, points outside China are counted and listed, and the map
// follows a run against the simulator.

#include <QItemSelectionModel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>

#include "widgets/ResultModel.h"
#include "app/map/MapPoints.h"
#include "app/map/MapView.h"
#include "app/map/MapWindow.h"
#include "widgets/PageFiles.h"
#include "collect/PlaceRecord.h"
#include "tests/app/AppTestSupport.h"
#include "tests/collect/PlaceSim.h"

namespace tessary::app::testing {
namespace {

// Tiananmen: WGS-84, GCJ-02 (published), and Baidu's map x,y of its BD-09 point.
constexpr LngLat kTiananmenWgs{116.404, 39.915};
constexpr const char* kTiananmenGcj = "116.41024449916938,39.91640428150164";
constexpr const char* kTiananmenGcjLatFirst = "39.91640428150164,116.41024449916938";

Row place(const std::string& serial, const std::string& title, const std::string& coordinate,
          const std::string& service, const std::string& keyword = "咖啡") {
  PlaceRecord r;
  r.serial = serial;
  r.title = title;
  r.coordinate = coordinate;
  r.service = service;
  r.keyword = keyword;
  return r.fields();
}

class MapWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    window = std::make_unique<MainWindow>(quietOptions(dir));
    window->show();
  }
  void TearDown() override {
    if (window) closeOtherWindows(window.get());
    window.reset();
  }

  void post(Page page, std::vector<Row> rows) {
    window->list(page)->postRows(std::move(rows));
    window->list(page)->flushPosted();
  }
  // Opens the page's map as its button does, with every row read.
  MapWindow& open(Page page, const char* button) {
    QTest::mouseClick(control<QPushButton>(window.get(), button), Qt::LeftButton);
    MapWindow* map = window->mapWindow(page);
    EXPECT_NE(map, nullptr);
    map->points()->readAll();
    QApplication::processEvents();
    return *map;
  }
  // Where row's point (slot: a conversion page's input 0, converted 1) shows.
  static QPoint pixelOf(MapWindow& map, int row, int slot = 0) {
    const std::size_t point = static_cast<std::size_t>(row * map.points()->perRow() + slot);
    EXPECT_TRUE(map.points()->placed(point)) << "row " << row;
    return map.view()->toScreen(QPointF(map.points()->x(point), map.points()->y(point))).toPoint();
  }

  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MapWindowTest, EveryListsCoordinatesLandOnTheSamePixel) {
  // Web Mercator's fixed points, in world units.
  EXPECT_EQ(mercator({0, 0}), QPointF(0.5, 0.5));
  EXPECT_NEAR(mercator({-180, 85.0511287798}).y(), 0, 1e-9);
  EXPECT_NEAR(mercator({90, -85.0511287798}).x(), 0.75, 1e-12);
  EXPECT_NEAR(mercator({90, -85.0511287798}).y(), 1, 1e-9);
  EXPECT_NEAR(fromMercator(mercator(kTiananmenWgs)).lat, kTiananmenWgs.lat, 1e-12);

  // Tiananmen as each service and page writes it.
  const LngLat bd09mc = transform(kTiananmenWgs, CoordSystem::Wgs84, CoordSystem::Bd09Mc);
  post(Page::CollectPlaces, {place("1", "百度", std::to_string(bd09mc.lng) + "," + std::to_string(bd09mc.lat), "baidu"),
                             place("2", "高德", kTiananmenGcj, "amap"), place("3", "腾讯", kTiananmenGcj, "tencent")});
  post(Page::TencentConvert, {{"1", kTiananmenGcjLatFirst, kTiananmenGcjLatFirst, "ok"}});
  post(Page::BaiduConvert, {{"1", kTiananmenGcj, "116.41036949371029,39.92133699351022", "完成"}});
  post(Page::ResolveAddresses, {{"1", kTiananmenGcjLatFirst, "北京市东城区", "ok"}});

  struct Case {
    Page page;
    const char* button;
    int points;
  } cases[] = {{Page::CollectPlaces, "按钮_地图预览", 3},
               {Page::TencentConvert, "按钮_地图预览_腾讯坐标", 2},
               {Page::BaiduConvert, "按钮_地图预览_百度坐标", 2},
               {Page::ResolveAddresses, "按钮_地图预览_坐标解析", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(tabIndex(c.page));
    MapWindow& map = open(c.page, c.button);
    MapView& view = *map.view();
    // 2^20 pixels a world unit: about 38 m a pixel, so a point in the wrong system or order
    // lands hundreds of pixels off.
    view.setView(mercator(kTiananmenWgs), 1 << 20);
    const QPoint middle(view.width() / 2, view.height() / 2);
    const int rows = c.page == Page::CollectPlaces ? 3 : 1;
    int placed = 0;
    for (int row = 0; row < rows; ++row)
      for (int slot = 0; slot < map.points()->perRow(); ++slot) {
        if (c.page == Page::BaiduConvert && slot == 1) {
          // Baidu's converted point is the GCJ-02 input (116.404, 39.915) in BD-09, not Tiananmen.
          const LngLat wgs = transform({116.404, 39.915}, CoordSystem::Gcj02, CoordSystem::Wgs84);
          EXPECT_LE((pixelOf(map, row, slot) - view.toScreen(mercator(wgs)).toPoint()).manhattanLength(), 1);
        } else {
          EXPECT_LE((pixelOf(map, row, slot) - middle).manhattanLength(), 1) << "row " << row << " slot " << slot;
        }
        ++placed;
      }
    EXPECT_EQ(placed, c.points);
    EXPECT_EQ(map.points()->outsideCount(), 0u);
    ASSERT_TRUE(view.pointAt(middle + QPoint(2, 1)));
    map.close();
  }
}

TEST_F(MapWindowTest, SelectingARowHighlightsItsPointAndClickingAPointSelectsItsRow) {
  post(Page::CollectPlaces, {place("1", "北京", kTiananmenGcj, "amap"),
                             place("2", "上海", "121.47822305927693,31.22845773757727", "amap", "酒店"),
                             place("3", "乌鲁木齐", "87.61964994946926,43.82680539311119", "tencent")});
  MapWindow& map = open(Page::CollectPlaces, "按钮_地图预览");
  QTableView* list = window->listView(Page::CollectPlaces);

  list->selectRow(1);
  EXPECT_EQ(map.view()->highlightedRows(), std::vector<int>{1});

  QTest::mouseClick(map.view(), Qt::LeftButton, {}, pixelOf(map, 2) + QPoint(1, -2));
  ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 2);
  EXPECT_EQ(map.view()->highlightedRows(), std::vector<int>{2});

  // A drag moves the map and selects nothing; a click on empty land selects nothing either.
  const QPointF before = map.view()->centre();
  const QPoint from = pixelOf(map, 0);
  QTest::mousePress(map.view(), Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, from + QPoint(60, 40), map.view()->mapToGlobal(from + QPoint(60, 40)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(map.view(), &move);
  QTest::mouseRelease(map.view(), Qt::LeftButton, {}, from + QPoint(60, 40));
  EXPECT_NE(map.view()->centre(), before);
  EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 2);
}

TEST_F(MapWindowTest, PointsOutsideChinaAreCountedAndListed) {
  post(Page::CollectPlaces, {place("1", "北京", kTiananmenGcj, "amap"), place("2", "首尔", "126.978,37.566", "amap"),
                             place("3", "颠倒", "39.91640428150164,116.41024449916938", "tencent"),
                             place("4", "台北", "121.565,25.033", "tencent"), place("5", "无坐标", "", "tencent")});
  post(Page::TencentConvert, {{"1", "39.915,116.404", kTiananmenGcjLatFirst, "ok"},
                              {"2", "116.404,39.915", "", "坐标错误"},
                              {"3", "39.916,116.405", "", "等待转换"}});

  MapWindow& places = open(Page::CollectPlaces, "按钮_地图预览");
  auto* count = control<QPushButton>(&places, "按钮_境外点");
  EXPECT_TRUE(count->isVisibleTo(&places));
  EXPECT_EQ(count->text(), QStringLiteral("2个点不在中国境内"));
  auto* listed = control<QListWidget>(&places, "列表_境外点");
  ASSERT_EQ(listed->count(), 2);
  EXPECT_TRUE(listed->item(0)->text().startsWith(QStringLiteral("2 ")));
  EXPECT_TRUE(listed->item(1)->text().startsWith(QStringLiteral("3 ")));
  EXPECT_EQ(places.points()->placedCount(), 3u) << "the swapped numbers are no point on the map";

  // Choosing the swapped place in the list selects its row.
  emit listed->itemClicked(listed->item(1));
  EXPECT_EQ(window->listView(Page::CollectPlaces)->selectionModel()->selectedRows().front().row(), 2);

  // On a conversion page the swapped input is counted; rows are coloured by their state.
  MapWindow& converted = open(Page::TencentConvert, "按钮_地图预览_腾讯坐标");
  EXPECT_EQ(control<QPushButton>(&converted, "按钮_境外点")->text(), QStringLiteral("1个点不在中国境内"));
  const MapPoints& points = *converted.points();
  EXPECT_EQ(points.colour(2), QColor(255, 0, 0)) << "failed rows are red";
  const std::set<QRgb> colours{points.colour(0).rgb(), points.colour(2).rgb(), points.colour(4).rgb()};
  EXPECT_EQ(colours.size(), 3u) << "done, failed and waiting apart";
}

// The whole of China shows the South China Sea islands in an inset in the lower right corner:
// Hainan, the islands down to Zengmu Ansha and the ten-dash line. Zoomed in, no inset.
TEST_F(MapWindowTest, TheWholeOfChinaHasTheSouthChinaSeaInset) {
  MapWindow& map = open(Page::CollectPlaces, "按钮_地图预览");
  MapView& view = *map.view();
  view.showChina();
  const QRect box = view.insetBox().toAlignedRect();
  ASSERT_FALSE(box.isEmpty());
  EXPECT_TRUE(view.rect().contains(box));
  EXPECT_GT(box.left(), view.width() / 2);
  EXPECT_GT(box.top(), view.height() / 2);
  const QImage image = view.image();
  int land = 0, sea = 0;
  for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
    for (int x = box.left() + 2; x < box.right() - 1; ++x) {
      const QRgb pixel = image.pixel(x, y);
      land += pixel == qRgb(0xfb, 0xfa, 0xf4);
      sea += qBlue(pixel) > qRed(pixel) + 40;  // the dashed line's blue
    }
  EXPECT_GT(land, 20) << "Hainan";
  EXPECT_GT(sea, 20) << "the ten-dash line";
  // South of about 17N (the lower 60% of the box, above its caption) only the islands and their
  // marks are grey.
  int islands = 0;
  for (int y = box.top() + box.height() * 2 / 5; y < box.bottom() - 16; ++y)
    for (int x = box.left() + 2; x < box.right() - 1; ++x) {
      const QRgb pixel = image.pixel(x, y);
      islands += qGray(pixel) < 215 && qBlue(pixel) < qRed(pixel) + 40;
    }
  EXPECT_GT(islands, 30) << "Xisha, Zhongsha and Nansha";

  view.zoomAt(view.rect().center(), 8);
  EXPECT_TRUE(view.insetBox().isEmpty());
}

TEST_F(MapWindowTest, OpensWithinTheScreenItIsOn) {
  // A 1366x768 screen at 125% and 150% leaves 1093x582 and 911x485 to the windows; a large one
  // leaves the map its own size.
  struct Case {
    QSize screen, expected;
  } cases[] = {{{1093, 582}, {960, 542}}, {{911, 485}, {895, 445}}, {{1920, 1040}, {960, 680}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.width());
    closeOtherWindows(window.get());
    window.reset();
    auto options = quietOptions(dir);
    options.screenArea = c.screen;
    window = std::make_unique<MainWindow>(options);
    window->show();
    MapWindow& map = open(Page::CollectPlaces, "按钮_地图预览");
    EXPECT_EQ(map.size(), c.expected);
    EXPECT_GE(map.x(), 0);
    EXPECT_GE(map.y(), 0);
    EXPECT_LE(map.x() + map.width() + 16, c.screen.width());
    EXPECT_LE(map.y() + map.height() + 40, c.screen.height());
  }
}

TEST_F(MapWindowTest, SavesThePictureAsPng) {
  post(Page::ResolveAddresses, {{"1", kTiananmenGcjLatFirst, "北京市东城区", "ok"}});
  MapWindow& map = open(Page::ResolveAddresses, "按钮_地图预览_坐标解析");
  const QString path = dir.filePath(QStringLiteral("地图"));
  setFileChooser([&](FileQuestion q) { return q == FileQuestion::SaveMapImage ? path.toStdString() : std::string(); });
  QTest::mouseClick(control<QPushButton>(&map, "按钮_保存图片"), Qt::LeftButton);
  setFileChooser({});
  QImage saved(path + QStringLiteral(".png"));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), map.view()->size());

  QString error;
  EXPECT_FALSE(map.saveImage(dir.filePath(QStringLiteral("没有的文件夹/地图.png")), error));
  EXPECT_TRUE(error.contains(QStringLiteral("没有的文件夹")));
}

// The map open while a collection run adds places: it shows them as they come.
TEST_F(MapWindowTest, FollowsTheListWhileARunAddsPlaces) {
  tessary::testing::MapSim sim;
  sim.becomeServiceBase();
  const std::string keyword = tessary::testing::freshWord("咖啡", 60);
  tessary::testing::configureTag(sim, keyword, "latency=40");

  MapWindow& map = open(Page::CollectPlaces, "按钮_地图预览");
  std::set<std::size_t> seen;
  QObject::connect(map.points(), &MapPoints::changed, [&] { seen.insert(map.points()->placedCount()); });

  control<QRadioButton>(window.get(), "单选框_高德地图")->setChecked(true);
  control<QPlainTextEdit>(window.get(), "编辑框_城市名")->setPlainText(QStringLiteral("合肥|340100\n上海|310000"));
  control<QPlainTextEdit>(window.get(), "编辑框_关键词")->setPlainText(QString::fromStdString(keyword));
  QTest::mouseClick(control<QPushButton>(window.get(), "按钮_开始采集"), Qt::LeftButton);
  ResultModel& list = *window->list(Page::CollectPlaces);
  ASSERT_TRUE(
      waitUntil([&] { return !window->page(Page::CollectPlaces)->running() && list.rowCount() == 120; }, 60000));
  ASSERT_TRUE(waitUntil([&] { return !map.points()->reading(); }));

  EXPECT_EQ(map.points()->placedCount(), 120u);
  seen.erase(0);
  EXPECT_GE(seen.size(), 3u) << "the points arrived in steps, not all at the end";
}

}  // namespace
}  // namespace tessary::app::testing
