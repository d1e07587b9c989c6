// The collection page in the window against the simulator: the checks before a run, a whole
// run per service with its progress boxes and completion texts, stop, clear, the Amap hint and
// the export of the list.

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <set>

#include "widgets/PageFeed.h"
#include "app/Pickers.h"
#include "widgets/ResultModel.h"
#include "app/RunLog.h"
#include "app/pages/CollectPage.h"
#include "widgets/PageFiles.h"
#include "collect/CollectionJob.h"
#include "net/Exchange.h"
#include "net/Pacer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/PlaceSimSuite.h"
#include "tests/collect/PlaceSim.h"
#include "support/SimulatorTest.h"
#include "tests/io/GisReader.h"
#include "tests/io/WorkbookReader.h"

namespace tessary::app::testing {
namespace {

using tessary::testing::configurePlaceKey;
using tessary::testing::configureTag;
using tessary::testing::freshWord;
using tessary::testing::MapSim;

constexpr const char* kKey = "collect-page-key";
const char* const kProgressBoxes[] = {"编辑框_成功采集", "编辑框_状态", "编辑框_当前城市", "编辑框_当前关键词",
                                      "编辑框_页码"};

std::string stemOf(const std::string& word) {
  return word.substr(0, word.find_first_of("#~"));
}

// Shown "提示" boxes, newest last.
QList<QMessageBox*> shownBoxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
  return boxes;
}

QMessageBox* boxSaying(const QString& text) {
  for (QMessageBox* box : shownBoxes())
    if (box->text() == text) return box;
  return nullptr;
}

class CollectPageTest : public PlaceSimSuite {
 protected:
  static void SetUpTestSuite() { startSimulator(kKey); }
  static void TearDownTestSuite() { stopSimulator(); }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    window = std::make_unique<MainWindow>(quietOptions(dir));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    setFileChooser({});
    if (window) closeOtherWindows(window.get());
    window.reset();
  }

  MainWindow& w() { return *window; }
  CollectPage& page() { return *static_cast<CollectPage*>(w().page(Page::CollectPlaces)); }
  ResultModel& list() { return *w().list(Page::CollectPlaces); }
  QString box(const char* name) { return control<QLineEdit>(&w(), name)->text(); }
  void click(const char* name) { QTest::mouseClick(control(&w(), name), Qt::LeftButton); }

  void fill(MapSource source, const std::string& cities, const std::string& keywords, const std::string& key) {
    w().sourceButton(placeSource(source))->setChecked(true);
    control<QPlainTextEdit>(&w(), "编辑框_城市名")->setPlainText(QString::fromStdString(cities));
    control<QPlainTextEdit>(&w(), "编辑框_关键词")->setPlainText(QString::fromStdString(keywords));
    control<QLineEdit>(&w(), "编辑框_腾讯密钥")->setText(QString::fromStdString(key));
  }

  // Clicks 开始拾取 and waits for the run's end and its completion box.
  void runToEnd(int limitMs = 60000) {
    click("按钮_开始采集");  // a short run may be over before the click returns
    ASSERT_TRUE(waitUntil([&] { return !page().running() && boxSaying("采集完成！"); }, limitMs));
    list().flushPosted();
  }

  std::vector<std::vector<std::string>> rows() {
    list().flushPosted();
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < list().rowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < list().columnCount(); ++c) row.push_back(list().cell(r, c).toStdString());
      out.push_back(row);
    }
    return out;
  }

  static std::string cityLines(MapSource source) {
    return source == MapSource::Amap ? "合肥|340100\n上海|310000" : "合肥\n上海";
  }

  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window;
};

