#pragma once
// The "运行日志" of a page: every request or row of its runs that failed for good, with the
// numbered message or the service's own, and every city line a run skipped. A page's log
// belongs to the rows its list shows: it empties when the list does. It opens from a double
// click on the page's status box or from the link in the status bar.

#include <QDialog>

#include <string>
#include <vector>

#include "app/Page.h"
#include "app/ResultModel.h"

class QLabel;

namespace tessary::app {

// The log's columns on the page: on the collection page "时间", "城市", "关键词", "页码",
// "原因"; on the coordinate pages "时间", "编号", "坐标", "原因".
std::vector<ResultModel::Column> runLogColumns(Page page);

// One line of a log, stamped with the time of day. Page 0 of a collection request is the
// city lookup.
std::vector<std::string> failedRequestEntry(const std::string& city, const std::string& keyword, int page,
                                            const std::string& message);
std::vector<std::string> skippedCityEntry(const std::string& cityLine, const std::string& reason);
std::vector<std::string> failedRowEntry(const std::string& serial, const std::string& source,
                                        const std::string& message);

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
