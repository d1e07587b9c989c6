#include "app/ListCopy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableView>

#include "app/ResultModel.h"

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
    const QModelIndex current = view->selectionModel()->currentIndex();
    if (current.isValid()) QApplication::clipboard()->setText(rowText(*model, current.row()));
  });
  auto* copyAll = new QAction(QStringLiteral("复制全部"), view);
  QObject::connect(copyAll, &QAction::triggered, view,
                   [model] { QApplication::clipboard()->setText(allRowsText(*model)); });
  view->addAction(copy);
  view->addAction(copyAll);
  view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace tessary::app