TEST_F(CollectPageTest, EmptyInputsShowTheServicesMessageAndChangeNothing) {
  EXPECT_TRUE(control<QRadioButton>(&w(), "单选框_百度地图")->isChecked());
  for (const char* name : kProgressBoxes) EXPECT_EQ(box(name), QStringLiteral("0")) << name;

  list().appendRow({"1", "已有的店", "1,2", "某路", "上海", "咖啡"});
  QStringList before;
  for (const char* name : kProgressBoxes) before << box(name);
  struct Case {
    MapSource source;
    const char* cities;
    const char* keywords;
    const char* key;
    const char* message;
  } cases[] = {
      {MapSource::Baidu, "上海", "", kKey, "请先输入城市名与关键词"},
      {MapSource::Baidu, " \n", "咖啡", "", "请先输入城市名与关键词"},
      {MapSource::Amap, "", "咖啡", kKey, "请先选择城市输入关键词"},
      {MapSource::Amap, "合肥|340100", "\n\n", "", "请先选择城市输入关键词"},
      {MapSource::Tencent, "上海", "咖啡", "", "请先输入城市名/关键词/密钥"},
      {MapSource::Tencent, "", "咖啡", kKey, "请先输入城市名/关键词/密钥"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fill(c.source, c.cities, c.keywords, c.key);
    click("按钮_开始采集");
    QMessageBox* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shown = boxSaying(QString::fromUtf8(c.message))) != nullptr; }));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("提示"));
    EXPECT_FALSE(page().running());
    shown->close();
    QApplication::processEvents();
    EXPECT_EQ(list().rowCount(), 1);
    QStringList after;
    for (const char* name : kProgressBoxes) after << box(name);
    EXPECT_EQ(after, before);
  }
}

// Two keywords that share their first places, over two cities, for every service: each place
// once, numbered in order, and both completion texts.
TEST_F(CollectPageTest, ARunFillsTheListAndTheProgressBoxesOncePerPlace) {
  for (MapSource source : {MapSource::Baidu, MapSource::Amap, MapSource::Tencent}) {
    SCOPED_TRACE(std::string(sourceName(source)));
    click("按钮_清空");
    const std::string wide = freshWord("咖啡", 30);
    const std::string narrow = stemOf(wide) + "~店#20";  // its 20 places are among wide's 30
    fill(source, cityLines(source), wide + "\n" + narrow, kKey);

    runToEnd();

    auto got = rows();
    ASSERT_EQ(got.size(), 60u) << "2 cities x 30 places, the overlap not added again";
    std::set<std::string> titles;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i][0], std::to_string(i + 1));
      EXPECT_NE(got[i][1].find(stemOf(wide)), std::string::npos) << got[i][1];
      EXPECT_NE(got[i][2].find(','), std::string::npos) << "coordinate " << got[i][2];
      titles.insert(got[i][1]);
    }
    EXPECT_EQ(titles.size(), got.size());
    EXPECT_NE(got.front()[1].find("合肥"), std::string::npos) << "cities in the order of their lines";
    EXPECT_NE(got.back()[1].find("上海"), std::string::npos);

    EXPECT_EQ(box("编辑框_成功采集"), QStringLiteral("60"));
    EXPECT_EQ(box("编辑框_状态"), QStringLiteral("----采集完成----"));
    EXPECT_EQ(box("编辑框_当前城市"), QStringLiteral("上海"));
    EXPECT_EQ(box("编辑框_当前关键词"), QString::fromStdString(narrow));
    EXPECT_GE(box("编辑框_页码").toInt(), 1);
    // The status bar follows the run's end on the window's thread: wait for it.
    const QRegularExpression ended(QStringLiteral("^进度：(\\d+)/(\\d+)$"));
    QRegularExpressionMatch whole;
    ASSERT_TRUE(waitUntil([&] { return (whole = ended.match(control<QLabel>(&w(), "状态条1_1")->text())).hasMatch(); }))
        << control<QLabel>(&w(), "状态条1_1")->text().toStdString();
    EXPECT_EQ(whole.captured(1), whole.captured(2)) << "every request done";
    QMessageBox* done = boxSaying(QStringLiteral("采集完成！"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->windowTitle(), QStringLiteral("提示"));
    closeOtherWindows(&w());
  }
}

