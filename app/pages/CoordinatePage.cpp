#include "app/pages/CoordinatePage.h"

#include <QCheckBox>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextDocument>
#include <QThread>

#include "app/MainWindow.h"
#include "app/PageFeed.h"
#include "app/ResultModel.h"
#include "app/pages/PageFiles.h"
#include "coords/PageCoordinates.h"
#include "io/CoordinateImport.h"
#include "net/KeyPool.h"

namespace tessary::app {

const std::vector<SourceButton>& sourceButtons(CoordinatePage page) {
  static const std::vector<SourceButton> tencent{
      {"单选框_GPS坐标转腾讯坐标", 1},       {"单选框_搜狗经纬度转腾讯坐标", 2},  {"单选框_百度经纬度转腾讯坐标", 3},
      {"单选框_图吧坐标转腾讯坐标", 4},      {"单选框_google高德坐标转腾讯坐标", 5}, {"单选框_sogou墨卡托转腾讯坐标", 6},
  };
  static const std::vector<SourceButton> baidu{{"单选框_原始坐标转百度坐标", 1}, {"单选框_谷歌坐标转百度坐标", 3}};
  static const std::vector<SourceButton> none;
  switch (page) {
    case CoordinatePage::TencentConversion: return tencent;
    case CoordinatePage::BaiduConversion: return baidu;
    case CoordinatePage::ReverseGeocoding: return none;
  }
  return none;
}

CoordinatePageController::CoordinatePageController(MainWindow& window, Page page, CoordinatePage kind,
                                                   QPlainTextEdit* inputBox, QWidget* sourceGroup,
                                                   QCheckBox* offlineBox)
    : PageController(window, page),
      kind_(kind),
      inputBox_(inputBox),
      sourceGroup_(sourceGroup),
      offlineBox_(offlineBox),
      run_(std::make_unique<CoordinateRun>(kind, feed(), window.store())) {}

CoordinatePageController::~CoordinatePageController() {
  run_.reset();  // stops the run and waits for its worker
  if (importer_.joinable()) importer_.join();
}

bool CoordinatePageController::running() const {
  return run_->running();
}

std::string CoordinatePageController::key() const {
  return kind_ == CoordinatePage::BaiduConversion ? window().baiduKey() : window().tencentKey();
}

int CoordinatePageController::selectedSourceCode() const {
  if (!sourceGroup_) return 0;
  for (const SourceButton& choice : sourceButtons(kind_)) {
    auto* button = sourceGroup_->findChild<QRadioButton*>(QString::fromUtf8(choice.control));
    if (button && button->isChecked()) return choice.code;
  }
  return 0;  // the page's default
}

void CoordinatePageController::showNotice(const std::string& text) {
  // The same kind of box the runs' notices use: titled "提示", not blocking the window.
  feed().notice(text);
}

const char* continueQuestion(CoordinatePage kind) {
  return kind == CoordinatePage::ReverseGeocoding
             ? "上次的解析没有完成，是否继续？\n\n是：接着上次解析，只发送等待中和失败的行\n否：重新开始，列表将被替换"
             : "上次的转换没有完成，是否继续？\n\n是：接着上次转换，只发送等待中和失败的行\n否：重新开始，列表将被替换";
}

void CoordinatePageController::start() {
  window().waitForList(page());
  RunOptions options;
  options.sourceCode = selectedSourceCode();
  options.key = key();
  options.rate = window().keyRate(kind_ != CoordinatePage::BaiduConversion);
  options.offline = offlineBox_ && offlineBox_->isChecked();
  const int sourceCode = options.sourceCode;
  const std::string input = inputBoxText(inputBox_);
  Continuing answer = Continuing::StartAfresh;
  // Without a key the run cannot go on either; starting says what is missing.
  if ((options.offline || !splitKeys(options.key).empty()) && run_->canContinue(input, sourceCode, options.offline))
    answer = askToContinue(continueQuestion(kind_));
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

void CoordinatePageController::stop() {
  // The worker writes the stopped status itself once it has let go, within a second.
  run_->stop();
}

void CoordinatePageController::clear() {
  window().waitForList(page());
  // A running run is stopped first (bounded by its one-second stop); then the list empties.
  run_->clear();
}

void CoordinatePageController::importCoordinates() {
  if (importing_) return;  // one file at a time; the first one's text is on its way
  std::string path = askForFile(&window(), FileQuestion::ImportCoordinates);
  if (path.empty()) return;
  fillInputBox([path] { return importCoordinateFile(path); });
}

void CoordinatePageController::restoreInputs() {
  if (!run_->hasUnfinishedRun()) return;
  RunStore& store = window().store();
  const std::string list = pageTexts(kind_).list;
  std::map<std::string, std::string> inputs = store.lastRun(list)->inputs;
  const int code = std::atoi(inputs["source"].c_str());
  if (sourceGroup_)
    for (const SourceButton& choice : sourceButtons(kind_))
      if (choice.code == code)
        if (auto* button = sourceGroup_->findChild<QRadioButton*>(QString::fromUtf8(choice.control)))
          button->setChecked(true);
  if (offlineBox_) offlineBox_->setChecked(inputs["offline"] == "1");
  runSourceCode_ = code;
  // The run's lines are the list's sources, in order.
  fillInputBox([&store, list] {
    ImportResult lines{true, {}, {}};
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
  // it happens off the GUI thread, which only swaps the finished document in.
  QFont font = inputBox_->document()->defaultFont();
  QThread* gui = thread();
  importer_ = std::thread([this, read = std::move(read), font, gui] {
    ImportResult result = read();
    auto document = std::make_shared<std::unique_ptr<QTextDocument>>();
    if (result.ok) {
      *document = std::make_unique<QTextDocument>();
      (*document)->setDefaultFont(font);
      (*document)->setPlainText(QString::fromStdString(result.text));
      result.text = {};
      (*document)->moveToThread(gui);
    }
    // Should the page go away first, the call is dropped and the document freed with it.
    QMetaObject::invokeMethod(
        this, [this, document, message = std::move(result.message)] { importRead(std::move(*document), message); },
        Qt::QueuedConnection);
  });
}

void CoordinatePageController::importRead(std::unique_ptr<QTextDocument> document, const std::string& message) {
  importing_ = false;
  if (!document) {
    // The box keeps what the user typed; the message says which file failed and why.
    showNotice(message);
    return;
  }
  document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
  // The box frees its own first document when it is replaced; the guard sees that.
  QPointer<QTextDocument> previous = inputBox_->document();
  QTextDocument* next = document.release();
  next->setParent(inputBox_);
  inputBox_->setDocument(next);
  // A document of an earlier import is ours to free.
  if (previous && previous != next && previous->parent() == inputBox_) previous->deleteLater();
}

void CoordinatePageController::exportList() {
  window().waitForList(page());
  export_.start(&window(), *feed().list(), feed(), page());
}

}  // namespace tessary::app
