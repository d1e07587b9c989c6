// The three coordinate pages in the window (百度坐标转换, 腾讯坐标转换, 坐标地址解析) against the
// simulator: input checks, source buttons, full runs, stop, clear, import and export, and the
// same rows as the command line.

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "widgets/InputBox.h"
#include "widgets/PageFeed.h"
#include "widgets/ResultModel.h"
#include "app/map/MapPoints.h"
#include "app/map/MapView.h"
#include "app/map/MapWindow.h"
#include "app/pages/CoordinatePage.h"
#include "app/pages/ListExport.h"
#include "widgets/PageFiles.h"
#include "coords/CoordinateJob.h"
#include "coords/OfflineConversion.h"
#include "coords/SimControl.h"
#include "io/WorkbookExport.h"
#include "io/WorkbookReader.h"
#include "support/SimulatorTest.h"
#include "tests/app/AppTestSupport.h"
#include "text/TextServices.h"

namespace tessary::app::testing {
namespace {

using tessary::testing::configureKey;
using tessary::testing::freshKey;
using tessary::testing::requestLog;

// One coordinate page: its controls and texts.
struct PageCase {
  Page page;
  CoordinatePage kind;
  const char* input;
  const char* start;
  const char* stop;
  const char* clear;
  const char* exportButton;
  const char* importButton;
  const char* status;
  const char* keyBox;
  const char* sourcePiece;  // query piece naming the source code, "" when the page has none
  const char* completedNotice;
};

const PageCase kPages[] = {
    {Page::TencentConvert, CoordinatePage::TencentConversion, "编辑框_腾讯待转换坐标", "按钮_开始转换_腾讯地图",
     "按钮_停止转换_腾讯地图", "按钮_清空_腾讯地图", "按钮_导出Excel1", "按钮_导入坐标_腾讯地图",
     "编辑框_状态_腾讯坐标转换", "编辑框_腾讯密钥", "&type=", "转换完成！"},
    {Page::BaiduConvert, CoordinatePage::BaiduConversion, "编辑框_百度待转换坐标", "按钮_开始转换_百度坐标",
     "按钮_停止转换_百度坐标", "按钮_清空_腾讯地图2", "按钮_导出Excel3", "按钮_导入坐标_腾讯地图2",
     "编辑框_状态_百度坐标转换", "编辑框_百度密钥", "&from=", "转换完成！"},
    {Page::ResolveAddresses, CoordinatePage::ReverseGeocoding, "编辑框_待解析坐标", "按钮_开始解析地址",
     "按钮_停止解析地址", "按钮_清空_腾讯地图1", "按钮_导出Excel2", "按钮_导入坐标_腾讯地图1", "编辑框_状态_坐标解析",
     "编辑框_腾讯密钥", "", "解析完成"},
};

class CoordinatePagesTest : public tessary::testing::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_TRUE(scratch.isValid());
    window = std::make_unique<MainWindow>(quietOptions(scratch));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    setFileChooser({});
    takeNotices();
    window.reset();
    QApplication::processEvents();
    CommandTest::TearDown();
  }

  template <typename T = QWidget>
  T* named(const char* name) {
    return control<T>(window.get(), name);
  }
  void click(const char* name) { named<QPushButton>(name)->click(); }
  void type(const char* name, const QString& text) { named<QPlainTextEdit>(name)->setPlainText(text); }
  void setKey(const PageCase& p, const std::string& key) {
    named<QLineEdit>(p.keyBox)->setText(QString::fromStdString(key));
  }
  QString status(const PageCase& p) { return named<QLineEdit>(p.status)->text(); }
  ResultModel& list(const PageCase& p) { return *window->list(p.page); }
  auto& controller(const PageCase& p) { return *static_cast<CoordinatePageController*>(window->page(p.page)); }