TEST_F(CollectPageTest, CompleteCoverageIsOfferedForEveryServiceAndCollectsTheWholeCity) {
  auto* complete = control<QCheckBox>(&w(), "选择框_全覆盖");
  EXPECT_EQ(complete->text(), QStringLiteral("全覆盖"));
  for (const char* radio : {"单选框_百度地图", "单选框_高德地图", "单选框_腾讯地图"}) {
    click(radio);
    EXPECT_TRUE(complete->isEnabled()) << radio;
  }
  click("选择框_全覆盖");
  EXPECT_TRUE(complete->isChecked());

  fill(MapSource::Tencent, "稠城", "书#1500", kKey);
  runToEnd();
  EXPECT_EQ(rows().size(), 1500u) << "past the 200 one search pages out";
  EXPECT_TRUE(box("编辑框_状态").startsWith(QStringLiteral("----采集完成，已全覆盖（"))) << box("编辑框_状态").toStdString();
  closeOtherWindows(&w());

  // Baidu through its keyed API, with the key kept in the Baidu key box.
  fill(MapSource::Baidu, "稠城", "刊#600", "");
  control<QLineEdit>(&w(), "编辑框_百度密钥")->setText(QString::fromStdString(kKey));
  runToEnd();
  EXPECT_EQ(rows().size(), 1500u + 600u) << "past the 150 one search pages out";
  EXPECT_TRUE(box("编辑框_状态").startsWith(QStringLiteral("----采集完成，已全覆盖（"))) << box("编辑框_状态").toStdString();
}

// An Amap complete collection takes the city's outline from Amap's own district search where the
// key in the Tencent key box is refused, and from Tencent once it is a good one (though Amap's is
// kept by then); the end says which.
TEST_F(CollectPageTest, CompleteAmapCoverageTakesTheOutlineOfTheTencentKeyBox) {
  click("选择框_全覆盖");
  struct Case {
    const char* tencentKey;
    const char* outline;
  } cases[] = {{"bad-page-key", "高德地图"}, {kKey, "腾讯地图"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tencentKey);
    click("按钮_清空");
    closeOtherWindows(&w());
    fill(MapSource::Amap, "稠城|990100", freshWord("刊", 300), c.tencentKey);
    closeOtherWindows(&w());  // the Amap city hint
    control<QLineEdit>(&w(), "编辑框_高德密钥")->setText(kKey);
    runToEnd();
    EXPECT_EQ(rows().size(), 300u);
    EXPECT_TRUE(box("编辑框_状态")
                    .endsWith(QStringLiteral("（城市轮廓：") + QString::fromUtf8(c.outline) + QStringLiteral("）----")))
        << box("编辑框_状态").toStdString();
    closeOtherWindows(&w());
  }
}

// "用API" is offered where a source has a web search and a keyed API; the API takes the key of
// its own box, and without one the page says where a key is kept.
TEST_F(CollectPageTest, ThePlaceApisTakeTheKeyOfTheirBox) {
  auto* api = control<QCheckBox>(&w(), "选择框_API");
  EXPECT_TRUE(api->isEnabled()) << "Baidu is chosen when the window opens";
  click("单选框_腾讯地图");
  EXPECT_FALSE(api->isEnabled());
  // 天地图 sits beside 多源合并, yet its button is one of the four: choosing it leaves it alone
  // chosen, and it has no keyless search to offer the API against.
  click("单选框_天地图");
  EXPECT_FALSE(control<QRadioButton>(&w(), "单选框_腾讯地图")->isChecked());
  EXPECT_FALSE(api->isEnabled());
  click("单选框_高德地图");
  closeOtherWindows(&w());  // the Amap city hint
  EXPECT_FALSE(control<QRadioButton>(&w(), "单选框_天地图")->isChecked());
  ASSERT_TRUE(api->isEnabled());
  api->setChecked(true);

  fill(MapSource::Amap, "合肥|340100", "咖啡", "");
  click("按钮_开始采集");
  const QString missing = QString::fromStdString(CollectionJob::keyMissing(placeSource(MapSource::Amap)));
  ASSERT_TRUE(waitUntil([&] { return boxSaying(missing) != nullptr; })) << missing.toStdString();
  EXPECT_NE(missing.indexOf(QStringLiteral("[amap]")), -1);
  closeOtherWindows(&w());

  struct Case {
    MapSource source;
    const char* keyBox;
    const char* host;
  } cases[] = {{MapSource::Amap, "编辑框_高德密钥", "restapi.amap.com"},
               {MapSource::Baidu, "编辑框_百度密钥", "api.map.baidu.com"},
               {MapSource::Tianditu, "编辑框_天地图密钥", "api.tianditu.gov.cn"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyBox);
    click("按钮_清空");
    const std::string word = freshWord("茶", 30);
    fill(c.source, c.source == MapSource::Baidu ? "合肥" : "合肥|340100", word, "");
    closeOtherWindows(&w());
    control<QLineEdit>(&w(), c.keyBox)->setText(kKey);
    runToEnd();
    EXPECT_EQ(rows().size(), 30u);
    auto seen = tessary::testing::placeLog(*sim_, word);
    ASSERT_FALSE(seen.empty());
    for (const auto& request : seen) EXPECT_EQ(request.host, c.host) << request.target;
    closeOtherWindows(&w());
  }
}

