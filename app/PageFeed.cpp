#include "app/PageFeed.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>

#include "app/ResultModel.h"
#include "app/RunLog.h"
#include "coords/OfflineConversion.h"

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
  // Rows arrive in batches on the GUI thread; a clear leaves the count as it was.
  connect(list_, &QAbstractItemModel::rowsInserted, this, &PageFeed::showRowCount);
}

void PageFeed::showRowCount() {
  if (countBox_) countBox_->setText(QString::number(list_->rowCount()));
}

void PageFeed::resetProgress() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        list_->flushPosted();
        for (QLineEdit* box : {cityBox_.data(), keywordBox_.data(), pageBox_.data()})
          if (box) box->setText(QStringLiteral("0"));
        showRowCount();
      },
      Qt::QueuedConnection);
}

std::pair<std::size_t, std::size_t> PageFeed::handledRows() const {
  std::lock_guard lock(handledMutex_);
  return {handledCount_, handled_.size()};
}

void PageFeed::noteRows(std::size_t first, const std::vector<Row>& rows, bool changed) {
  if (!coordinatePage_) return;
  const PageTexts& texts = pageTexts(*coordinatePage_);
  std::vector<Row> failed;
  {
    std::lock_guard lock(handledMutex_);
    if (handled_.size() < first + rows.size()) handled_.resize(first + rows.size(), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      if (row.size() < 4 || row[3] == texts.waiting) continue;
      if (changed && row[3] != texts.succeededState && row[3] != kOfflineDoneState)
        failed.push_back(failedRowEntry(row[0], row[1], row[3]));
      char& mark = handled_[first + i];
      if (!mark) ++handledCount_;
      mark = 1;
    }
  }
  if (log_ && !failed.empty()) log_->postRows(std::move(failed));
}

void PageFeed::rowsCleared() {
  list_->postClear();
  if (log_) log_->postClear();
  std::lock_guard lock(handledMutex_);
  handled_.clear();
  handledCount_ = 0;
}

void PageFeed::rowsAdded(std::size_t first, const std::vector<Row>& rows) {
  noteRows(first, rows, false);
  list_->postRows(rows);
}

void PageFeed::placesAdded(std::size_t, const std::vector<PlaceRecord>& places) {
  std::vector<Row> rows;
  rows.reserve(places.size());
  for (const PlaceRecord& place : places) rows.push_back(place.fields());
  list_->postRows(std::move(rows));
}

void PageFeed::rowChanged(std::size_t index, const Row& row) {
  noteRows(index, {row}, true);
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

void PageFeed::collectedCount(std::size_t) {}

void PageFeed::requestFailed(const std::string& city, const std::string& keyword, int page,
                             const std::string& message) {
  if (log_) log_->postRows({failedRequestEntry(city, keyword, page, message)});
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

void PageFeed::finished(bool stopped) {
  QMetaObject::invokeMethod(
      this,
      [this, stopped] {
        list_->flushPosted();
        emit runFinished(stopped);
      },
      Qt::QueuedConnection);
}

}  // namespace tessary::app