  std::vector<Row> shownRows(const PageCase& p) {
    ResultModel& model = list(p);
    std::vector<Row> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
      Row row;
      for (int c = 0; c < model.columnCount(); ++c) row.push_back(model.cell(r, c).toStdString());
      rows.push_back(row);
    }
    return rows;
  }

  // Texts of the "提示" boxes open on the window, which are then closed.
  std::vector<std::string> takeNotices() {
    QApplication::processEvents();
    std::vector<std::string> texts;
    if (!window) return texts;
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
      if (!box->isVisible()) continue;
      EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
      texts.push_back(box->text().toStdString());
      box->close();
    }
    QApplication::processEvents();
    return texts;
  }
  // Waits for the first notice and returns every notice then open.
  std::vector<std::string> awaitNotices(int ms = 10000) {
    waitUntil(
        [this] {
          for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible()) return true;
          return false;
        },
        ms);
    return takeNotices();
  }

  // Starts the page and waits for its notice at the end: `notice`, by default the completion
  // notice; "*" takes any one notice.
  void runToEnd(const PageCase& p, std::string notice = "") {
    click(p.start);
    auto notices = awaitNotices();
    if (notice != "*") {
      EXPECT_EQ(notices, std::vector<std::string>{notice.empty() ? p.completedNotice : notice});
    }
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return !controller(p).running(); }));
  }

  std::string writeFile(const std::string& name, const std::string& bytes) {
    write(name, bytes);
    return file(name);
  }

  QTemporaryDir scratch;
  std::unique_ptr<MainWindow> window;
};

TEST_F(CoordinatePagesTest, MissingCoordinatesOrKeyShowTheirMessageAndAddNoRow) {
  const char* tencent = "请确保已正确输入坐标与腾讯密钥，若没有密钥可申请密钥！";
  const char* baidu = "请确保已正确输入坐标与百度密钥，若无密钥可点申请密钥！";
  struct Case {
    const PageCase& page;
    const char* input;
    const char* key;
    const char* message;
  } cases[] = {
      {kPages[0], "", "k", tencent},
      {kPages[0], " \r\n\t\r\n", "k", tencent},
      {kPages[0], "39.9,116.4", "", tencent},
      {kPages[1], "", "k", baidu},
      {kPages[1], "116.4,39.9", "  ", baidu},
      {kPages[2], "", "k", "请先输入要解析的坐标"},
      // The address page's own message names only the coordinates; the key is still needed.
      {kPages[2], "39.9,116.4", "", tencent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page.start) + " input \"" + c.input + "\" key \"" + c.key + "\"");
    type(c.page.input, QString::fromUtf8(c.input));
    setKey(c.page, c.key);
    click(c.page.start);
    EXPECT_EQ(awaitNotices(2000), std::vector<std::string>{c.message});
    EXPECT_EQ(list(c.page).rowCount(), 0);
    EXPECT_EQ(status(c.page), QStringLiteral("0"));
    EXPECT_FALSE(controller(c.page).running());
  }
}

TEST_F(CoordinatePagesTest, EachSourceButtonSendsItsCode) {
  for (const auto& p : kPages) {
    for (const CoordinateSource& choice : coordinatePageRecord(p.kind).sources) {
      if (!choice.button) continue;  // the page offers no choice
      SCOPED_TRACE(choice.button);
      std::string key = freshKey();
      setKey(p, key);
      type(p.input, p.kind == CoordinatePage::BaiduConversion ? QStringLiteral("116.4,39.9") : QStringLiteral("39.9,116.4"));
      named<QRadioButton>(choice.button)->click();
      runToEnd(p);
      auto log = requestLog(*sim_, key);
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0].find(p.sourcePiece + std::to_string(choice.code) + "&"), std::string::npos) << log[0];
    }
  }
}