TEST_F(CollectPageTest, ANewRunKeepsTheListAndClearEmptiesOnlyTheList) {
  const std::string first = freshWord("书店", 12);
  fill(MapSource::Baidu, "合肥", first, "");
  runToEnd();
  closeOtherWindows(&w());
  ASSERT_EQ(list().rowCount(), 12);

  // A second run adds its places after the first run's; 成功采集 counts the list.
  const std::string second = freshWord("花店", 5);
  fill(MapSource::Baidu, "合肥", first + "\n" + second, "");
  runToEnd();
  closeOtherWindows(&w());
  auto got = rows();
  ASSERT_EQ(got.size(), 17u);
  EXPECT_EQ(got[12][0], "13");
  EXPECT_NE(got[12][1].find(stemOf(second)), std::string::npos);
  EXPECT_EQ(box("编辑框_成功采集"), QStringLiteral("17"));

  // 清空 asks first: the rows were never exported. 否 keeps them.
  QStringList before;
  for (const char* name : kProgressBoxes) before << box(name);
  questions().reset();
  questions().answers = {QMessageBox::No};
  click("按钮_清空");
  EXPECT_EQ(questions().asked, std::vector<QString>{QStringLiteral("列表中的17行还没有导出，清空后无法恢复。确定要清空吗？")});
  EXPECT_EQ(list().rowCount(), 17);
  click("按钮_清空");
  QApplication::processEvents();
  EXPECT_EQ(list().rowCount(), 0);
  // The count follows the list; where the run stood stays.
  QStringList after;
  for (const char* name : kProgressBoxes) after << box(name);
  before[0] = QStringLiteral("0");  // 编辑框_成功采集
  EXPECT_EQ(after, before);
  EXPECT_EQ(control<QPlainTextEdit>(&w(), "编辑框_关键词")->toPlainText().toStdString(), first + "\n" + second);

  // After a clear the numbering starts again from 1.
  fill(MapSource::Baidu, "上海", second, "");
  runToEnd();
  got = rows();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got.front()[0], "1");
}

