// The window's own part: it builds the four lists and the status bar, makes a controller for
// each page (pages/Pages.cpp) and binds the page buttons to it, reopens every page from the
// store, and handles what belongs to no page: the key boxes and keys.ini, the pickers, the
// announcement line, the links and the close query. What a page does is its controller's.
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <span>

#include "app/KeyStore.h"
#include "app/Links.h"
#include "app/ListCopy.h"
#include "app/ListReopen.h"
#include "app/Notice.h"
#include "app/pages/PageController.h"
#include "widgets/PageFeed.h"
#include "widgets/Questions.h"
#include "app/Pickers.h"
#include "widgets/ResultModel.h"
#include "app/RunLog.h"
#include "app/Startup.h"
#include "app/StatusLine.h"
#include "app/WindowStore.h"
#include "app/map/MapWindow.h"
#include "app/pages/Pages.h"
#include "collect/PlaceSource.h"
#include "collect/PlaceRecord.h"
#include "ui_MainWindow.h"

namespace tessary::app {
namespace {

// The outer size 1000 x 670 less a fixed frame of 3 pixels and a caption bar.
constexpr QSize kOuterSize(1000, 670);
constexpr QSize kClientSize(994, 642);
constexpr int kRowHeight = 20;

// The core's column titles with the widths the lists show them at.
std::vector<ResultModel::Column> columnsOf(const PageRecord& page) {
  std::span<const char* const> titles = kPlaceColumns;
  if (page.coordinates) titles = pageTexts(*page.coordinates).columns;
  std::vector<ResultModel::Column> columns;
  for (std::size_t i = 0; i < titles.size(); ++i)
    columns.push_back({QString::fromUtf8(titles[i]), page.columnWidths.at(i)});
  return columns;
}

}  // namespace

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()), options_(std::move(options)) {
  ui_->setupUi(this);
  setFixedWindow(this, kClientSize);

  QFont tabFont(QStringLiteral("新宋体"));
  tabFont.setPixelSize(12);
  ui_->高级选择夹1->tabBar()->setFont(tabFont);
  ui_->高级选择夹1->setCurrentIndex(tabIndex(Page::CollectPlaces));

  时钟_公告 = new QTimer(this);
  时钟_公告->setObjectName(QStringLiteral("时钟_公告"));
  时钟_公告->setInterval(0);

  buildLists();
  buildStatusBar();
  fitScreen(screenArea());
  // After the lists have their models: a view polished on the way keeps the font it had.
  usePixelFonts(this);
  // Tab goes from input to input: the boxes a run writes (状态, 当前城市, 成功采集...) take a click
  // (to copy from them), not the Tab key.
  for (QLineEdit* box : findChildren<QLineEdit*>())
    if (box->isReadOnly()) box->setFocusPolicy(Qt::ClickFocus);

  store_ = std::make_unique<WindowStore>(options_.storePath);
  for (Page page : kAllPages)
    pages_[slot(page)] = options_.makePage ? options_.makePage(page, *this) : makePage(page, *this);

  bindEvents();

  // The window reopens as it was left; an unfinished run's inputs go back into their boxes, so
  // that the start button offers to continue it.
  for (Page page : kAllPages) {
    reopens_[slot(page)] = std::make_unique<ListReopen>(store(), page, *feed(page));
    pages_[slot(page)]->restoreInputs();
  }
  if (!store_->problem().isEmpty()) feed(Page::CollectPlaces)->notice(store_->problem().toStdString());

  // The window's start-up work: keys, the desktop entry earlier versions left, announcement.
  keys_ = std::make_unique<KeyStore>(options_.keysPath.empty() ? KeyStore::defaultPath() : options_.keysPath);
  loadKeys();
  if (options_.removeOldShortcut) removeOldShortcut();
  if (options_.fetchNotice) startNotice(noticeUrl());
}

MainWindow::~MainWindow() {
  if (picker_) picker_->close();
  for (auto& page : pages_)
    if (page) page->keepInputs();
  // Map windows read their page's list and controller: they go before those do.
  for (auto& map : maps_) delete map;
  for (auto& page : pages_)
    if (page && page->running()) page->stop();
}