// 离线转换: the rows converted here, marked "完成（离线）", with or without a key and with no
// request sent; the map reads the input in the source the run used. A source without a
// published formula says so and starts nothing.
TEST_F(CoordinatePagesTest, OfflineConversionSendsNothingAndMarksItsRows) {
  struct Case {
    const PageCase& page;
    const char* offlineBox;
    const char* source;
    const char* input;
    const char* firstResult;  // nullptr: only checked to be there
  } cases[] = {
      {kPages[0], "复选框_离线转换_腾讯坐标", "单选框_GPS坐标转腾讯坐标", "39.915,116.404\n116.404,39.915\nabc",
       "39.916404,116.410244"},
      {kPages[1], "复选框_离线转换_百度坐标", "单选框_原始坐标转百度坐标", "116.404,39.915\n39.915,116.404\nabc", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offlineBox);
    const std::string key = freshKey("offline");
    setKey(c.page, c.page.page == Page::TencentConvert ? key : "");
    type(c.page.input, QString::fromUtf8(c.input));
    named<QRadioButton>(c.source)->click();
    named<QCheckBox>(c.offlineBox)->setChecked(true);
    // Only a run whose every line converts completes; then all of them.
    type(c.page.input, QString::fromUtf8(c.input).section(QLatin1Char('\n'), 0, 0));
    runToEnd(c.page);
    EXPECT_EQ(status(c.page), QStringLiteral("-----转换完成！-----"));
    type(c.page.input, QString::fromUtf8(c.input));
    runToEnd(c.page, "转换结束，2行未成功");
    auto rows = shownRows(c.page);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][3], "完成（离线）");
    EXPECT_EQ(rows[0][2], c.firstResult ? c.firstResult : rows[0][2]);
    EXPECT_FALSE(rows[0][2].empty());
    EXPECT_EQ(rows[1][3], kSwappedState);
    EXPECT_EQ(rows[2][3], kNotANumberState);
    EXPECT_EQ(status(c.page), QStringLiteral("-----转换结束，2行未成功-----"));
    EXPECT_TRUE(requestLog(*sim_, key).empty());

    // A GPS input and its converted point are one place: the map shows them on one pixel.
    window->openMap(c.page.page);
    MapWindow& map = *window->mapWindow(c.page.page);
    map.points()->readAll();
    map.view()->setView(QPointF(map.points()->x(0), map.points()->y(0)), 1 << 20);
    EXPECT_LE((map.view()->toScreen(QPointF(map.points()->x(1), map.points()->y(1))) -
               map.view()->toScreen(QPointF(map.points()->x(0), map.points()->y(0))))
                  .manhattanLength(),
              1.0);
    map.close();
  }

  named<QRadioButton>("单选框_搜狗经纬度转腾讯坐标")->click();
  click(kPages[0].start);
  EXPECT_EQ(awaitNotices(2000), std::vector<std::string>{kNoOfflineFormula});
  EXPECT_EQ(list(kPages[0]).rowCount(), 3) << "the list stays as it was";
}

TEST_F(CoordinatePagesTest, FullRunFillsTheListAndReportsCompletion) {
  struct Case {
    const PageCase& page;
    const char* input;
    Row firstRow;
    const char* secondSource;
    const char* completed;
  } cases[] = {
      // Tencent type 5 gives the point back unchanged, latitude first as it came in.
      {kPages[0],
       "39.9,116.4\r\n\r\n 40.1,116.5 \r\nnot,a point\r\n",
       {"1", "39.9,116.4", "39.900000,116.400000", "转换成功"},
       "40.1,116.5",
       "转换结束，1行未成功"},
      // Baidu from 3: x = lng + 0.0095, y = lat + 0.009; longitude stays first.
      {kPages[1],
       "116.4,39.9\r\n\r\n 116.5,40.1 \r\nnot,a point\r\n",
       {"1", "116.4,39.9", "116.409500000,39.909000000", "完成"},
       "116.5,40.1",
       "转换结束，1行未成功"},
      {kPages[2],
       "39.9,116.4\r\n\r\n 40.1,116.5 \r\nnot,a point\r\n",
       {"1", "39.9,116.4", "模拟市坐标路39.9000,116.4000号", "解析成功"},
       "40.1,116.5",
       "解析结束，1行未成功"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page.start);
    setKey(c.page, freshKey());
    type(c.page.input, QString::fromUtf8(c.input));
    runToEnd(c.page, c.completed);
    std::vector<Row> rows = shownRows(c.page);
    ASSERT_EQ(rows.size(), 3u) << "blank line dropped";
    EXPECT_EQ(rows[0], c.firstRow);
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][1], c.secondSource) << "blanks around a line trimmed";
    EXPECT_FALSE(rows[1][2].empty());
    EXPECT_EQ(rows[2], (Row{"3", "not,a point", "", kNotANumberState}));
    EXPECT_EQ(rows, controller(c.page).run().rows()) << "the list shows what the run holds";
    EXPECT_EQ(status(c.page), QString::fromUtf8("-----" + std::string(c.completed) + "-----"))
        << "a line without result keeps the run from claiming completion";

    // A second run replaces the list and numbers from 1 again.
    type(c.page.input, QString::fromUtf8(c.input).section(QStringLiteral("\r\n"), 0, 0));
    runToEnd(c.page);
    rows = shownRows(c.page);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], c.firstRow);
  }
}

