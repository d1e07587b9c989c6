#include "app/ListCopy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableView>

#include <algorithm>
#include <vector>

#include "widgets/ResultModel.h"

namespace tessary::app {
namespace {

QString cellText(const QString& text) {
  if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
      !text.contains(QLatin1Char('"')))
    return text;
  QString quoted = text;
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString line(const QStringList& cells) {
  QStringList out;
  for (const QString& cell : cells) out << cellText(cell);
  return out.join(QLatin1Char('\t'));
}

QString rowText(const ResultModel& model, int row) {
  QStringList cells;
  for (int c = 0; c < model.columnCount(); ++c) cells << model.cell(row, c);
  return line(cells);
}

QString allRowsText(const ResultModel& model) {
  QStringList titles;
  for (int c = 0; c < model.columnCount(); ++c) titles << model.columnTitle(c);
  QString text = line(titles) + QLatin1Char('\n');
  for (int r = 0; r < model.rowCount(); ++r) text += rowText(model, r) + QLatin1Char('\n');
  return text;
}

}  // namespace

void addCopyActions(QTableView* view, ResultModel* model) {
  auto* copy = new QAction(QStringLiteral("复制"), view);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);  // the list's own, not the input boxes'
  QObject::connect(copy, &QAction::triggered, view, [view, model] {
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    std::vector<int> rows;
    for (const QModelIndex& index : selected) rows.push_back(index.row());
    if (rows.empty() && view->selectionModel()->currentIndex().isValid())
      rows.push_back(view->selectionModel()->currentIndex().row());
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());  // in the list's order, however they were picked
    QString text;
    for (int row : rows) text += rowText(*model, row) + QLatin1Char('\n');
    if (rows.size() == 1) text.chop(1);  // one row pastes into one row, without a line after it
    QApplication::clipboard()->setText(text);
  });
  auto* copyAll = new QAction(QStringLiteral("复制全部"), view);
  QObject::connect(copyAll, &QAction::triggered, view,
                   [model] { QApplication::clipboard()->setText(allRowsText(*model)); });
  view->addAction(copy);
  view->addAction(copyAll);
  view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace tessary::app
