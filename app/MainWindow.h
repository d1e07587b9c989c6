#pragma once
// The main window "Tessary【免费版】": header band, four pages, key bar, status bar.
// Controls keep their window-table names (ui().按钮_开始采集 ...). Page buttons are bound to
// the page controllers (pages/); the window itself handles the key boxes, the links, the
// announcement line, the pickers and the close query.

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/pages/PageHost.h"
#include "widgets/Page.h"
#include "runs/RunStore.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace tessary {
struct PlaceSource;
}

namespace tessary::app {

class KeyStore;
class ListReopen;
class MapWindow;
class NoticeFetcher;
class PageController;
class PageFeed;
class PickerDialog;
class ResultModel;
class RunLogWindow;
class WindowStore;

class MainWindow;

struct MainWindowOptions {
  std::string keysPath;       // empty: KeyStore::defaultPath()
  bool removeOldShortcut = true;  // the desktop entry earlier versions left in the user's folders
  bool fetchNotice = true;    // the announcement line at start
  std::string storePath;      // the pages' lists and runs; empty: WindowStore::defaultPath()
  // The screen's available area the window fits into; empty: its screen's own (renders and
  // tests set it).
  QSize screenArea;
  // Builds the controller of each page; empty: the program's own pages.
  std::function<std::unique_ptr<PageController>(Page page, PageHost& host)> makePage;
};

class MainWindow : public QMainWindow, public PageHost {
  Q_OBJECT

 public:
  using Options = MainWindowOptions;

  MainWindow() : MainWindow(Options()) {}
  explicit MainWindow(Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  QWidget* widget() override { return this; }
  Ui::MainWindow& ui() const override { return *ui_; }
  PageController* page(Page page) const;
  PageFeed* feed(Page page) const override;
  ResultModel* list(Page page) const override;
  QTableView* listView(Page page) const override;
  // The page's run log, and its window "运行日志" (opened once, then brought forward).
  ResultModel* runLog(Page page) const override;
  RunLogWindow* openRunLog(Page page);
  RunStore& store() const override;
  void waitForList(Page page) const override;
  // The key boxes' text (jobs may read it from any thread) and keys.ini's settings of the section.
  SectionKeys keys(std::string_view section) const override;
  double mergeDistance() const override;

  // The collection page's choice of a source, and the source's key box.
  QRadioButton* sourceButton(const PlaceSource& source) const override;
  QLineEdit* keyBox(const PlaceSource& source) const;

  // The city picker for the chosen map source (AmapCityPicker where a chosen source takes
  // city codes), or the trade picker; both application-modal, without an owner.
  void openCityPicker() override;
  void openTradePicker();

  // Opens the page's map window "地图预览", or brings it to the front; the one open, if any.
  void openMap(Page page);
  MapWindow* mapWindow(Page page) const;

  // Fetches the notice from `url` and shows it when it arrives.
  void startNotice(const std::string& url);

  QTimer* 时钟_公告 = nullptr;  // announcement timer: stopped until the fetch starts

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildLists();
  void buildStatusBar();
  QRect screenArea() const;  // the screen's available area, or the options' for renders and tests
  void fitScreen(QRect area);
  void bindEvents();
  void loadKeys();
  void saveKey(std::string_view section, const QString& text);
  void announcementTick();
  bool anyRunning() const;

  std::unique_ptr<Ui::MainWindow> ui_;
  Options options_;
  std::unique_ptr<KeyStore> keys_;
  std::unique_ptr<WindowStore> store_;  // before the pages, which write to it until they end
  PerPage<std::unique_ptr<PageController>> pages_;
  PerPage<std::unique_ptr<ListReopen>> reopens_;  // end before the store
  PerPage<ResultModel*> lists_{};
  PerPage<QTableView*> views_{};
  PerPage<PageFeed*> feeds_{};
  PerPage<ResultModel*> logs_{};
  PerPage<QPointer<RunLogWindow>> logWindows_;
  PerPage<QPointer<MapWindow>> maps_;
  PerPage<QLineEdit*> statusBoxes_{};

  mutable std::mutex keyMutex_;
  std::map<std::string, std::string, std::less<>> keyTexts_;  // by keys.ini section

  std::unique_ptr<NoticeFetcher> notice_;
  QString noticeText_;
  QString noticeAddress_;
  int noticeScroll_ = 0;

  QPointer<PickerDialog> picker_;
};

}  // namespace tessary::app