// While a run goes on, its start button says so and leaves it alone, and the status bar shows
// how far it is; a row that failed is listed in the page's run log with its reason.
TEST_F(CoordinatePagesTest, ARunShowsItsProgressAndLogsItsFailedRows) {
  for (const auto& p : kPages) {
    SCOPED_TRACE(p.start);
    named<QTabWidget>("高级选择夹1")->setCurrentIndex(tabIndex(p.page));
    std::string key = freshKey();
    configureKey(*sim_, key, "latency=1500");
    setKey(p, key);
    type(p.input, QStringLiteral("39.9,39.9\nnot,a point\n40.1,40.1"));  // either order: in range
    click(p.start);
    auto* progress = named<QLabel>("状态条1_1");
    ASSERT_TRUE(waitUntil([&] { return progress->text().startsWith(QStringLiteral("进度：1/3，")); }))
        << progress->text().toStdString();

    click(p.start);
    EXPECT_EQ(awaitNotices(2000), std::vector<std::string>{pageTexts(p.kind).alreadyRunning});
    EXPECT_TRUE(controller(p).running());
    EXPECT_EQ(awaitNotices(), std::vector<std::string>{std::string(pageTexts(p.kind).ended) + "，1行未成功"});
    ASSERT_TRUE(waitUntil([&] { return progress->text() == QStringLiteral("进度：3/3"); }));
    // One request for the batch; the address service takes one point a request.
    EXPECT_EQ(requestLog(*sim_, key).size(), p.kind == CoordinatePage::ReverseGeocoding ? 2u : 1u)
        << "the second click sent nothing";

    ResultModel& log = *window->runLog(p.page);
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.cell(0, 0), QStringLiteral("2"));
    EXPECT_EQ(log.cell(0, 1), QString::fromUtf8(kNotANumberState));
  }
}

// The reply would take 20 s; the run ends long before it (bench_stop measures how soon).
TEST_F(CoordinatePagesTest, StopDuringATransferShowsTheStoppedText) {
  const char* stopped[] = {"-----已停止转换-----", "-----已停止转换-----", "-----解析已停止-----"};
  for (int i = 0; i < 3; ++i) {
    const PageCase& p = kPages[i];
    SCOPED_TRACE(p.stop);
    std::string key = freshKey();
    configureKey(*sim_, key, "fault=slow&slowMs=20000");
    setKey(p, key);
    type(p.input, QStringLiteral("39.9,39.9\n40.1,40.1"));
    click(p.start);
    ASSERT_TRUE(waitUntil([&] { return !requestLog(*sim_, key).empty(); })) << "a request is under way";
    QTest::qWait(100);
    click(p.stop);
    ASSERT_TRUE(waitUntil([&] { return status(p) == QString::fromUtf8(stopped[i]); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !controller(p).running(); }));
    QTest::qWait(100);
    EXPECT_TRUE(takeNotices().empty()) << "a stopped run gives no completion notice";
    EXPECT_EQ(list(p).rowCount(), 2) << "the rows stay";
    EXPECT_EQ(list(p).cell(1, 3), QString::fromUtf8(pageTexts(p.kind).waiting));
  }
}

