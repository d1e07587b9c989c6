#pragma once
// The handlers of one page's buttons. MainWindow binds every start, stop, clear, import
// and export button to the page's controller, as the page's record (Page.h) names them; the
// collection page and the coordinate pages each have a class under pages/ that overrides what
// it handles. A controller keeps typed pointers to the controls it reads, taken from
// window().ui() when it is made, so a renamed control fails to compile; the controls a record
// names are found by name at run time (a coordinate page's source buttons, the place sources'
// buttons and key boxes), and the page tests click each of them. It reports job progress through its PageFeed.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>

#include "widgets/Page.h"
#include "geo/CellCoordinates.h"

class QPlainTextEdit;

namespace tessary::app {

// The questions before work is discarded: a new run in place of the unfinished one the page
// could continue (the coordinate pages count rows, the collection page places), and 清空 of a
// list that holds rows no export wrote.
inline constexpr const char* kDiscardRunQuestion = "有未完成的任务（已完成%1/%2行），开始新任务将丢弃它。";
inline constexpr const char* kDiscardCollectionQuestion = "有未完成的任务（已采集%1条），开始新任务将丢弃它。";
inline constexpr const char* kClearQuestion = "列表中的%1行还没有导出，清空后无法恢复。确定要清空吗？";

// An input box's whole text, one item a line, lines separated by "\r\n".
std::string inputBoxText(const QPlainTextEdit* box);

class ListExport;
class PageFeed;
class PageHost;

class PageController : public QObject {
  Q_OBJECT

 public:
  PageController(PageHost& host, Page page);

  PageHost& host() const { return host_; }
  Page page() const { return page_; }
  PageFeed& feed() const;

  // True while a job of this page runs; the window then asks before it closes.
  virtual bool running() const { return false; }
  // The system of a conversion page's input lines as its last run read them (the map's view of
  // the list); nothing where that source has no published formula.
  virtual std::optional<CellCoordinates> inputCoordinates() const { return std::nullopt; }
  // When the window reopens on a page whose last run is unfinished: its inputs go back into
  // the page's boxes, so that the start button offers to continue it.
  virtual void restoreInputs() {}
  // When the window closes: what the page holds (typed inputs, choices, ticks) goes to the store,
  // for the page to show again when the window next opens.
  virtual void keepInputs() {}

 public slots:
  virtual void start() {}
  virtual void stop() {}
  virtual void clear() {}
  virtual void importCoordinates() {}
  virtual void exportList() {}
  // The collection page's map source was clicked (Amap, Baidu or Tencent).
  virtual void mapSourceChosen() {}

 protected:
  // The start button's question when the page's last run is unfinished and was given the
  // inputs the page holds now: 是 continues it, 否 starts afresh; closing the box does neither.
  enum class Continuing { Continue, StartAfresh, Neither };
  Continuing askToContinue(const char* question);
  // kDiscardRunQuestion or kDiscardCollectionQuestion, filled in: true when the user lets the
  // unfinished run go.
  bool askToDiscardRun(const QString& question);
  // Before 清空: true when the list holds nothing unexported or the user agrees.
  bool askToClear(const ListExport& exports);

 private:
  PageHost& host_;
  Page page_;
};

}  // namespace tessary::app
