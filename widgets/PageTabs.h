#pragma once
// The tab control 高级选择夹1: its strip runs down the left edge with the captions turned
// along it, but each page's icon stands upright below its caption, so that the map pin
// points down and the house stands on its base.

#include <QTabBar>
#include <QTabWidget>

namespace tessary::app {

class PageTabBar : public QTabBar {
  Q_OBJECT

 public:
  using QTabBar::QTabBar;
  // Where tab `index` draws its icon, in the bar's coordinates.
  QRect iconRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class PageTabs : public QTabWidget {
  Q_OBJECT

 public:
  explicit PageTabs(QWidget* parent = nullptr);
  PageTabBar* pageTabBar() const;
};

}  // namespace tessary::app