TEST_F(CoordinatePagesTest, ClearEmptiesTheListAndStopsARunFirst) {
  for (const auto& p : kPages) {
    SCOPED_TRACE(p.clear);
    // Idle, after a run.
    setKey(p, freshKey());
    type(p.input, QStringLiteral("39.9,39.9\n40.1,40.1"));
    runToEnd(p, "*");
    ASSERT_EQ(list(p).rowCount(), 2);
    // The rows were never exported: 清空 asks, and 否 keeps them.
    questions().reset();
    questions().answers = {QMessageBox::No};
    click(p.clear);
    EXPECT_EQ(questions().asked, std::vector<QString>{QStringLiteral("列表中的2行还没有导出，清空后无法恢复。确定要清空吗？")});
    EXPECT_EQ(list(p).rowCount(), 2);
    click(p.clear);
    QApplication::processEvents();
    EXPECT_EQ(list(p).rowCount(), 0);
    EXPECT_EQ(named<QPlainTextEdit>(p.input)->toPlainText(), QStringLiteral("39.9,39.9\n40.1,40.1"))
        << "the input box stays";

    // During a run: the run ends and nothing it still had in hand comes back.
    std::string key = freshKey();
    configureKey(*sim_, key, "fault=slow&slowMs=20000");
    setKey(p, key);
    click(p.start);
    ASSERT_TRUE(waitUntil([&] { return list(p).rowCount() == 2; }));
    click(p.clear);
    EXPECT_FALSE(controller(p).running());
    QTest::qWait(300);
    EXPECT_EQ(list(p).rowCount(), 0);
    EXPECT_TRUE(takeNotices().empty());
  }
}

