// A 50 MB coordinate file imported into a page's input box: the longest the window's event
// loop stood still (a 10 ms timer's longest gap) during the import, beside the same figure
// for an idle window over the same time, and the process's peak memory once the text is in the box.
// Usage: gui_import_bench [MB]   (runs offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "widgets/InputBox.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "widgets/PageFiles.h"

namespace {

// Runs the event loop until done() holds, with a 10 ms timer; returns the timer's longest gap.
qint64 longestStall(const std::function<bool()>& done, QElapsedTimer& clock) {
  qint64 last = clock.elapsed(), longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  tick.start(10);
  while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tessary::app::prepareApplication(app);
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 50;

  QTemporaryDir scratch;
  const std::string path = scratch.filePath("big.txt").toStdString();
  {
    std::ofstream out(path, std::ios::binary);
    const std::string line = "39.912345678,116.412345678\r\n";
    for (long written = 0; written < (megabytes << 20); written += static_cast<long>(line.size())) out << line;
  }
  tessary::app::MainWindow::Options options;
  options.keysPath = scratch.filePath("keys.ini").toStdString();
  options.storePath = scratch.filePath("store.sqlite").toStdString();
  options.removeOldShortcut = false;
  options.fetchNotice = false;
  tessary::app::MainWindow window(options);
  window.show();
  tessary::app::setFileChooser([&](tessary::app::FileQuestion) { return path; });
  auto* box = window.findChild<tessary::app::InputBox*>(QStringLiteral("编辑框_腾讯待转换坐标"));

  QElapsedTimer clock;
  clock.start();
  QMetaObject::invokeMethod(window.findChild<QWidget*>(QStringLiteral("按钮_导入坐标_腾讯地图")), "click",
                            Qt::QueuedConnection);
  const qint64 importing = longestStall([&] { return box->lineCount() > 1; }, clock);
  const qint64 took = clock.elapsed();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const long peakMegabytes = usage.ru_maxrss / 1024;
  const qint64 end = clock.elapsed() + took;
  const qint64 idle = longestStall([&] { return clock.elapsed() >= end; }, clock);

  std::printf("%ld MB import: %lld ms in all\n", megabytes, static_cast<long long>(took));
  std::printf("longest stall of the event loop: %lld ms importing, %lld ms idle (%.1f x)\n",
              static_cast<long long>(importing), static_cast<long long>(idle),
              idle > 0 ? static_cast<double>(importing) / static_cast<double>(idle) : 0.0);
  std::printf("peak memory with the text in the box: %ld MB\n", peakMegabytes);
  return 0;
}
