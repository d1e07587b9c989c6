#pragma once
// The "运行日志" of a page: what its last run logged (a request or row that failed for good,
// with the numbered message or the service's own; a city line it skipped; a key the service
// refused; a keyword whose results a limit cut short). The log empties with the list, and
// comes back from the store when the window reopens. It opens from a double click on the
// page's status box or from the link in the status bar.

#include <QDialog>

#include <string>
#include <vector>

#include "widgets/Page.h"
#include "widgets/ResultModel.h"
#include "widgets/RunLogEntries.h"

class QLabel;

namespace tessary::app {

class RunLogWindow : public QDialog {
  Q_OBJECT

 public:
  // caption: the page's tab caption, which the window names the log by.
  RunLogWindow(Page page, const QString& caption, ResultModel* log, QWidget* parent);

 private:
  void showCount();

  const Page page_;
  const QString caption_;
  ResultModel* log_;
  QLabel* summary_;
};

}  // namespace tessary::app
