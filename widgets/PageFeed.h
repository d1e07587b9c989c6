#pragma once
// How a running job reaches its page: the listener a run reports through (rows added, a
// row changed, the status text, a "提示" notice, the end of the run, and on the collection
// page the progress and count boxes), callable from any thread. Everything lands on the GUI
// thread; rows in batches through the page's ResultModel. Hand a page's feed to its run as
// its listener: CoordinateRun(page, feed()) or a CollectionJob with feed().
// The feed also writes the page's run log and keeps the run's progress for the status bar. The
// boxes it writes show their whole text: from its start, with the full text as a tooltip where
// it is wider than the box. Clearing the list sets the count box back to 0.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "collect/CollectionListener.h"

class QLineEdit;
class QWidget;

namespace tessary::app {

class ResultModel;

class PageFeed : public QObject, public CollectionListener {
  Q_OBJECT

 public:
  PageFeed(ResultModel* list, QLineEdit* statusBox, QWidget* window, QObject* parent = nullptr);

  // The collection page's progress boxes (当前城市, 当前关键词, 页码) and count box (成功采集).
  void setProgressBoxes(QLineEdit* city, QLineEdit* keyword, QLineEdit* page, QLineEdit* count);
  // Where the run log's entries go, in the columns runLogColumns(page) gives.
  void setRunLog(ResultModel* log, bool collection);

  ResultModel* list() const { return list_; }
  // GUI thread: where the page's last run stands, as it last said.
  const std::optional<RunProgress>& rowProgress() const { return progress_; }
  // The last run's latest estimate ("至少约174次请求；..."); empty before one.
  const QString& estimate() const { return estimate_; }
  // What the list as shown adds up to ("高德 182，百度 150，腾讯 162；合并后 200 个地点，三家共有 113"), for
  // the status bar while no run goes; empty: nothing beyond the progress. GUI thread.
  void setSummary(const QString& summary);
  const QString& summary() const { return summary_; }

  // RunListener, any thread.
  void rowsCleared() override;
  void rowsAdded(std::size_t first, const std::vector<Row>& rows) override;
  void rowChanged(std::size_t index, const Row& row) override;
  // Collected places come with their fields without a column, kept hidden in the list's rows
  // (ResultModel::cell past the columns) for the map and the GIS exports. While several
  // services collect, a place's service shows as a column, 来源, by its label ("高德").
  void placesAdded(std::size_t first, const std::vector<PlaceRecord>& places) override;
  void statusText(const std::string& text) override;
  void notice(const std::string& text) override;  // does not hold up the run
  void finished(const RunOutcome& outcome) override;
  void logged(const RunEvent& event) override;
  void rowProgress(const RunProgress& progress) override;
  // The run's estimate of its requests and days: the status bar shows it while the run goes.
  void quotaText(const std::string& text) override;
  // CollectionListener, any thread.
  void progress(const std::string& city, const std::string& keyword, int page) override;
  void collectedCount(std::size_t count) override;
  void coverageProgress(const CoverageProgress& progress) override;  // in the status box

  // Whether places name their service by its label, for a list of several services (any thread).
  void labelServices(bool labelled) { labelServices_ = labelled; }

  // Shorter forms for code that is no run.
  void addRows(std::vector<Row> rows);
  void changeCell(int row, int column, std::string text);
  void changeRow(int row, Row cells) { rowChanged(static_cast<std::size_t>(row), cells); }
  void status(const std::string& text) { statusText(text); }

 signals:
  // On the GUI thread, after everything the run reported before its end.
  void runFinished(bool stopped);
  // On the GUI thread, when rowProgress() has changed.
  void rowProgressChanged();

 private:
  void setText(QPointer<QLineEdit> box, const std::string& text);

  ResultModel* list_;
  ResultModel* log_ = nullptr;
  bool collection_ = false;
  QPointer<QLineEdit> statusBox_;
  QPointer<QWidget> window_;
  QPointer<QLineEdit> cityBox_, keywordBox_, pageBox_, countBox_;
  std::optional<RunProgress> progress_;
  QString estimate_;
  QString summary_;
  std::atomic<bool> labelServices_{false};
};

}  // namespace tessary::app
