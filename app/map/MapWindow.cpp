#include "app/map/MapWindow.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "widgets/ResultModel.h"
#include "app/map/MapPoints.h"
#include "app/map/MapView.h"
#include "widgets/PageFiles.h"

namespace tessary::app {
namespace {

constexpr int kListedOutside = 1000;  // a longer list helps nobody; the count says how many
constexpr double kCloseUp = 65536;    // pixels a world unit: about 600 m a pixel, a town in view

QPushButton* button(const char* name, const char* text, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromUtf8(name));
  b->setAutoDefault(false);
  return b;
}

constexpr QSize kOwnSize(960, 680);

}  // namespace

MapWindow::MapWindow(ResultModel& list, QTableView& listView, Page page, const QString& pageCaption,
                     std::function<std::optional<CellCoordinates>()> sourceCells, QWidget* parent)
    : QWidget(parent, Qt::Window), list_(list), listView_(listView) {
  setObjectName(QStringLiteral("地图预览"));
  setWindowTitle(QStringLiteral("地图预览 - ") + pageCaption);
  setAttribute(Qt::WA_DeleteOnClose);

  points_ = new MapPoints(list, page, std::move(sourceCells), this);
  view_ = new MapView(*points_, this);

  auto* fit = button("按钮_适合全部点", "适合全部点", this);
  auto* china = button("按钮_中国全图", "中国全图", this);
  auto* box = button("按钮_框选放大", "框选放大", this);
  box->setCheckable(true);
  box->setToolTip(QStringLiteral("拖出一个方框放大；也可按住Shift或右键拖动"));
  auto* save = button("按钮_保存图片", "保存图片", this);
  counts_ = new QLabel(this);
  counts_->setObjectName(QStringLiteral("标签_点数"));
  outside_ = button("按钮_境外点", "", this);
  outside_->setCheckable(true);
  outside_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
  outside_->setToolTip(QStringLiteral("列出不在中国境内的点：常见原因是经纬度颠倒或坐标系不对"));
  outsideList_ = new QListWidget(this);
  outsideList_->setObjectName(QStringLiteral("列表_境外点"));
  outsideList_->setFixedWidth(260);
  outsideList_->hide();

  auto* tools = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{fit, china, box, save}) tools->addWidget(w);
  tools->addSpacing(12);
  tools->addWidget(counts_);
  tools->addStretch();
  tools->addWidget(outside_);
  auto* body = new QHBoxLayout;
  body->addWidget(view_, 1);
  body->addWidget(outsideList_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(tools);
  layout->addLayout(body, 1);
  resize(kOwnSize);

  connect(fit, &QPushButton::clicked, view_, &MapView::fitToPoints);
  connect(china, &QPushButton::clicked, view_, &MapView::showChina);
  connect(box, &QPushButton::toggled, view_, &MapView::setBoxZoom);
  connect(save, &QPushButton::clicked, this, &MapWindow::saveAsked);
  connect(outside_, &QPushButton::toggled, outsideList_, &QWidget::setVisible);
  connect(outsideList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const auto point = item->data(Qt::UserRole).toULongLong();
    selectRow(points_->row(point));
    if (points_->placed(point))
      view_->setView(QPointF(points_->x(point), points_->y(point)), std::max(view_->scale(), kCloseUp));
  });
  connect(outsideList_, &QListWidget::itemClicked, outsideList_, &QListWidget::itemActivated);
  connect(points_, &MapPoints::changed, this, &MapWindow::showCounts);
  connect(view_, &MapView::pointClicked, this, &MapWindow::selectRow);
  connect(listView_.selectionModel(), &QItemSelectionModel::selectionChanged, this, &MapWindow::selectionChanged);

  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, &QWidget::close);

  showCounts();
  selectionChanged();
}

MapWindow::~MapWindow() = default;

void MapWindow::fitInto(QRect area) {
  // The frame is the window manager's, unknown before the window shows: room for a title bar
  // and borders is kept as a desktop draws them.
  constexpr QSize kFrame(16, 40);
  const QSize room = area.size() - kFrame;
  const QSize size(std::min(kOwnSize.width(), room.width()), std::min(kOwnSize.height(), room.height()));
  resize(size.expandedTo(minimumSizeHint()).boundedTo(room.expandedTo(QSize(1, 1))));
  move(area.x() + std::max(0, (area.width() - width() - kFrame.width()) / 2),
       area.y() + std::max(0, (area.height() - height() - kFrame.height()) / 2));
}

QString MapWindow::outsideText(std::size_t count) {
  return QStringLiteral("%1个点不在中国境内").arg(count);
}

void MapWindow::showCounts() {
  QString text = QStringLiteral("%1行，%2个点").arg(list_.rowCount()).arg(points_->placedCount());
  if (points_->reading()) text += QStringLiteral("（正在读取…）");
  counts_->setText(text);

  const std::size_t outside = points_->outsideCount();
  outside_->setVisible(outside > 0);
  outside_->setText(outsideText(outside));
  if (outside == 0) outside_->setChecked(false);
  // The list is made again only when its count changed: a run's other changes leave it be.
  if (static_cast<std::size_t>(outsideList_->count()) == std::min<std::size_t>(outside, kListedOutside)) return;
  outsideList_->clear();
  for (std::size_t i = 0; i < points_->size() && outsideList_->count() < kListedOutside; ++i) {
    if (!points_->outside(i)) continue;
    auto* item = new QListWidgetItem(points_->label(i), outsideList_);
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(i));
    if (!points_->placed(i)) item->setToolTip(QStringLiteral("坐标超出范围，地图上无法显示"));
  }
}

void MapWindow::selectRow(int row) {
  if (row < 0 || row >= list_.rowCount()) return;
  listView_.selectRow(row);
  listView_.scrollTo(list_.index(row, 0));
}

void MapWindow::selectionChanged() {
  std::vector<int> rows;
  for (const QModelIndex& index : listView_.selectionModel()->selectedRows()) rows.push_back(index.row());
  view_->setHighlightedRows(std::move(rows));
}

bool MapWindow::saveImage(const QString& path, QString& error) {
  if (view_->image().save(path, "PNG")) return true;
  error = QStringLiteral("图片保存失败：") + path;
  return false;
}

void MapWindow::saveAsked() {
  const std::string path = askForFile(this, FileQuestion::SaveMapImage);
  if (path.empty()) return;
  QString error;
  if (!saveImage(QString::fromStdString(path), error)) QMessageBox::information(this, QStringLiteral("提示"), error);
}

}  // namespace tessary::app