PageController* MainWindow::page(Page page) const {
  return pages_[slot(page)].get();
}
PageFeed* MainWindow::feed(Page page) const {
  return feeds_[slot(page)];
}
ResultModel* MainWindow::list(Page page) const {
  return lists_[slot(page)];
}
QTableView* MainWindow::listView(Page page) const {
  return views_[slot(page)];
}
RunStore& MainWindow::store() const {
  return store_->store();
}

void MainWindow::waitForList(Page page) const {
  if (const auto& reopen = reopens_[slot(page)]) reopen->wait();
}

ResultModel* MainWindow::runLog(Page page) const {
  return logs_[slot(page)];
}

RunLogWindow* MainWindow::openRunLog(Page page) {
  QPointer<RunLogWindow>& shown = logWindows_[slot(page)];
  if (!shown) shown = new RunLogWindow(page, ui_->高级选择夹1->tabText(tabIndex(page)), runLog(page), this);
  shown->show();
  shown->raise();
  shown->activateWindow();
  return shown;
}

void MainWindow::buildLists() {
  for (Page page : kAllPages) {
    const PageRecord& record = pageRecord(page);
    const std::size_t idx = slot(page);
    QTableView* view = views_[idx] = (*ui_).*record.list;
    statusBoxes_[idx] = (*ui_).*record.status;
    auto* model = new ResultModel(columnsOf(record), this);
    lists_[idx] = model;
    feeds_[idx] = new PageFeed(model, statusBoxes_[idx], this, this);
    logs_[idx] = new ResultModel(runLogColumns(page), this);
    feeds_[idx]->setRunLog(logs_[idx], page == Page::CollectPlaces);
    statusBoxes_[idx]->installEventFilter(this);  // a double click opens the run log
    if (page == Page::CollectPlaces)
      feeds_[idx]->setProgressBoxes(ui_->编辑框_当前城市, ui_->编辑框_当前关键词, ui_->编辑框_页码,
                                    ui_->编辑框_成功采集);
    view->setModel(model);
    view->setSortingEnabled(false);
    view->setTabKeyNavigation(false);
    view->setAlternatingRowColors(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < model->columnCount(); ++c)
      header->resizeSection(c, model->columns()[static_cast<std::size_t>(c)].width);
    QHeaderView* rows = view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setMinimumSectionSize(kRowHeight);
    addCopyActions(view, model);
    // The list follows the newest row as a job adds them; 编号 widens when its numbers outgrow
    // the column (past 10,000 rows it would read "100…").
    connect(model, &ResultModel::rowsArrived, view, [view, model] {
      view->scrollToBottom();
      QHeaderView* header = view->horizontalHeader();
      const int needed = view->fontMetrics().horizontalAdvance(QString::number(model->rowCount())) + 12;
      if (header->sectionSize(0) < needed) header->resizeSection(0, needed);
    });
  }
}

void MainWindow::buildStatusBar() {
  new StatusLine(*this, ui_->状态条1);  // the status bar owns it
}

// A screen smaller than the window (a laptop's 1366 x 768 at 125% or 150%) would leave the lower
// controls and the status bar out of reach. Only then the window shrinks to the screen and what
// lies above the status bar scrolls; the controls keep their places within it.
QRect MainWindow::screenArea() const {
  if (!options_.screenArea.isEmpty()) return QRect(QPoint(0, 0), options_.screenArea);
  if (QScreen* screen = this->screen()) return screen->availableGeometry();
  return QRect(QPoint(0, 0), kOuterSize);
}

void MainWindow::fitScreen(QRect area) {
  const QSize room = area.size() - (kOuterSize - kClientSize);
  if (room.width() >= kClientSize.width() && room.height() >= kClientSize.height()) return;
  const int statusHeight = ui_->状态条1->sizeHint().height();
  QWidget* content = takeCentralWidget();
  content->setFixedSize(kClientSize.width(), kClientSize.height() - statusHeight);
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(QStringLiteral("窗口滚动区"));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidget(content);
  setCentralWidget(scroller);
  // Only the height short: the window keeps its width and takes the vertical bar beside it.
  const int bar = scroller->verticalScrollBar()->sizeHint().width();
  const int width = room.height() >= kClientSize.height() ? std::min(room.width(), kClientSize.width())
                                                          : std::min(room.width(), kClientSize.width() + bar);
  setFixedSize(width, std::min(room.height(), kClientSize.height()));
  move(area.x() + std::max(0, (room.width() - width) / 2), area.y());
}

