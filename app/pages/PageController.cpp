#include "app/pages/PageController.h"

#include <QMessageBox>
#include <QPlainTextEdit>

#include "app/pages/ListExport.h"
#include "app/pages/PageHost.h"
#include "widgets/InputBox.h"
#include "widgets/Questions.h"
#include "widgets/ResultModel.h"

namespace tessary::app {

PageController::PageController(PageHost& host, Page page) : host_(host), page_(page) {}

std::string inputBoxText(const QPlainTextEdit* box) {
  if (const auto* input = qobject_cast<const InputBox*>(box)) return input->text();
  QString text = box->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text.toStdString();
}

PageFeed& PageController::feed() const {
  return *host_.feed(page_);
}

PageController::Continuing PageController::askToContinue(const char* question) {
  // Esc must not start afresh: on a coordinate page that replaces the list.
  switch (ask(host_.widget(), QString::fromUtf8(question), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
              QMessageBox::Yes, QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Continuing::Continue;
    case QMessageBox::No: return Continuing::StartAfresh;
    default: return Continuing::Neither;
  }
}

bool PageController::askToDiscardRun(const QString& question) {
  return ask(host_.widget(), question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

bool PageController::askToClear(const ListExport& exports) {
  const ResultModel& list = *host_.list(page_);
  if (!exports.unexportedRows(list)) return true;
  return ask(host_.widget(), QString::fromUtf8(kClearQuestion).arg(list.rowCount()), QMessageBox::Yes | QMessageBox::No,
             QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace tessary::app
