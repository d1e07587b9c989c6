#pragma once
// The status bar 状态条1. Its first part shows the welcome line, or on a coordinate page whose
// list holds rows the run's progress, "n/N" with the time left while it runs. Its second part
// opens the shown page's 运行日志 and says how many entries it holds.

#include <QObject>
#include <QTimer>

#include <array>

#include "app/Page.h"
#include "app/RunProgress.h"

class QLabel;
class QStatusBar;

namespace tessary::app {

class MainWindow;

class StatusLine : public QObject {
  Q_OBJECT

 public:
  StatusLine(MainWindow& window, QStatusBar* bar);

  // Samples every page's run and shows the current page's; runs each second and when the
  // page or its log changes.
  void refresh();

 private:
  Page shownPage() const;
  bool running(Page page) const;

  MainWindow& window_;
  QLabel* progress_;
  QLabel* log_;
  QTimer timer_;
  std::array<RunProgress, 4> runs_;
  std::array<bool, 4> wasRunning_{};
};

}  // namespace tessary::app
