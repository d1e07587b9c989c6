#pragma once
// The status bar 状态条1. Its first part shows the welcome line, or how far the page's run is:
// "n/N" (rows on a coordinate page, requests on the collection page), with the time left while
// it runs. Its second
// part opens the shown page's 运行日志 and says how many entries it holds.

#include <QObject>

#include "widgets/Page.h"

class QLabel;
class QStatusBar;

namespace tessary::app {

class MainWindow;

class StatusLine : public QObject {
  Q_OBJECT

 public:
  // Call once the window has its pages' feeds and logs.
  StatusLine(MainWindow& window, QStatusBar* bar);

  // Shows the current page's progress and log; runs whenever they or the page change.
  void refresh();

 private:
  Page shownPage() const;

  MainWindow& window_;
  QLabel* progress_;
  QLabel* log_;
};

}  // namespace tessary::app
