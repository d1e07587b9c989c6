// 100,000 coordinate lines pasted into a coordinate page's input box: the longest the window's
// event loop stood still (a 10 ms timer's longest gap) until the box shows them, beside the same
// figure for a plain multi-line box (how the input boxes pasted before) and for an idle window.
// Usage: gui_paste_bench [LINES]   (runs offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "widgets/InputBox.h"
#include "app/MainWindow.h"
#include "app/Startup.h"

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
  QApplication::processEvents();  // what the last step posted, a repaint say
  return std::max(longest, clock.elapsed() - last);
}

// Pastes the clipboard into `box` from the event loop; returns the longest stall until the box
// holds `lines` lines.
qint64 pasteInto(QPlainTextEdit* box, int lines, QElapsedTimer& clock) {
  box->clear();
  box->setFocus();
  QMetaObject::invokeMethod(box, "paste", Qt::QueuedConnection);
  return longestStall([&] { return box->blockCount() >= lines; }, clock);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tessary::app::prepareApplication(app);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;

  QString text;
  for (int i = 0; i < lines; ++i) text += QStringLiteral("39.%1\t116.%1\r\n").arg(100000 + i);
  QApplication::clipboard()->setText(text);

  QTemporaryDir scratch;
  tessary::app::MainWindow::Options options;
  options.keysPath = scratch.filePath("keys.ini").toStdString();
  options.storePath = scratch.filePath("store.sqlite").toStdString();
  options.removeOldShortcut = false;
  options.fetchNotice = false;
  options.screenArea = QSize(1920, 1040);
  tessary::app::MainWindow window(options);
  window.show();
  window.findChild<QTabWidget*>(QStringLiteral("高级选择夹1"))->setCurrentIndex(2);
  auto* box = window.findChild<tessary::app::InputBox*>(QStringLiteral("编辑框_腾讯待转换坐标"));
  // A plain box of the same size and font in the same place: the boxes as they were.
  QPlainTextEdit plain(box->parentWidget());
  plain.setGeometry(box->geometry());
  plain.setFont(box->font());
  plain.show();
  plain.raise();

  QElapsedTimer clock;
  clock.start();
  const qint64 before = pasteInto(&plain, lines, clock);
  plain.hide();
  const qint64 started = clock.elapsed();
  const qint64 after = pasteInto(box, lines, clock);
  const qint64 took = clock.elapsed() - started;
  const qint64 end = clock.elapsed() + took;
  const qint64 idle = longestStall([&] { return clock.elapsed() >= end; }, clock);

  std::printf("%d lines pasted\n", lines);
  std::printf("longest stall of the event loop: %lld ms plain box, %lld ms input box (%.1f x less), %lld ms idle\n",
              static_cast<long long>(before), static_cast<long long>(after),
              after > 0 ? static_cast<double>(before) / static_cast<double>(after) : 0.0,
              static_cast<long long>(idle));
  std::printf("the input box showed them after %lld ms\n", static_cast<long long>(took));
  return 0;
}