// A stop, whether between pages or inside a transfer whose reply would take 20 s, ends the
// run with the stopped text and without the completion box (bench_stop measures how soon).
TEST_F(CollectPageTest, StopEndsTheRunWithoutCompletionTexts) {
  for (const char* fault : {"latency=150", "fault=slow&skip=1&slowMs=20000"}) {
    SCOPED_TRACE(fault);
    const std::string word = freshWord("超市", 400);
    configureTag(*sim_, word, fault);
    // One city: its pages go one after another, so the slow fault holds page 2, never page 1.
    fill(MapSource::Baidu, "合肥", word, "");
    click("按钮_开始采集");
    ASSERT_TRUE(waitUntil([&] { return list().rowCount() >= 10; }, 10000));
    QTest::qWait(300);  // the slow fault: the second page is now in flight
    // The status bar says how far the run is and, as the coordinate pages do, the time left.
    auto* statusLine = control<QLabel>(&w(), "状态条1_1");
    const QRegularExpression going(QStringLiteral("^进度：(\\d+)/(\\d+)，剩余约.+$"));
    EXPECT_TRUE(waitUntil([&] { return going.match(statusLine->text()).hasMatch(); }, 10000)) << statusLine->text().toStdString();

    click("按钮_停止采集");
    ASSERT_TRUE(waitUntil([&] { return !page().running() && box("编辑框_状态") == "----采集已停止----"; }, 10000));
    const QRegularExpression stopped(QStringLiteral("^进度：\\d+/\\d+$"));
    EXPECT_TRUE(waitUntil([&] { return stopped.match(statusLine->text()).hasMatch(); }, 10000))
        << "stopped: no time left; " << statusLine->text().toStdString();

    const int kept = list().rowCount();
    QTest::qWait(400);
    EXPECT_EQ(list().rowCount(), kept) << "no rows after the stop";
    EXPECT_EQ(box("编辑框_状态"), QStringLiteral("----采集已停止----"));
    EXPECT_EQ(boxSaying(QStringLiteral("采集完成！")), nullptr);
    EXPECT_TRUE(shownBoxes().isEmpty());
    click("按钮_停止采集");  // nothing runs: nothing happens
    click("按钮_清空");
  }
}

// A page that fails for good: the status box says so (whole in its tooltip, the box being
// narrow), the run log names city, keyword, page and message. The next run starts its progress
// boxes and its log afresh; the log empties with the list.
TEST_F(CollectPageTest, AFailedPageReachesTheRunLog) {
  const std::string word = freshWord("坏店", 25);
  configureTag(*sim_, word, "fault=http500&page=2");
  fill(MapSource::Baidu, "合肥", word, "");
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return !page().running() && boxSaying(QStringLiteral("采集结束，1个请求失败")); }));
  closeOtherWindows(&w());
  auto* status = control<QLineEdit>(&w(), "编辑框_状态");
  EXPECT_EQ(status->text(), QStringLiteral("----采集结束，1个请求失败----"));
  EXPECT_EQ(status->toolTip(), status->text());
  EXPECT_EQ(status->cursorPosition(), 0) << "shown from its start";
  EXPECT_TRUE(control<QLineEdit>(&w(), "编辑框_页码")->toolTip().isEmpty()) << "a short text needs no tooltip";

  QTest::mouseDClick(status, Qt::LeftButton);
  auto* shown = w().findChild<RunLogWindow*>(QStringLiteral("运行日志_0"));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->windowTitle(), QStringLiteral("运行日志"));
  ResultModel& log = *w().runLog(Page::CollectPlaces);
  ASSERT_EQ(log.rowCount(), 1);
  QStringList entry;
  for (int c = 0; c < log.columnCount(); ++c) entry << log.cell(0, c);
  EXPECT_EQ(entry, (QStringList{"合肥", QString::fromStdString(word), "2", "服务器返回错误(HTTP 500)"}));

  // The status bar's link says how many entries there are and opens the same window.
  auto* link = control<QLabel>(&w(), "状态条1_2");
  EXPECT_TRUE(link->text().contains(QStringLiteral("运行日志(1)"))) << link->text().toStdString();
  shown->close();
  emit link->linkActivated(QStringLiteral("log"));
  EXPECT_TRUE(shown->isVisible());
  shown->close();

  const QString rows = QString::number(list().rowCount());
  fill(MapSource::Amap, "上海", freshWord("空", 5), "");  // no Amap code: nothing is asked
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return !page().running() && box("编辑框_当前城市") == "0"; }));
  EXPECT_EQ(box("编辑框_当前关键词"), QStringLiteral("0"));
  EXPECT_EQ(box("编辑框_页码"), QStringLiteral("0"));
  EXPECT_EQ(box("编辑框_成功采集"), rows);
  closeOtherWindows(&w());
  // The log is the new run's: the city it skipped, not the earlier run's failure.
  log.flushPosted();
  ASSERT_EQ(log.rowCount(), 1);
  entry.clear();
  for (int c = 0; c < log.columnCount(); ++c) entry << log.cell(0, c);
  EXPECT_EQ(entry, (QStringList{"上海", "", "", "缺少高德城市代码，已跳过"}));

  click("按钮_清空");
  QApplication::processEvents();
  EXPECT_EQ(log.rowCount(), 0);
}

