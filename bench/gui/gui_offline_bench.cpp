// Offline conversion (离线转换) of 100,000 lines, GPS to Tencent (GCJ-02) and Google to Baidu:
//   1. the coordinate run alone, beside a listener that only counts: from start to its end;
//   2. the window's page: from the click on 开始转换 until the list shows every row and the
//      status box the completion text, and the longest the event loop stood still meanwhile.
// Usage: gui_offline_bench   (runs offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <string>

#include "app/MainWindow.h"
#include "widgets/ResultModel.h"
#include "app/Startup.h"
#include "coords/CoordinateRun.h"
#include "store/SqliteStore.h"
#include "ui_MainWindow.h"

using namespace tessary;

namespace {

constexpr int kLines = 100'000;

// Points over eastern China, latitude first (lat_first) or longitude first.
std::string lines(bool latFirst) {
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    const std::string lat = std::to_string(22 + (i % 997) * 0.018), lng = std::to_string(105 + (i % 991) * 0.02);
    text += (latFirst ? lat + "," + lng : lng + "," + lat) + "\n";
  }
  return text;
}

class Counter : public RunListener {
 public:
  void rowsAdded(std::size_t, const std::vector<Row>& rows) override { added += rows.size(); }
  void rowChanged(std::size_t, const Row&) override {}
  void statusText(const std::string&) override {}
  void notice(const std::string&) override {}
  void finished(const RunOutcome&) override { done = true; }
  std::atomic<std::size_t> added{0};
  std::atomic<bool> done{false};
};

double runAlone(CoordinatePage page, int sourceCode, const std::string& input) {
  Counter counter;
  SqliteStore store(":memory:");
  CoordinateRun run(page, counter, store);
  RunOptions options;
  options.sourceCode = sourceCode;
  options.offline = true;
  QElapsedTimer clock;
  clock.start();
  run.start(input, options);
  run.wait();
  return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app::prepareApplication(app);

  const std::string latFirst = lines(true), lngFirst = lines(false);
  std::printf("100,000 lines offline, the run alone: GPS -> Tencent %.0f ms, Google -> Baidu %.0f ms\n",
              runAlone(CoordinatePage::TencentConversion, 1, latFirst),
              runAlone(CoordinatePage::BaiduConversion, 3, lngFirst));

  QTemporaryDir scratch;
  app::MainWindow::Options options;
  options.keysPath = scratch.filePath("keys.ini").toStdString();
  options.storePath = scratch.filePath("store.sqlite").toStdString();
  options.removeOldShortcut = false;
  options.fetchNotice = false;
  app::MainWindow window(options);
  window.show();
  auto& ui = window.ui();
  ui.编辑框_腾讯待转换坐标->setPlainText(QString::fromStdString(latFirst));
  ui.单选框_GPS坐标转腾讯坐标->setChecked(true);
  ui.复选框_离线转换_腾讯坐标->setChecked(true);
  QApplication::processEvents();

  app::ResultModel& list = *window.list(app::Page::TencentConvert);
  long longestStall = 0;
  QElapsedTimer sinceTick;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { longestStall = std::max<long>(longestStall, sinceTick.restart()); });
  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  beat.start(5);
  ui.按钮_开始转换_腾讯地图->click();
  while (list.rowCount() < kLines || ui.编辑框_状态_腾讯坐标转换->text() != QStringLiteral("-----转换完成！-----"))
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double shown = clock.nsecsElapsed() / 1e6;
  beat.stop();
  std::printf(
      "100,000 lines offline in the window (GPS -> Tencent): every row shown after %.0f ms, longest "
      "event-loop stall %ld ms\n",
      shown, longestStall);
  return 0;
}
