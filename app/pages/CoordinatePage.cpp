#include "app/pages/CoordinatePage.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextDocument>
#include <QThread>

#include "widgets/InputBox.h"
#include "app/pages/PageHost.h"
#include "widgets/PageFeed.h"
#include "widgets/ResultModel.h"
#include "widgets/PageFiles.h"
#include "coords/PageCoordinates.h"
#include "io/CoordinateImport.h"
#include "net/KeyPool.h"
#include "ui_MainWindow.h"

namespace tessary::app {

namespace {

template <typename Widget>
Widget* control(PageHost& window, Control<Widget> member) {
  return member ? window.ui().*member : nullptr;
}

}  // namespace

CoordinatePageController::CoordinatePageController(PageHost& window, Page page)
    : PageController(window, page),
      kind_(*pageRecord(page).coordinates),
      inputBox_(control(window, pageRecord(page).input)),
      sourceGroup_(control(window, pageRecord(page).sources)),
      offlineBox_(control(window, pageRecord(page).offline)),
      run_(std::make_unique<CoordinateRun>(kind_, feed(), window.store())) {
  // The window opens on the page's default source.
  if (QRadioButton* button = sourceButton(*coordinatePageRecord(kind_).source(0))) button->setChecked(true);
}

CoordinatePageController::~CoordinatePageController() {
  run_.reset();  // stops the run and waits for its worker
  if (importer_.joinable()) importer_.join();
}

bool CoordinatePageController::running() const {
  return run_->running();
}

KeySection CoordinatePageController::keySection() const {
  return coordinatePageRecord(kind_).baiduKey ? KeySection::Baidu : KeySection::Tencent;
}

std::string CoordinatePageController::key() const {
  return host().keys(keySection().name).key;
}

QRadioButton* CoordinatePageController::sourceButton(const CoordinateSource& source) const {
  if (!sourceGroup_ || !source.button) return nullptr;
  return sourceGroup_->findChild<QRadioButton*>(QString::fromUtf8(source.button));
}

int CoordinatePageController::selectedSourceCode() const {
  for (const CoordinateSource& source : coordinatePageRecord(kind_).sources) {
    QRadioButton* button = sourceButton(source);
    if (button && button->isChecked()) return source.code;
  }
  return 0;  // the page's default
}

void CoordinatePageController::showNotice(const std::string& text) {
  // The same kind of box the runs' notices use: titled "提示", not blocking the window.
  feed().notice(text);
}

void CoordinatePageController::start() {
  host().waitForList(page());
  RunOptions options;
  options.sourceCode = selectedSourceCode();
  const SectionKeys keys = host().keys(keySection().name);
  options.key = keys.key;
  options.rate = keys.rate;
  options.quota.resetSeconds = keys.quotaResetSeconds;
  options.offline = offlineBox_ && offlineBox_->isChecked();
  const int sourceCode = options.sourceCode;
  const std::string input = inputBoxText(inputBox_);
  Continuing answer = Continuing::StartAfresh;
  // Without a key the run cannot go on either; starting says what is missing.
  if ((options.offline || !splitKeys(options.key).empty()) && run_->canContinue(input, sourceCode, options.offline))
    answer = askToContinue(pageTexts(kind_).continueQuestion);
  else if (run_->hasUnfinishedRun() && run_->refusal(input, options).empty() && !askToDiscardUnfinishedRun())
    return;
  if (answer == Continuing::Neither) return;
  std::string refusal = answer == Continuing::Continue ? run_->resume(std::move(options))
                                                       : run_->start(input, std::move(options));
  if (!refusal.empty())
    showNotice(refusal);
  else
    runSourceCode_ = sourceCode;
}

std::optional<CellCoordinates> CoordinatePageController::inputCoordinates() const {
  return sourceCoordinates(kind_, runSourceCode_);
}

bool CoordinatePageController::askToDiscardUnfinishedRun() {
  RunStore& store = host().store();
  const std::string list = pageTexts(kind_).list;
  const std::size_t done = store.rowCount(list, stateBit(ItemState::Done) | stateBit(ItemState::Refused));
  return askToDiscardRun(QString::fromUtf8(kDiscardRunQuestion).arg(done).arg(store.rowCount(list)));
}

void CoordinatePageController::stop() {
  // The worker writes the stopped status itself once it has let go, within a second.
  run_->stop();
}

void CoordinatePageController::clear() {
  host().waitForList(page());
  if (!askToClear(export_)) return;
  // A running run is stopped first (bounded by its one-second stop); then the list empties.
  run_->clear();
}

void CoordinatePageController::importCoordinates() {
  if (importing_) return;  // one file at a time; the first one's text is on its way
  std::string path = askForFile(host().widget(), FileQuestion::ImportCoordinates);
  if (path.empty()) return;
  fillInputBox([path] { return importCoordinateFile(path); });
}

void CoordinatePageController::restoreInputs() {
  if (!run_->hasUnfinishedRun()) return;
  RunStore& store = host().store();
  const std::string list = pageTexts(kind_).list;
  std::map<std::string, std::string> inputs = store.lastRun(list)->inputs;
  const int code = std::atoi(inputs["source"].c_str());
  if (const CoordinateSource* source = coordinatePageRecord(kind_).source(code))
    if (QRadioButton* button = sourceButton(*source)) button->setChecked(true);
  if (offlineBox_) offlineBox_->setChecked(inputs["offline"] == "1");
  runSourceCode_ = code;
  // The run's lines are its header and the list's sources, in order.
  fillInputBox([&store, list, header = inputs["header"]] {
    ImportResult lines{true, header.empty() ? "" : header + "\n", {}};
    constexpr std::size_t kSlice = 10000;
    for (std::size_t from = 0;; from += kSlice) {
      std::vector<StoredRow> rows = store.rows(list, from, kSlice);
      for (const StoredRow& row : rows) lines.text += CoordinateJob::fromStored(row).source + "\n";
      if (rows.size() < kSlice) break;
    }
    return lines;
  });
}

void CoordinatePageController::fillInputBox(std::function<ImportResult()> read) {
  if (importer_.joinable()) importer_.join();
  importing_ = true;
  // Reading, decoding and laying the text into a document take seconds for a big file; all of
  // it happens off the GUI thread, which only swaps the finished content in.
  QFont font = inputBox_->document()->defaultFont();
  QThread* gui = thread();
  importer_ = std::thread([this, read = std::move(read), font, gui] {
    ImportResult result = read();
    auto content = std::make_shared<InputBox::Content>();
    if (result.ok) *content = InputBox::prepare(std::move(result.text), font, gui);
    // Should the page go away first, the call is dropped and the content freed with it.
    QMetaObject::invokeMethod(
        this,
        [this, content, ok = result.ok, message = std::move(result.message)] {
          importRead(ok ? content.get() : nullptr, message);
        },
        Qt::QueuedConnection);
  });
}

void CoordinatePageController::importRead(InputBox::Content* content, const std::string& message) {
  importing_ = false;
  if (!content) {
    // The box keeps what the user typed; the message says which file failed and why.
    showNotice(message);
    return;
  }
  inputBox_->showContent(std::move(*content));
}

void CoordinatePageController::exportList() {
  host().waitForList(page());
  export_.start(host().widget(), *feed().list(), feed(), page());
}

}  // namespace tessary::app