void MainWindow::bindEvents() {
  Ui::MainWindow& u = *ui_;
  auto bind = [this](QPushButton* button, Page page, void (PageController::*handler)()) {
    connect(button, &QPushButton::clicked, this->page(page), handler);
  };
  for (Page page : kAllPages) {
    const PageRecord& record = pageRecord(page);
    bind(u.*record.start, page, &PageController::start);
    bind(u.*record.stop, page, &PageController::stop);
    bind(u.*record.clear, page, &PageController::clear);
    bind(u.*record.exportList, page, &PageController::exportList);
    if (record.importList) bind(u.*record.importList, page, &PageController::importCoordinates);
    // Every page's map: a button in its action group, and the list's context menu.
    connect(u.*record.map, &QPushButton::clicked, this, [this, page] { openMap(page); });
    auto* action = new QAction(QStringLiteral("地图预览"), listView(page));
    connect(action, &QAction::triggered, this, [this, page] { openMap(page); });
    listView(page)->addAction(action);
  }
  for (const PlaceSource* source : placeSources())
    if (QRadioButton* button = sourceButton(*source); button && source->cityCodes == CityCodes::Needed)
      connect(button, &QRadioButton::clicked, page(Page::CollectPlaces), &PageController::mapSourceChosen);

  connect(u.按钮_导入城市名, &QPushButton::clicked, this, [this] { openCityPicker(); });
  connect(u.按钮_添加行业词, &QPushButton::clicked, this, [this] { openTradePicker(); });
  connect(u.按钮_安全退出, &QPushButton::clicked, this, &QWidget::close);
  connect(u.按钮_反馈建议, &QPushButton::clicked, this, [] { OpenInBrowser(links::feedbackPage()); });

  for (const PlaceSource* source : placeSources())
    if (QLineEdit* box = keyBox(*source))
      connect(box, &QLineEdit::textChanged, this,
              [this, section = source->keySection](const QString& t) { saveKey(section, t); });

  for (QLabel* label : {u.透明标签13, u.透明标签_公告, u.透明标签10, u.透明标签12}) label->installEventFilter(this);
  connect(时钟_公告, &QTimer::timeout, this, &MainWindow::announcementTick);

  // Esc asks the window to close, from whichever control has the focus.
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  esc->setContext(Qt::WindowShortcut);
  connect(esc, &QShortcut::activated, this, &QWidget::close);

  // Enter presses the button that has the focus, as Space does; no button is a default one.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->installEventFilter(this);
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      if (button->isEnabled()) button->click();
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (Page page : kAllPages)
      if (watched == statusBoxes_[slot(page)]) {
        openRunLog(page);
        return true;
      }
  }
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == ui_->透明标签13) {
      OpenInBrowser(links::homePage());
    } else if (watched == ui_->透明标签10) {
      OpenInBrowser(links::baiduKeyPage());
    } else if (watched == ui_->透明标签12) {
      OpenInBrowser(links::tencentKeyPage());
    } else if (watched == ui_->透明标签_公告) {
      if (!noticeAddress_.isEmpty()) OpenInBrowser(noticeAddress_);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::loadKeys() {
  std::map<std::string, std::string, std::less<>> texts;
  for (const PlaceSource* source : placeSources())
    texts[source->keySection] = keys_->load(source->keySection).toStdString();
  {
    // Showing what the file holds is no change to save back.
    for (const PlaceSource* source : placeSources())
      if (QLineEdit* box = keyBox(*source)) {
        QSignalBlocker quiet(box);
        box->setText(QString::fromStdString(texts[source->keySection]));
      }
  }
  {
    std::lock_guard lock(keyMutex_);
    keyTexts_ = std::move(texts);
  }
  // Empty key boxes would say there are no keys: the user must learn that the file is there and
  // why it cannot be read, once, in a box that stays until read (a page's status line is
  // replaced by the next run's texts).
  if (const std::string problem = keys_->problem(); !problem.empty())
    feed(Page::CollectPlaces)
        ->notice(problem + "，其中的密钥没有载入，在密钥框中输入的密钥也不能保存到该文件；请检查该文件");
}

QRadioButton* MainWindow::sourceButton(const PlaceSource& source) const {
  return findChild<QRadioButton*>(QStringLiteral("单选框_") + QString::fromUtf8(source.caption));
}

QLineEdit* MainWindow::keyBox(const PlaceSource& source) const {
  return findChild<QLineEdit*>(QString::fromUtf8(source.keyBox));
}

void MainWindow::saveKey(std::string_view section, const QString& text) {
  {
    std::lock_guard lock(keyMutex_);
    keyTexts_[std::string(section)] = text.toStdString();
  }
  keys_->save(section, text);  // failures are silent
}

SectionKeys MainWindow::keys(std::string_view section) const {
  SectionKeys keys;
  {
    std::lock_guard lock(keyMutex_);
    if (auto it = keyTexts_.find(section); it != keyTexts_.end()) keys.key = it->second;
  }
  keys.rate = keys_->rate(section);
  keys.quotaResetSeconds = keys_->quotaReset(section);
  return keys;
}

double MainWindow::mergeDistance() const {
  return keys_->mergeDistance();
}

void MainWindow::openCityPicker() {
  if (picker_ && picker_->isVisible()) return;  // a closed one may await deletion
  const auto& sources = placeSources();
  if (std::any_of(sources.begin(), sources.end(), [this](const PlaceSource* source) {
        const QRadioButton* button = sourceButton(*source);
        return button && button->isChecked() && source->cityCodes != CityCodes::Unused;
      }))
    picker_ = new AmapCityPicker(ui_->编辑框_城市名);
  else
    picker_ = new CityPicker(ui_->编辑框_城市名);
  picker_->setWindowModality(Qt::ApplicationModal);
  picker_->show();
}

void MainWindow::openTradePicker() {
  if (picker_ && picker_->isVisible()) return;  // a closed one may await deletion
  picker_ = new TradePicker(ui_->编辑框_关键词);
  picker_->setWindowModality(Qt::ApplicationModal);
  picker_->show();
}

void MainWindow::openMap(Page page) {
  QPointer<MapWindow>& map = maps_[slot(page)];
  if (!map) {
    PageController* controller = this->page(page);
    map = new MapWindow(
        *list(page), *listView(page), page, ui_->高级选择夹1->tabText(tabIndex(page)),
        [controller] { return controller->inputCoordinates(); }, this);
    map->fitInto(screenArea());
  }
  map->show();
  map->raise();
  map->activateWindow();
}

MapWindow* MainWindow::mapWindow(Page page) const {
  return maps_[slot(page)];
}

void MainWindow::startNotice(const std::string& url) {
  notice_ = std::make_unique<NoticeFetcher>();
  notice_->start(url);
  时钟_公告->setInterval(100);
  时钟_公告->start();
}

void MainWindow::announcementTick() {
  QLabel* line = ui_->透明标签_公告;
  if (noticeText_.isEmpty()) {
    if (!notice_ || !notice_->finished()) return;
    auto notice = notice_->result();
    if (!notice || notice->text.empty()) {
      时钟_公告->stop();  // nothing to show: the line stays as it was
      return;
    }
    noticeText_ = QString::fromStdString(notice->text);
    noticeAddress_ = QString::fromStdString(notice->address).trimmed();
    line->setText(noticeText_);
    if (!noticeAddress_.isEmpty()) line->setCursor(Qt::PointingHandCursor);
    line->setToolTip(noticeAddress_.isEmpty() ? QString() : noticeAddress_);
    if (QFontMetrics(line->font()).horizontalAdvance(noticeText_) <= line->width()) {
      时钟_公告->stop();
      return;
    }
    时钟_公告->setInterval(250);  // too long for the line: let it run along
    return;
  }
  const QString gap = QStringLiteral("        ");
  const QString loop = noticeText_ + gap;
  noticeScroll_ = (noticeScroll_ + 1) % loop.size();
  line->setText(loop.mid(noticeScroll_) + loop.left(noticeScroll_));
}

bool MainWindow::anyRunning() const {
  for (const auto& page : pages_)
    if (page && page->running()) return true;
  return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (anyRunning()) {
    auto answer = ask(this, QStringLiteral("任务正在运行，退出将停止任务，下次打开后可接着继续。确定要退出吗？"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
    for (auto& page : pages_)
      if (page->running()) page->stop();
  }
  if (picker_) picker_->close();
  event->accept();
}

}  // namespace tessary::app
