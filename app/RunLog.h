#pragma once
// The "运行日志" of a page: what its last run logged (a request or row that failed for good,
// with the numbered message or the service's own; a city line it skipped; a key the service
// refused; a keyword whose results a limit cut short). The log empties with the list, and
// comes back from the store when the window reopens. It opens from a double click on the
// page's status box or from the link in the status bar.

#include <QDialog>

#include <string>
#include <vector>

#include "app/Page.h"
#include "app/ResultModel.h"
#include "runs/RunOutcome.h"

class QLabel;

namespace tessary::app {

// The log's columns: on the collection page "城市", "关键词", "页码", "原因"; on the coordinate
// pages "行", "原因".
std::vector<ResultModel::Column> runLogColumns(Page page);

// An entry in those columns. A collection request of page 0 is the city's lookup ("城市查询");
// rows read "7" or "101-200".
std::vector<std::string> runLogEntry(const RunEvent& event, bool collection);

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
