#include "app/RunLog.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ListCopy.h"
#include "app/Startup.h"

namespace tessary::app {

RunLogWindow::RunLogWindow(Page page, const QString& caption, ResultModel* log, QWidget* parent)
    : QDialog(parent), page_(page), caption_(caption), log_(log) {
  setObjectName(QStringLiteral("运行日志_%1").arg(tabIndex(page)));
  setWindowTitle(QStringLiteral("运行日志"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(660, 360);

  summary_ = new QLabel(this);
  auto* view = new QTableView(this);
  view->setModel(log);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(20);
  view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  view->horizontalHeader()->setStretchLastSection(true);
  for (int c = 0; c < log->columnCount(); ++c)
    view->horizontalHeader()->resizeSection(c, log->columns()[static_cast<std::size_t>(c)].width);
  addCopyActions(view, log);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(view);

  connect(log, &QAbstractItemModel::rowsInserted, this, &RunLogWindow::showCount);
  connect(log, &QAbstractItemModel::modelReset, this, &RunLogWindow::showCount);
  connect(log, &QAbstractItemModel::rowsRemoved, this, &RunLogWindow::showCount);
  showCount();
  usePixelFonts(this);
}

void RunLogWindow::showCount() {
  const int n = log_->rowCount();
  if (n > 0)
    summary_->setText(QStringLiteral("%1：共%2条").arg(caption_).arg(n));
  else if (page_ == Page::CollectPlaces)
    summary_->setText(QStringLiteral("%1：没有失败的请求，也没有跳过的城市").arg(caption_));
  else
    summary_->setText(QStringLiteral("%1：没有失败的行").arg(caption_));
}

}  // namespace tessary::app
