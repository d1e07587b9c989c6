#include "app/RunLog.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ListCopy.h"
#include "app/Startup.h"

namespace tessary::app {
namespace {

bool collection(Page page) {
  return page == Page::CollectPlaces;
}

}  // namespace

std::vector<ResultModel::Column> runLogColumns(Page page) {
  if (collection(page))
    return {{QStringLiteral("城市"), 100},
            {QStringLiteral("关键词"), 100},
            {QStringLiteral("页码"), 60},
            {QStringLiteral("原因"), 380}};
  return {{QStringLiteral("行"), 100}, {QStringLiteral("原因"), 540}};
}

std::vector<std::string> runLogEntry(const RunEvent& event, bool collection) {
  if (collection) {
    std::string page;
    if (event.page > 0)
      page = std::to_string(event.page);
    else if (event.kind == RunEvent::Kind::RequestFailed && !event.city.empty())
      page = "城市查询";
    return {event.city, event.keyword, page, event.message};
  }
  std::string rows;
  if (event.firstRow > 0) {
    rows = std::to_string(event.firstRow);
    if (event.lastRow > event.firstRow) rows += "-" + std::to_string(event.lastRow);
  }
  return {rows, event.message};
}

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
  else if (collection(page_))
    summary_->setText(QStringLiteral("%1：没有失败的请求，也没有跳过的城市").arg(caption_));
  else
    summary_->setText(QStringLiteral("%1：没有失败的行").arg(caption_));
}

}  // namespace tessary::app
