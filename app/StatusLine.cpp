#include "app/StatusLine.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>

#include "app/MainWindow.h"
#include "app/pages/PageController.h"
#include "widgets/PageFeed.h"
#include "widgets/ResultModel.h"
#include "ui_MainWindow.h"

namespace tessary::app {
namespace {

const char* const kWelcome = "欢迎使用 Tessary：百度、高德、腾讯地图地点采集与坐标转换";
const char* const kTerms = "数据来自各地图开放服务，请遵守其使用条款";

QLabel* part(QStatusBar* bar, int n, int width) {
  auto* label = new QLabel(bar);
  label->setObjectName(QStringLiteral("状态条1_%1").arg(n));
  label->setFixedWidth(width);
  label->setFont(QApplication::font());
  bar->addWidget(label);
  return label;
}

}  // namespace

StatusLine::StatusLine(MainWindow& window, QStatusBar* bar) : QObject(bar), window_(window) {
  bar->setSizeGripEnabled(false);
  progress_ = part(bar, 1, 570);
  log_ = part(bar, 2, 500);
  log_->setTextFormat(Qt::RichText);
  connect(log_, &QLabel::linkActivated, this, [this] { window_.openRunLog(shownPage()); });
  connect(window_.ui().高级选择夹1, &QTabWidget::currentChanged, this, &StatusLine::refresh);
  for (Page page : kAllPages) {
    PageFeed* feed = window_.feed(page);
    connect(feed, &PageFeed::rowProgressChanged, this, &StatusLine::refresh);
    connect(feed, &PageFeed::runFinished, this, &StatusLine::refresh);
    ResultModel* log = window_.runLog(page);
    connect(log, &QAbstractItemModel::rowsInserted, this, &StatusLine::refresh);
    connect(log, &QAbstractItemModel::modelReset, this, &StatusLine::refresh);
  }
  refresh();
}

Page StatusLine::shownPage() const {
  return kAllPages[static_cast<std::size_t>(std::max(0, window_.ui().高级选择夹1->currentIndex()))];
}

void StatusLine::refresh() {
  const Page page = shownPage();
  std::optional<RunProgress> progress = window_.feed(page)->rowProgress();
  const PageController* controller = window_.page(page);  // none while the window is being built
  if (progress && !(controller && controller->running())) progress->secondsLeft.reset();
  const bool running = controller && controller->running();
  QString text = progress && progress->total > 0
                     ? QStringLiteral("进度：") + QString::fromStdString(progressText(*progress))
                     : QString::fromUtf8(kWelcome);
  // The run's estimate of its requests, in view while it goes rather than in a tooltip.
  // A merged list's counts in full, which the narrow 状态 box cuts.
  if (!running && !window_.feed(page)->summary().isEmpty()) text = window_.feed(page)->summary();
  if (running && !window_.feed(page)->estimate().isEmpty())
    text = (progress && progress->total > 0 ? text + QStringLiteral("　") : QString()) + QStringLiteral("预计") +
           window_.feed(page)->estimate();
  progress_->setText(text);
  progress_->setToolTip(progress_->fontMetrics().horizontalAdvance(text) > progress_->width() ? text : QString());

  const int entries = window_.runLog(page)->rowCount();
  const QString link = entries ? QStringLiteral("运行日志(%1)").arg(entries) : QStringLiteral("运行日志");
  log_->setText(QStringLiteral("<a href=\"log\">%1</a>　%2").arg(link, QString::fromUtf8(kTerms)));
}

}  // namespace tessary::app
