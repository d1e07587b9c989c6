#include "widgets/PageTabs.h"

#include <QStyleOptionTab>
#include <QStylePainter>

namespace tessary::app {
namespace {

// As the style lays a tab out: the skin's padding at the tab's end, then the icon, then a
// gap of 4 before the caption.
constexpr int kPadding = 6;
constexpr int kIconGap = 4;

}  // namespace

QRect PageTabBar::iconRect(int index) const {
  const QRect tab = tabRect(index);
  const QSize size = iconSize();
  return {tab.center().x() - size.width() / 2 + 1, tab.bottom() - kPadding - size.height() + 1, size.width(),
          size.height()};
}

void PageTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  // The current tab last, so its frame lies over its neighbours'.
  QList<int> order;
  for (int i = 0; i < count(); ++i)
    if (i != currentIndex()) order << i;
  if (currentIndex() >= 0) order << currentIndex();
  for (int i : order) {
    QStyleOptionTab tab;
    initStyleOption(&tab, i);
    painter.drawControl(QStyle::CE_TabBarTabShape, tab);
    // The caption keeps the style's turned drawing in the space above the icon; the style
    // takes its padding off this rectangle again.
    QStyleOptionTab caption = tab;
    caption.icon = QIcon();
    caption.rect.setBottom(iconRect(i).top() - kIconGap + kPadding - 1);
    painter.drawControl(QStyle::CE_TabBarTabLabel, caption);
    const QIcon::Mode mode = isTabEnabled(i) ? QIcon::Normal : QIcon::Disabled;
    tabIcon(i).paint(&painter, iconRect(i), Qt::AlignCenter, mode);
  }
}

PageTabs::PageTabs(QWidget* parent) : QTabWidget(parent) {
  setTabBar(new PageTabBar(this));
}

PageTabBar* PageTabs::pageTabBar() const {
  return static_cast<PageTabBar*>(tabBar());
}

}  // namespace tessary::app
