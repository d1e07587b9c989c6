#include "app/PageController.h"

#include <QPlainTextEdit>

#include "app/MainWindow.h"
#include "app/map/MapWindow.h"
#include "ui_MainWindow.h"

namespace tessary::app {

PageController::PageController(MainWindow& window, Page page) : window_(window), page_(page) {}

std::string inputBoxText(const QPlainTextEdit* box) {
  QString text = box->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text.toStdString();
}

PageFeed& PageController::feed() const {
  return *window_.feed(page_);
}

MapWindow* PageController::mapWindow() const {
  return map_;
}

void PageController::openMap() {
  if (!map_)
    map_ = new MapWindow(
        *window_.list(page_), *window_.listView(page_), page_, window_.ui().高级选择夹1->tabText(tabIndex(page_)),
        [this] { return inputCoordinates(); }, &window_);
  map_->show();
  map_->raise();
  map_->activateWindow();
}

}  // namespace tessary::app