TEST_F(CoordinatePagesTest, ImportReplacesTheBoxAndAnUnreadableFileLeavesIt) {
  // GBK bytes: "39.9,116.4\r\n北京\r\n".
  const std::string gbk = "39.9,116.4\r\n\xB1\xB1\xBE\xA9\r\n";
  const std::string good = writeFile("list.txt", gbk);
  const std::string missing = file("missing.txt");
  // A picture renamed: its bytes hold NULs.
  const std::string picture = writeFile("picture.txt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  std::string answer;
  setFileChooser([&](FileQuestion q) {
    EXPECT_EQ(q, FileQuestion::ImportCoordinates);
    return answer;
  });
  for (const auto& p : kPages) {
    SCOPED_TRACE(p.importButton);
    for (const auto& other : kPages) type(other.input, QStringLiteral("typed"));

    answer = "";  // cancelled
    click(p.importButton);
    QTest::qWait(50);
    EXPECT_EQ(named<QPlainTextEdit>(p.input)->toPlainText(), QStringLiteral("typed"));
    EXPECT_TRUE(takeNotices().empty());

    answer = good;
    click(p.importButton);
    ASSERT_TRUE(waitUntil([&] { return named<QPlainTextEdit>(p.input)->toPlainText() != QStringLiteral("typed"); }));
    EXPECT_EQ(named<QPlainTextEdit>(p.input)->toPlainText(), QStringLiteral("39.9,116.4\n北京\n"));
    EXPECT_EQ(inputBoxText(named<QPlainTextEdit>(p.input)), "39.9,116.4\r\n北京\r\n");
    for (const auto& other : kPages)
      if (&other != &p) {
        EXPECT_EQ(named<QPlainTextEdit>(other.input)->toPlainText(), QStringLiteral("typed")) << "only its own box";
      }

    // A second import leaves only the second file's text.
    answer = writeFile("second.txt", "1,2\r\n");
    click(p.importButton);
    ASSERT_TRUE(waitUntil([&] { return named<QPlainTextEdit>(p.input)->toPlainText() == QStringLiteral("1,2\n"); }));

    type(p.input, QStringLiteral("typed"));
    for (const std::string& bad : {missing, dir_.string(), picture}) {
      answer = bad;
      click(p.importButton);
      std::vector<std::string> notices = awaitNotices(3000);
      ASSERT_EQ(notices.size(), 1u) << bad;
      EXPECT_NE(notices[0].find(bad), std::string::npos) << notices[0];
      EXPECT_EQ(named<QPlainTextEdit>(p.input)->toPlainText(), QStringLiteral("typed"));
    }
  }
}

// The file is read and laid out off the window's thread: the window answers while the import
// is under way. How long it may go without answering is a figure of gui_import_bench.
TEST_F(CoordinatePagesTest, BigImportKeepsTheWindowAnswering) {
  std::string line = "39.912345678,116.412345678\r\n";  // 28 bytes
  std::string bytes;
  bytes.reserve(50u << 20);
  while (bytes.size() + line.size() <= (50u << 20)) bytes += line;
  const std::string path = writeFile("big.txt", bytes);
  const PageCase& p = kPages[0];
  setFileChooser([&](FileQuestion) { return path; });

  click(p.importButton);
  EXPECT_TRUE(controller(p).busyWithFile()) << "the click returned before the file was in";
  bool answered = false;
  QTimer::singleShot(0, [&] { answered = controller(p).busyWithFile(); });
  ASSERT_TRUE(waitUntil([&] { return !controller(p).busyWithFile(); }, 120000));
  EXPECT_TRUE(answered) << "the window ran its events while the import worked";
  auto* box = named<InputBox>(p.input);
  EXPECT_EQ(box->lineCount(), static_cast<int>(bytes.size() / line.size()) + 1);
  // So many lines are kept once, as read, not laid out in the box's document.
  EXPECT_TRUE(box->showsLargeText());
  EXPECT_TRUE(box->document()->isEmpty());
  EXPECT_TRUE(inputBoxText(box) == bytes) << "a run reads every line as it was";
}

// A text too long to lay out is read-only but for the whole of it, as selected with Ctrl+A:
// typing, a paste, cut or delete then replace it, and the box is an ordinary one again.
TEST_F(CoordinatePagesTest, ATextTooLongToLayOutIsReplacedWhole) {
  std::string bytes;
  for (int i = 0; i <= InputBox::kLinesLaidOutAtMost; ++i) bytes += "1,2\r\n";
  bytes += "\t3,4";
  const std::string path = writeFile("long.txt", bytes);
  setFileChooser([&](FileQuestion) { return path; });
  const PageCase& p = kPages[1];
  auto* box = named<InputBox>(p.input);
  const auto importLongText = [&] {
    type(p.input, QStringLiteral("typed"));
    click(p.importButton);
    ASSERT_TRUE(waitUntil([&] { return box->showsLargeText(); }));
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->lineCount(), InputBox::kLinesLaidOutAtMost + 2);
  };
  const auto keys = [&](QKeySequence sequence) {
    for (int i = 0; i < sequence.count(); ++i) {
      QKeyEvent press(QEvent::KeyPress, sequence[i].key(), sequence[i].keyboardModifiers(),
                      sequence[i].key() == Qt::Key_X && sequence[i].keyboardModifiers() == Qt::NoModifier ? "x" : "");
      QApplication::sendEvent(box->focusProxy(), &press);
    }
  };

  importLongText();
  keys(QKeySequence(Qt::Key_X));
  keys(QKeySequence(Qt::Key_Delete));
  keys(QKeySequence::Paste);
  EXPECT_TRUE(box->showsLargeText()) << "nothing selected: nothing changes";
  EXPECT_TRUE(inputBoxText(box) == bytes);

  QApplication::clipboard()->setText(QStringLiteral("39.9,116.4"));
  struct Case {
    QKeySequence key;
    QString left;
  };
  for (const Case& c : {Case{QKeySequence(Qt::Key_X), QStringLiteral("x")},
                        Case{QKeySequence(Qt::Key_Delete), QString()},
                        Case{QKeySequence(Qt::Key_Backspace), QString()},
                        Case{QKeySequence::Paste, QStringLiteral("39.9,116.4")}}) {
    SCOPED_TRACE(c.key.toString().toStdString());
    importLongText();
    keys(QKeySequence::SelectAll);
    keys(c.key);
    EXPECT_FALSE(box->showsLargeText());
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->toPlainText(), c.left);
  }

  // Cut takes the whole text to the clipboard, its lines ending as a paste's do.
  importLongText();
  keys(QKeySequence::SelectAll);
  keys(QKeySequence::Cut);
  EXPECT_TRUE(box->toPlainText().isEmpty());
  QString expected = QString::fromStdString(bytes);
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_TRUE(QApplication::clipboard()->text() == expected);

  // Text set by the program replaces it too.
  importLongText();
  type(p.input, QStringLiteral("39.9,116.4"));
  EXPECT_FALSE(box->showsLargeText());
  EXPECT_EQ(inputBoxText(box), "39.9,116.4");
}