TEST_F(CollectPageTest, ClearDuringARunStopsItAndTheListStaysEmpty) {
  const std::string word = freshWord("药店", 400);
  configureTag(*sim_, word, "fault=slow&page=3&slowMs=20000");  // held: the run is still going
  fill(MapSource::Amap, "合肥|340100", word, "");
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return list().rowCount() >= 20; }));

  click("按钮_清空");
  EXPECT_FALSE(page().running());
  EXPECT_EQ(list().rowCount(), 0);
  QTest::qWait(400);
  EXPECT_EQ(list().rowCount(), 0);
  EXPECT_EQ(box("编辑框_状态"), QStringLiteral("----采集已停止----"));
  EXPECT_EQ(boxSaying(QStringLiteral("采集完成！")), nullptr);
}

TEST_F(CollectPageTest, StartWhileRunningSaysSoAndLeavesTheRunAlone) {
  const std::string word = freshWord("酒店", 400);
  configureTag(*sim_, word, "fault=slow&page=3&slowMs=20000");  // held: the run is still going
  fill(MapSource::Baidu, "合肥", word, "");
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return list().rowCount() >= 10; }));
  click("按钮_开始采集");
  ASSERT_TRUE(waitUntil([&] { return boxSaying(QString::fromUtf8(CollectPage::kAlreadyRunning)) != nullptr; }));
  EXPECT_TRUE(page().running());
  closeOtherWindows(&w());
  click("按钮_停止采集");
  EXPECT_TRUE(waitUntil([&] { return !page().running(); }));
}

// Clicking 高德地图 with city lines that lack the Amap code says why and opens the Amap city
// picker once the hint is read; coded lines or an empty box need no hint.
TEST_F(CollectPageTest, ChoosingAmapPointsToTheAmapCityPicker) {
  // Only Amap's keyless web search skips a line without a code: with 全覆盖 it is searched by name.
  struct Case {
    const char* cities;
    bool complete;
    bool hint;
  } cases[] = {{"上海\n合肥|340100", false, true},
               {"北京", false, true},
               {"合肥|340100\n上海|310000", false, false},
               {"", false, false},
               {"稠城", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cities);
    control<QCheckBox>(&w(), "选择框_全覆盖")->setChecked(c.complete);
    control<QRadioButton>(&w(), "单选框_百度地图")->setChecked(true);
    control<QPlainTextEdit>(&w(), "编辑框_城市名")->setPlainText(QString::fromUtf8(c.cities));
    auto* amap = control<QRadioButton>(&w(), "单选框_高德地图");
    QTest::mouseClick(amap, Qt::LeftButton, {}, QPoint(6, amap->height() / 2));
    EXPECT_TRUE(amap->isChecked());
    QTest::qWait(100);
    QMessageBox* hint = boxSaying(QString::fromUtf8(CollectPage::kAmapCityHint));
    if (!c.hint) {
      EXPECT_EQ(hint, nullptr);
      EXPECT_TRUE(otherShownWindows(&w()).isEmpty());
      continue;
    }
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(otherShownWindows(&w()).size(), 1) << "the picker waits for the hint";
    hint->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(waitUntil([&] {
      auto shown = otherShownWindows(&w());
      return shown.size() == 1 && shown.front()->objectName() == QStringLiteral("AmapCityPicker");
    }));
    closeOtherWindows(&w());
    EXPECT_EQ(control<QPlainTextEdit>(&w(), "编辑框_城市名")->toPlainText(), QString::fromUtf8(c.cities))
        << "the user's lines stay";
  }
}

