#include "widgets/PageFeed.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>

#include "widgets/ResultModel.h"
#include "widgets/RunLogEntries.h"
#include "collect/CollectionJob.h"

namespace tessary::app {
namespace {

// A long text shows from its start, and whole in a tooltip; the box keeps its width.
void showWholeText(QLineEdit* box) {
  QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
    box->setCursorPosition(0);
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    const int room = box->width() - 2 * frame - 4;  // the line edit's own margin of 2 a side
    box->setToolTip(box->fontMetrics().horizontalAdvance(text) > room ? text : QString());
  });
}

}  // namespace

PageFeed::PageFeed(ResultModel* list, QLineEdit* statusBox, QWidget* window, QObject* parent)
    : QObject(parent), list_(list), statusBox_(statusBox), window_(window) {
  showWholeText(statusBox);
}

void PageFeed::setProgressBoxes(QLineEdit* city, QLineEdit* keyword, QLineEdit* page, QLineEdit* count) {
  cityBox_ = city;
  keywordBox_ = keyword;
  pageBox_ = page;
  countBox_ = count;
  for (QLineEdit* box : {city, keyword, page, count}) showWholeText(box);
}

void PageFeed::setRunLog(ResultModel* log, bool collection) {
  log_ = log;
  collection_ = collection;
}

void PageFeed::rowsCleared() {
  list_->postClear();
  // The log, the count and the progress belong to the rows the list shows.
  if (log_) log_->postClear();
  if (countBox_) setText(countBox_, "0");
  QMetaObject::invokeMethod(
      this,
      [this] {
        progress_.reset();
        summary_.clear();
        emit rowProgressChanged();
      },
      Qt::QueuedConnection);
}

void PageFeed::rowsAdded(std::size_t, const std::vector<Row>& rows) {
  list_->postRows(rows);
}

void PageFeed::placesAdded(std::size_t, const std::vector<PlaceRecord>& places) {
  std::vector<Row> rows;
  rows.reserve(places.size());
  for (const PlaceRecord& place : places) {
    rows.push_back(place.fields());
    if (labelServices_) rows.back()[kPlaceServiceField] = serviceLabel(place.service);
  }
  list_->postRows(std::move(rows));
}

void PageFeed::rowChanged(std::size_t index, const Row& row) {
  list_->postRow(static_cast<int>(index), row);
}

void PageFeed::addRows(std::vector<Row> rows) {
  list_->postRows(std::move(rows));
}

void PageFeed::changeCell(int row, int column, std::string text) {
  list_->postCell(row, column, std::move(text));
}

void PageFeed::setText(QPointer<QLineEdit> box, const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, box, text = QString::fromStdString(text)] {
        // Rows posted before a text change show before it.
        list_->flushPosted();
        if (box) box->setText(text);
      },
      Qt::QueuedConnection);
}

void PageFeed::statusText(const std::string& text) {
  setText(statusBox_, text);
}

void PageFeed::progress(const std::string& city, const std::string& keyword, int page) {
  setText(cityBox_, city);
  setText(keywordBox_, keyword);
  setText(pageBox_, std::to_string(page));
}

void PageFeed::coverageProgress(const CoverageProgress& progress) {
  setText(statusBox_, coverageProgressText(progress));
}

void PageFeed::collectedCount(std::size_t count) {
  setText(countBox_, std::to_string(count));
}

void PageFeed::logged(const RunEvent& event) {
  if (log_) log_->postRows({runLogEntry(event, collection_)});
}

void PageFeed::setSummary(const QString& summary) {
  summary_ = summary;
  emit rowProgressChanged();
}

void PageFeed::quotaText(const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, text = QString::fromStdString(text)] {
        estimate_ = text;
        emit rowProgressChanged();
      },
      Qt::QueuedConnection);
}

void PageFeed::rowProgress(const RunProgress& progress) {
  QMetaObject::invokeMethod(
      this,
      [this, progress] {
        progress_ = progress;
        emit rowProgressChanged();
      },
      Qt::QueuedConnection);
}

void PageFeed::notice(const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, text = QString::fromStdString(text)] {
        list_->flushPosted();
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
      },
      Qt::QueuedConnection);
}

void PageFeed::finished(const RunOutcome& outcome) {
  const bool stopped = outcome.end != RunEnd::Completed;
  QMetaObject::invokeMethod(
      this,
      [this, stopped] {
        list_->flushPosted();
        // The run is over: no time is left, whether or not its worker has let go yet.
        if (progress_) progress_->secondsLeft.reset();
        estimate_.clear();  // the next run makes its own
        emit runFinished(stopped);
      },
      Qt::QueuedConnection);
}

}  // namespace tessary::app