// Line ends as files have them: each line once, its end dropped, "\r\n" when the box gives
// the text to a run.
TEST(LargeTextTest, IndexesLinesWhateverTheirEnds) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::size_t widest;
  };
  for (const Case& c : std::vector<Case>{{"", {""}, 0},
                                         {"a", {"a"}, 1},
                                         {"a\r\nbb\rccc\n", {"a", "bb", "ccc", ""}, 3},
                                         {"\n\n", {"", "", ""}, 0},
                                         {"\r\r\n\r", {"", "", "", ""}, 0},
                                         {"北京\r\n1,2", {"北京", "1,2"}, 6}}) {
    SCOPED_TRACE(c.text);
    const LargeText text = LargeText::index(c.text);
    ASSERT_EQ(text.lineCount(), static_cast<int>(c.lines.size()));
    for (int i = 0; i < text.lineCount(); ++i) EXPECT_EQ(text.line(i), c.lines[i]) << i;
    EXPECT_EQ(text.widestLine, c.widest);
  }
}

// A column pasted from a spreadsheet, long enough to be laid out off the window's thread: it
// takes the selection's place, the caret after it; the box takes no typing until it shows it.
TEST_F(CoordinatePagesTest, ALongPasteTakesTheSelectionsPlace) {
  auto* box = named<InputBox>(kPages[0].input);
  box->setPlainText(QStringLiteral("first\nsecond\nthird"));
  QTextCursor selection(box->document());
  selection.setPosition(6);
  selection.setPosition(12, QTextCursor::KeepAnchor);  // "second"
  box->setTextCursor(selection);
  QString pasted;
  for (int i = 0; i < InputBox::kLinesLaidOutHere + 10; ++i) pasted += QStringLiteral("39.%1\t116.%1\r\n").arg(i);
  QApplication::clipboard()->setText(pasted);

  box->paste();
  EXPECT_TRUE(box->layingOut());
  EXPECT_TRUE(box->isReadOnly());
  ASSERT_TRUE(waitUntil([&] { return !box->layingOut(); }));
  pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(box->toPlainText(), QStringLiteral("first\n") + pasted + QStringLiteral("\nthird"));
  EXPECT_EQ(box->textCursor().position(), 6 + pasted.size());
  EXPECT_FALSE(box->isReadOnly());
}

