#pragma once
// The rows of one result list. Rows are kept compactly (one UTF-8 string per row) so a
// list can hold a million places. A row may carry cells past the list's columns (a collected
// place's phone, service id, service and keyword): never shown, copied or exported as columns,
// read with cell(). Worker threads post rows and cell changes; they are
// applied on the GUI thread in batches, so a fast job never floods the event loop.

#include <QAbstractTableModel>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessary::app {

class ResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Column {
    QString title;
    int width;
  };

  explicit ResultModel(std::vector<Column> columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  const std::vector<Column>& columns() const { return columns_; }
  // Counts the changes the list has shown (rows added, cells changed, cleared): an export
  // that took the list at one revision holds it while the revision stays.
  std::uint64_t revision() const { return revision_; }
  QString columnTitle(int column) const;

  // GUI thread only.
  int appendRow(const QStringList& cells);  // returns the new row's number
  void setCell(int row, int column, const QString& text);
  QString cell(int row, int column) const;  // a hidden cell too; empty when the row has none
  std::string_view cellText(int row, int column) const;  // the same as UTF-8, without a copy
  void clear();  // also drops rows posted but not yet shown
  // Another set of columns (a merged list's): the list empties, as clear() empties it.
  void setColumns(std::vector<Column> columns);

  // Any thread. Applied in order on the GUI thread soon after; out-of-range changes are
  // ignored.
  void postRows(std::vector<std::vector<std::string>> rows);
  void postCell(int row, int column, std::string text);
  void postRow(int row, std::vector<std::string> cells);
  // Empties the list in order with the posts around it: rows posted after it stay.
  void postClear();

  // Applies everything posted so far (GUI thread); tests and the benchmark call it.
  void flushPosted();
  // Rows posted and not yet applied (any thread): a source faster than the list waits on it.
  std::size_t postedBacklog() const;

  // The list as it shows now, posted rows included (GUI thread): what an export writes.
  // snapshot(n): each row's first n cells, hidden ones included, empty where a row has none.
  std::vector<std::string> titles() const;
  std::vector<std::vector<std::string>> snapshot();
  std::vector<std::vector<std::string>> snapshot(int cells);

 signals:
  // Emitted after posted rows were added, so the view can follow the newest one.
  void rowsArrived(int first, int last);

 private:
  struct Change {
    int row;
    int column;  // -1: the whole row
    std::vector<std::string> cells;
  };

  static std::string pack(const std::vector<std::string>& cells);
  std::string_view field(int row, int column) const;
  void setPacked(int row, int column, std::string_view text);
  void scheduleFlush();

  std::vector<Column> columns_;
  std::uint64_t revision_ = 0;
  std::vector<std::string> rows_;  // cells separated by '\x1f'

  mutable std::mutex postedMutex_;
  std::vector<std::string> postedRows_;
  std::vector<Change> postedChanges_;
  bool clearPosted_ = false;
  std::atomic<bool> flushScheduled_{false};
};

}  // namespace tessary::app
