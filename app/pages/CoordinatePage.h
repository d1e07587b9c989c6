#pragma once
// The controller of the coordinate pages (百度坐标转换, 腾讯坐标转换, 坐标地址解析): a
// CoordinateRun fed by the page's input box, source buttons and key; stop, clear, import into
// the input box and export of the result list. The pages differ only in their records: the
// window's (app/Page.h) names their controls, the core's (coords/CoordinatePages.h) the rest.

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "widgets/InputBox.h"
#include "app/pages/PageController.h"
#include "app/pages/ListExport.h"
#include "coords/CoordinateRun.h"
#include "io/CoordinateImport.h"
#include "io/KeysFile.h"

class QCheckBox;
class QRadioButton;
class QWidget;

namespace tessary::app {

class CoordinatePageController : public PageController {
  Q_OBJECT

 public:
  // The page's controls are those its record names.
  CoordinatePageController(PageHost& host, Page page);
  ~CoordinatePageController() override;

  CoordinatePage kind() const { return kind_; }
  bool running() const override;
  // The page's run (rows and status as the engine holds them).
  const CoordinateRun& run() const { return *run_; }
  // True while an import or an export works off the GUI thread.
  bool busyWithFile() const { return importing_ || export_.busy(); }
  std::optional<CellCoordinates> inputCoordinates() const override;

 public slots:
  void start() override;
  void stop() override;
  void clear() override;
  void importCoordinates() override;
  void exportList() override;
  void restoreInputs() override;

 private:
  // keys.ini's section of the keys this page's service takes.
  KeySection keySection() const;
  std::string key() const;
  int selectedSourceCode() const;
  QRadioButton* sourceButton(const CoordinateSource& source) const;
  void showNotice(const std::string& text);
  // Before a start replaces the unfinished run: its rows done and all its rows in the question.
  bool askToDiscardUnfinishedRun();
  // Runs `read` off the GUI thread and puts its text into the input box (or shows its message).
  void fillInputBox(std::function<ImportResult()> read);
  // Shows the content read (nullptr: the read failed, and the message says why).
  void importRead(InputBox::Content* content, const std::string& message);

  const CoordinatePage kind_;
  InputBox* const inputBox_;
  QWidget* const sourceGroup_;   // nullptr: the page offers no choice
  QCheckBox* const offlineBox_;  // nullptr: the page has no "离线转换" box
  std::unique_ptr<CoordinateRun> run_;
  int runSourceCode_ = 0;  // the source of the rows in the list: the last run's
  std::thread importer_;
  std::atomic<bool> importing_{false};
  ListExport export_;
};

}  // namespace tessary::app
