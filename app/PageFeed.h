#pragma once
// How a running job reaches its page: the listener a run reports through (rows added, a
// row changed, the status text, a "提示" notice, the end of the run, and on the collection
// page the progress and count boxes), callable from any thread. Everything lands on the GUI
// thread; rows in batches through the page's ResultModel. Hand a page's feed to its run as
// its listener: CoordinateRun(page, feed()) or a CollectionJob with feed().
// The feed also keeps the page's run log (failed requests and rows, skipped cities) and, on
// the coordinate pages, counts the rows handled for the progress shown in the status bar.
// The boxes it writes show their whole text: from its start, with the full text as a tooltip
// where it is wider than the box.

#include <QObject>
#include <QPointer>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collect/CollectionListener.h"
#include "coords/CoordinateJob.h"

class QLineEdit;
class QWidget;

namespace tessary::app {

class ResultModel;

class PageFeed : public QObject, public CollectionListener {
  Q_OBJECT

 public:
  PageFeed(ResultModel* list, QLineEdit* statusBox, QWidget* window, QObject* parent = nullptr);

  // The collection page's progress boxes (当前城市, 当前关键词, 页码) and count box (成功采集).
  // The count box shows how many rows the list holds.
  void setProgressBoxes(QLineEdit* city, QLineEdit* keyword, QLineEdit* page, QLineEdit* count);
  // Where failures are written down.
  void setRunLog(ResultModel* log) { log_ = log; }
  // A coordinate page: rows that leave the waiting state are counted, failed ones logged.
  void setCoordinatePage(CoordinatePage kind) { coordinatePage_ = kind; }

  ResultModel* list() const { return list_; }
  ResultModel* runLog() const { return log_; }

  // A run is about to start (GUI thread): the progress boxes go back to "0", the count box
  // to the list's rows, after whatever an earlier run posted.
  void resetProgress();
  // Rows of the list that a coordinate run has handled, and the rows of the list.
  std::pair<std::size_t, std::size_t> handledRows() const;

  // RunListener, any thread.
  void rowsCleared() override;
  void rowsAdded(std::size_t first, const std::vector<Row>& rows) override;
  void rowChanged(std::size_t index, const Row& row) override;
  // Collected places come with their fields without a column, kept hidden in the list's rows
  // (ResultModel::cell past the columns) for the map and the GIS exports.
  void placesAdded(std::size_t first, const std::vector<PlaceRecord>& places) override;
  void statusText(const std::string& text) override;
  void notice(const std::string& text) override;  // does not hold up the run
  void finished(bool stopped) override;
  // CollectionListener, any thread.
  void progress(const std::string& city, const std::string& keyword, int page) override;
  void collectedCount(std::size_t count) override;  // the count box shows the list's rows instead
  void requestFailed(const std::string& city, const std::string& keyword, int page,
                     const std::string& message) override;

  // Shorter forms for code that is no run.
  void addRows(std::vector<Row> rows);
  void changeCell(int row, int column, std::string text);
  void changeRow(int row, Row cells) { rowChanged(static_cast<std::size_t>(row), cells); }
  void status(const std::string& text) { statusText(text); }

 signals:
  // On the GUI thread, after everything the run reported before its end.
  void runFinished(bool stopped);

 private:
  void setText(QPointer<QLineEdit> box, const std::string& text);
  void showRowCount();
  // Counts the coordinate rows that have left the waiting state; logs the failed ones.
  void noteRows(std::size_t first, const std::vector<Row>& rows, bool changed);

  ResultModel* list_;
  ResultModel* log_ = nullptr;
  QPointer<QLineEdit> statusBox_;
  QPointer<QWidget> window_;
  QPointer<QLineEdit> cityBox_, keywordBox_, pageBox_, countBox_;
  std::optional<CoordinatePage> coordinatePage_;
  mutable std::mutex handledMutex_;
  std::vector<char> handled_;  // per list row, on the coordinate pages
  std::size_t handledCount_ = 0;
};

}  // namespace tessary::app
