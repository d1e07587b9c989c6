#include "app/PageController.h"

#include <QMessageBox>
#include <QPlainTextEdit>

#include "app/InputBox.h"
#include "app/MainWindow.h"
#include "app/Questions.h"
#include "app/ResultModel.h"
#include "app/pages/ListExport.h"
#include "app/map/MapWindow.h"
#include "ui_MainWindow.h"

namespace tessary::app {

PageController::PageController(MainWindow& window, Page page) : window_(window), page_(page) {}

std::string inputBoxText(const QPlainTextEdit* box) {
  if (const auto* input = qobject_cast<const InputBox*>(box)) return input->text();
  QString text = box->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text.toStdString();
}

PageFeed& PageController::feed() const {
  return *window_.feed(page_);
}

PageController::Continuing PageController::askToContinue(const char* question) {
  // Esc must not start afresh: on a coordinate page that replaces the list.
  switch (ask(&window_, QString::fromUtf8(question), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
              QMessageBox::Yes, QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Continuing::Continue;
    case QMessageBox::No: return Continuing::StartAfresh;
    default: return Continuing::Neither;
  }
}

bool PageController::askToDiscardRun(const QString& question) {
  return ask(&window_, question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

bool PageController::askToClear(const ListExport& exports) {
  const ResultModel& list = *window_.list(page_);
  if (!exports.unexportedRows(list)) return true;
  return ask(&window_, QString::fromUtf8(kClearQuestion).arg(list.rowCount()), QMessageBox::Yes | QMessageBox::No,
             QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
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
