#include "app/Render.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "app/pages/PageController.h"
#include "app/Pickers.h"
#include "widgets/ResultModel.h"
#include "app/map/MapDemo.h"
#include "app/map/MapPoints.h"
#include "app/map/MapView.h"
#include "app/map/MapWindow.h"
#include "ui_MainWindow.h"

namespace tessary::app {
namespace {

void save(QWidget* window, const QString& path, Rendered& rendered) {
  QApplication::processEvents();
  if (window->grab().save(path, "PNG"))
    rendered.written << path;
  else
    ++rendered.failed;
}

}  // namespace

Rendered renderWindows(const QString& dir) {
  Rendered written;
  if (!QDir().mkpath(dir)) {
    written.failed = 1;
    return written;
  }
  QTemporaryDir scratch;  // keys.ini of the drawn window: never the user's own

  MainWindow::Options options;
  options.keysPath = scratch.filePath(QStringLiteral("keys.ini")).toStdString();
  options.storePath = ":memory:";  // nor the user's lists
  options.removeOldShortcut = false;
  options.fetchNotice = false;
  options.screenArea = QSize(1920, 1040);  // a desktop's, whatever screen draws
  MainWindow window(options);
  window.show();
  for (Page page : kAllPages) {
    window.ui().高级选择夹1->setCurrentIndex(tabIndex(page));
    save(&window, QDir(dir).filePath(QStringLiteral("main-page%1.png").arg(tabIndex(page))), written);
  }
  window.ui().高级选择夹1->setCurrentIndex(0);

  // Each page's map window over made-up rows: map-page0.png ... map-page3.png.
  for (Page page : kAllPages) {
    ResultModel* list = window.list(page);
    list->postRows(demoRows(page, page == Page::CollectPlaces ? 3000 : 300));
    list->flushPosted();
    window.openMap(page);
    MapWindow* map = window.mapWindow(page);
    map->points()->readAll();
    map->view()->fitToPoints();
    if (page == Page::CollectPlaces) {
      window.listView(page)->selectRow(41);  // a highlighted point, and the points outside China listed
      map->findChild<QPushButton*>(QStringLiteral("按钮_境外点"))->setChecked(true);
    }
    save(map, QDir(dir).filePath(QStringLiteral("map-page%1.png").arg(tabIndex(page))), written);
    if (page == Page::BaiduConvert) {
      // The whole of China, with the inset of the South China Sea islands: map-china.png.
      map->view()->showChina();
      save(map, QDir(dir).filePath(QStringLiteral("map-china.png")), written);
    }
    map->close();
  }

  const std::pair<PickerDialog*, const char*> pickers[] = {{new TradePicker(nullptr), "trade-picker.png"},
                                                           {new CityPicker(nullptr), "city-picker.png"},
                                                           {new AmapCityPicker(nullptr), "amap-city-picker.png"}};
  for (const auto& [picker, name] : pickers) {
    picker->show();
    save(picker, QDir(dir).filePath(QString::fromLatin1(name)), written);
    // The same window with its last group open and one entry chosen.
    QTreeWidget* tree = picker->tree();
    QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1);
    QTreeWidgetItem* open = last->childCount() ? last : tree->topLevelItem(0);
    open->setExpanded(true);
    tree->scrollToItem(open->child(open->childCount() - 1));
    picker->choose(open->child(0)->text(0));
    save(picker, QDir(dir).filePath(QString::fromLatin1(name).replace(".png", "-open.png")), written);
    picker->close();
  }

  // The window on a 1366 x 768 laptop at 125% and 150% scaling, a taskbar of 40 pixels below:
  // main-small-125.png, main-small-150.png, each at the top and scrolled to the end.
  for (const auto& [scale, area] : {std::pair{125, QSize(1093, 582)}, std::pair{150, QSize(911, 485)}}) {
    options.screenArea = area;
    MainWindow small(options);
    small.show();
    save(&small, QDir(dir).filePath(QStringLiteral("main-small-%1.png").arg(scale)), written);
    if (auto* scroller = small.findChild<QScrollArea*>(QStringLiteral("窗口滚动区"))) {
      scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
      scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
    }
    save(&small, QDir(dir).filePath(QStringLiteral("main-small-%1-end.png").arg(scale)), written);
  }
  return written;
}

}  // namespace tessary::app