TEST_F(CollectPageTest, WhatWasTypedAndTickedComesBackAfterARestart) {
  // No run: closing the window with Esc or 安全退出 must not lose the day's inputs.
  click("单选框_腾讯地图");
  control<QPlainTextEdit>(&w(), "编辑框_城市名")->setPlainText(QStringLiteral("合肥\n上海"));
  control<QPlainTextEdit>(&w(), "编辑框_关键词")->setPlainText(QStringLiteral("咖啡\n茶"));
  control<QCheckBox>(&w(), "选择框_全覆盖")->setChecked(true);
  control<QCheckBox>(&w(), "选择框_配额次日继续")->setChecked(true);
  window.reset();
  window = std::make_unique<MainWindow>(quietOptions(dir));
  EXPECT_TRUE(control<QRadioButton>(&w(), "单选框_腾讯地图")->isChecked());
  EXPECT_FALSE(control<QRadioButton>(&w(), "单选框_百度地图")->isChecked());
  EXPECT_EQ(control<QPlainTextEdit>(&w(), "编辑框_城市名")->toPlainText(), QStringLiteral("合肥\n上海"));
  EXPECT_EQ(control<QPlainTextEdit>(&w(), "编辑框_关键词")->toPlainText(), QStringLiteral("咖啡\n茶"));
  EXPECT_TRUE(control<QCheckBox>(&w(), "选择框_全覆盖")->isChecked());
  EXPECT_TRUE(control<QCheckBox>(&w(), "选择框_配额次日继续")->isChecked());
  EXPECT_FALSE(control<QCheckBox>(&w(), "选择框_API")->isChecked());
}