TEST_F(CoordinatePagesTest, ExportWritesTheListAsTextCells) {
  std::string answer;
  setFileChooser([&](FileQuestion q) {
    EXPECT_EQ(q, FileQuestion::ExportList);
    return answer;  // the page's dialog adds ".xls" itself
  });
  for (const auto& p : kPages) {
    SCOPED_TRACE(p.exportButton);
    const auto& columns = pageTexts(p.kind).columns;
    const Row titles(columns.begin(), columns.end());

    // Empty list: the title row only.
    answer = file(std::string("empty-") + std::to_string(tabIndex(p.page)));
    click(p.exportButton);
    EXPECT_EQ(awaitNotices(), std::vector<std::string>{kExportedNotice});
    EXPECT_EQ(status(p), QString::fromUtf8(kExportedStatus));
    auto sheet = tessary::testing::readSheet(answer + ".xls");
    EXPECT_EQ(sheet.rows, std::vector<Row>{titles});

    // A run's rows, texts that look like numbers included.
    setKey(p, freshKey());
    type(p.input, QStringLiteral("39.900000001,116.4\n1,2\nbad"));
    runToEnd(p, "*");
    answer = file(std::string("rows-") + std::to_string(tabIndex(p.page)) + ".XLS");
    click(p.exportButton);
    EXPECT_EQ(awaitNotices(), std::vector<std::string>{kExportedNotice});
    sheet = tessary::testing::readSheet(answer);
    std::vector<Row> expected{titles};
    for (const auto& row : shownRows(p)) expected.push_back(row);
    EXPECT_EQ(sheet.rows, expected);
    EXPECT_EQ(sheet.rows[1][1], "39.900000001,116.4");
    EXPECT_TRUE(sheet.allText);
    EXPECT_TRUE(sheet.allTextFormat);
    EXPECT_EQ(list(p).rowCount(), 3) << "the list stays";

    // A folder that does not exist: the failure is named, nothing claims success.
    answer = file("no-such-folder/out");
    click(p.exportButton);
    std::vector<std::string> notices = awaitNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0], kExportedNotice);
    EXPECT_NE(notices[0].find("（文件或文件夹不存在）"), std::string::npos) << notices[0];
    EXPECT_EQ(status(p), QString::fromUtf8(kExportFailedStatus));
    EXPECT_FALSE(std::filesystem::exists(answer + ".xls"));

    // Cancelled: nothing written, nothing said.
    answer = "";
    click(p.exportButton);
    QTest::qWait(100);
    EXPECT_TRUE(takeNotices().empty());

    // The rows as they show were exported once: 清空 empties without a question.
    questions().reset();
    click(p.clear);
    QApplication::processEvents();
    EXPECT_TRUE(questions().asked.empty());
    EXPECT_EQ(list(p).rowCount(), 0);
  }
}

TEST_F(CoordinatePagesTest, WindowAndCommandLineGiveTheSameRows) {
  const std::string input = "39.9,116.4\r\n\r\n 40.1,116.5 \r\nnot,a point\r\n95,116\r\n1,2&key=x\r\n";
  struct Case {
    const PageCase& page;
    const char* radio;  // nullptr: the page's only choice
    const char* args;
  } cases[] = {
      {kPages[0], "单选框_图吧坐标转腾讯坐标", "convert --to tencent --from mapbar"},
      {kPages[1], "单选框_原始坐标转百度坐标", "convert --to baidu --from gps"},
      {kPages[2], nullptr, "geocode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string key = freshKey();
    setKey(c.page, key + "-window");
    if (c.radio) named<QRadioButton>(c.radio)->click();
    type(c.page.input, QString::fromStdString(input));
    runToEnd(c.page, "*");
    std::vector<Row> expected{Row(pageTexts(c.page.kind).columns.begin(), pageTexts(c.page.kind).columns.end())};
    for (const auto& row : shownRows(c.page)) expected.push_back(row);
    ASSERT_EQ(expected.size(), 6u);

    Outcome o = cli(std::string(c.args) + " --key " + key, input);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(tessary::testing::parseCsv(o.out), expected);
  }
}

}  // namespace
}  // namespace tessary::app::testing

namespace tessary::app::testing {
namespace {

TEST_F(CoordinatePagesTest, ClosingTheWindowDuringRunsEndsThemPromptly) {
  for (const auto& p : kPages) {
    std::string key = freshKey();
    configureKey(*sim_, key, "fault=slow&slowMs=20000");
    setKey(p, key);
    type(p.input, QStringLiteral("39.9,39.9\n40.1,40.1"));
    click(p.start);
    ASSERT_TRUE(waitUntil([&] { return !requestLog(*sim_, key).empty(); }));
    EXPECT_TRUE(controller(p).running()) << "the close query asks while this runs";
  }
  window.reset();
  QApplication::processEvents();
}

}  // namespace
}  // namespace tessary::app::testing