TEST_F(CollectPageTest, ExportWritesTheListAndSaysSo) {
  const std::string word = freshWord("面包", 7);
  fill(MapSource::Tencent, "上海", word, kKey);
  runToEnd();
  closeOtherWindows(&w());
  auto shown = rows();
  ASSERT_EQ(shown.size(), 7u);

  const std::string chosen = dir.filePath(QStringLiteral("地点")).toStdString();
  int asked = 0;
  setFileChooser([&](FileQuestion q) {
    EXPECT_EQ(q, FileQuestion::ExportList);
    ++asked;
    return chosen;
  });
  click("按钮_导出Excel");
  ASSERT_EQ(asked, 1);
  ASSERT_TRUE(waitUntil([&] { return boxSaying(QStringLiteral("导出成功!")) != nullptr; }));
  EXPECT_EQ(boxSaying(QStringLiteral("导出成功!"))->windowTitle(), QStringLiteral("提示"));
  const QString path = QString::fromStdString(chosen + ".xls");
  ASSERT_TRUE(QFile::exists(path));

  // The cells in order, as the list shows them: the titles, then every row, each with its
  // phone, the service's id and the service after the list's columns.
  auto sheet = tessary::testing::readSheet(path.toStdString());
  EXPECT_EQ(sheet.biffVersion, 80);
  ASSERT_EQ(sheet.rows.size(), 8u);
  EXPECT_EQ(sheet.rows[0], (std::vector<std::string>{kPlaceExportColumns.begin(), kPlaceExportColumns.end()}));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto& row = sheet.rows[i + 1];
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 6), shown[i]);
    EXPECT_FALSE(row[7].empty()) << "the service's id";
    EXPECT_EQ(row[8], "腾讯");
  }
  EXPECT_EQ(sheet.rows[1][6], "010-55551001");
  EXPECT_TRUE(sheet.allTextFormat);
  EXPECT_EQ(list().rowCount(), 7) << "the export leaves the list as it was";

  // GeoJSON carries every field of a place, those without a column too, and a WGS-84 point.
  closeOtherWindows(&w());
  const std::string geojson = chosen + ".geojson";
  setFileChooser([&](FileQuestion) { return geojson; });
  click("按钮_导出Excel");
  ASSERT_TRUE(waitUntil([&] { return boxSaying(QStringLiteral("导出成功!")) != nullptr; }));
  QFile file(QString::fromStdString(geojson));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray features = QJsonDocument::fromJson(file.readAll()).object()["features"].toArray();
  ASSERT_EQ(features.size(), 7);
  for (const QJsonValue& feature : features) {
    const QJsonObject properties = feature.toObject()["properties"].toObject();
    EXPECT_EQ(properties.keys().size(), 10) << "every field: " << properties.keys().join(',').toStdString();
    EXPECT_EQ(properties["地图源"].toString(), QStringLiteral("tencent"));
    EXPECT_EQ(properties["关键词"].toString(), QString::fromStdString(word));
    EXPECT_EQ(feature.toObject()["geometry"].toObject()["coordinates"].toArray().size(), 2);
  }

  // The save dialog's check box decides whether workbooks and CSV carry them.
  struct Answer {
    const char* name;
    bool placeFields;
  } answers[] = {{"带电话.csv", true}, {"带电话.xlsx", true}, {"仅列表.csv", false}, {"仅列表.xlsx", false}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.name);
    closeOtherWindows(&w());
    const QString target = dir.filePath(QString::fromUtf8(a.name));
    setFileChooser([&](FileQuestion) { return target.toStdString(); }, a.placeFields);
    click("按钮_导出Excel");
    ASSERT_TRUE(waitUntil([&] { return boxSaying(QStringLiteral("导出成功!")) != nullptr; }));
    std::vector<std::vector<std::string>> written;
    if (target.endsWith(QStringLiteral(".csv"))) {
      QFile csv(target);
      ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
      written = tessary::testing::parseCsv(csv.readAll().mid(3).toStdString());  // after the byte-order mark
    } else {
      written = tessary::testing::readSheet(target.toStdString()).rows;
    }
    ASSERT_EQ(written.size(), 8u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      ASSERT_EQ(written[i + 1].size(), a.placeFields ? 9u : 6u);
      EXPECT_EQ(std::vector<std::string>(written[i + 1].begin(), written[i + 1].begin() + 6), shown[i]);
    }
    if (a.placeFields) {
      EXPECT_EQ(written[0][6], "电话");
      EXPECT_EQ(written[1][6], "010-55551001");
      EXPECT_EQ(written[1][8], "腾讯");
    } else {
      EXPECT_EQ(written[0], (std::vector<std::string>{kPlaceColumns.begin(), kPlaceColumns.end()}));
    }
  }

  // A Shapefile: the same places with every field under its .dbf name, Chinese titles intact.
  closeOtherWindows(&w());
  const std::string shapefile = chosen + ".shp";
  setFileChooser([&](FileQuestion) { return shapefile; });
  click("按钮_导出Excel");
  ASSERT_TRUE(waitUntil([&] { return boxSaying(QStringLiteral("导出成功!")) != nullptr; }));
  const auto layer = tessary::testing::readGisLayer(shapefile);
  EXPECT_EQ(layer.epsg, "4326");
  EXPECT_EQ(layer.names, (std::vector<std::string>{"no", "name", "coord", "address", "area", "category", "phone",
                                                   "place_id", "source", "keyword"}));
  ASSERT_EQ(layer.features.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(layer.features[i].values[1], shown[i][1]) << i;
    EXPECT_EQ(layer.features[i].values[8], "tencent") << i;
    EXPECT_TRUE(layer.features[i].point) << i;
  }

  // A cancelled dialog writes nothing and says nothing.
  closeOtherWindows(&w());
  QFile::remove(path);
  setFileChooser([](FileQuestion) { return std::string(); });
  click("按钮_导出Excel");
  QTest::qWait(100);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(shownBoxes().isEmpty());
}

}  // namespace
}  // namespace tessary::app::testing
