#include "cli/CoordinateCommand.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "coords/PageCoordinates.h"

namespace tessary::cli {

// The status and rows handled on the progress line; dropped keys and what the page would put
// in a "提示" box as lines.
class CoordinateProgress : public RunListener {
 public:
  CoordinateProgress(Console& console, const PageTexts& texts) : console_(console), texts_(texts) {}
  void rowsAdded(std::size_t first, const std::vector<Row>& rows) override {
    show(std::to_string(first + rows.size()), false);
  }
  void rowChanged(std::size_t, const Row&) override {}
  void rowProgress(const RunProgress& progress) override { show(progressText(progress), false); }
  void statusText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    status_ = text;
    console_.progress(status_, true);
  }
  void logged(const RunEvent& event) override {
    if (event.kind == RunEvent::Kind::KeyDropped || event.kind == RunEvent::Kind::KeyDay) console_.line(event.text());
  }
  void quotaText(const std::string& text) override { quota_.show(text); }
  void notice(const std::string& text) override {
    if (text != texts_.completedNotice) console_.line(text);
  }
  void finished(const RunOutcome& outcome) override {
    console_.clearProgress();
    std::lock_guard lock(mutex_);
    if (outcome.end == RunEnd::Stopped && !inputRefused_) console_.line(status_);
  }
  // The run stops because its input did: the input's message says why, not the stop.
  void inputRefused() { inputRefused_ = true; }

 private:
  void show(const std::string& count, bool now) {
    std::lock_guard lock(mutex_);
    console_.progress(status_ + " " + count, now);
  }

  Console& console_;
  QuotaLines quota_{console_};
  const PageTexts& texts_;
  std::mutex mutex_;
  std::string status_;
  std::atomic<bool> inputRefused_ = false;
};

CoordinateCommand::CoordinateCommand(std::string name, std::string description, CoordinatePage page)
    : RunCommand(std::move(name), std::move(description)), page_(page) {}

CoordinateCommand::~CoordinateCommand() = default;

void CoordinateCommand::addOptions(CLI::App& app) {
  addInputOption(app, input_);
  addRunOptions(app);
}

std::string CoordinateCommand::list() const {
  return pageTexts(page_).list;
}

std::string CoordinateCommand::work() const {
  return pageTexts(page_).work;
}

bool CoordinateCommand::open() {
  const bool baidu = coordinatePageRecord(page_).baiduKey;
  const KeySection section = baidu ? KeySection::Baidu : KeySection::Tencent;
  runOptions_.sourceCode = sourceCode_;
  runOptions_.key = resolveKey(options.key, baidu ? "TESSARY_BAIDU_KEY" : "TESSARY_TENCENT_KEY", section, console);
  runOptions_.rate = resolveRate(options.rate, section, console);
  runOptions_.quota.waitForReset = options.waitQuota;
  if (!resolveQuotaReset(section, runOptions_.quota.resetSeconds, console)) return false;
  progress_ = std::make_unique<CoordinateProgress>(console, pageTexts(page_));
  run_.emplace(page_, *progress_, store());
  if (options.resume && input_.empty()) return true;  // the lines are the store's
  std::string error;
  in_ = TextInput::open(input_, error, kCoordinateLine);
  if (!in_) console.line(error);
  return in_ != nullptr;
}

std::string CoordinateCommand::differs(RunRecord& last) {
  const int stored = std::atoi(last.inputs["source"].c_str());
  const bool offline = last.inputs["offline"] == "1";
  const bool sameSource = !sourceCode_ || sourceCode_ == stored;
  const bool sameLines = !in_ || run_->sameInputs(lines(), stored, offline);
  if (inputFailed()) return in_->error();
  if (sameSource && sameLines) return {};
  return inputsDiffer("运行", sameSource ? "坐标行" : "--from");
}

std::string CoordinateCommand::start() {
  const std::string refused = run_->start(lines(), runOptions_);
  return refused.empty() || !inputFailed() ? refused : in_->error();
}

std::string CoordinateCommand::resume() {
  return run_->resume(runOptions_);
}

void CoordinateCommand::waitForRun() {
  Interrupts::waitFor(*run_);
}

bool CoordinateCommand::afterRun() {
  if (inputFailed()) console.line(in_->error());
  return !inputFailed();
}

ListRows CoordinateCommand::rows() {
  ListRows list;
  const PageTexts& texts = pageTexts(page_);
  list.titles.assign(texts.columns.begin(), texts.columns.end());
  list.rows = storedRows([](StoredRow& row) { return CoordinateJob::fromStored(row).cells(); });
  list.fieldTitles = list.titles;
  list.fieldRows = list.rows;
  list.point = coordinatePagePoint(page_);
  return list;
}

RunOutcome CoordinateCommand::outcome() const {
  return run_->outcome();
}

bool CoordinateCommand::canGoOn() const {
  return run_->hasUnfinishedRun();
}

// An input that breaks off or is refused midway (an unreadable block, a NUL byte, a line too
// long) starts no run: the run stops before its list is whole, which leaves none to continue.
TextSource CoordinateCommand::lines() {
  return [this](std::string& block) {
    if (in_->next(block)) return true;
    if (in_->failed()) {
      progress_->inputRefused();
      run_->stop();
    }
    return false;
  };
}

}  // namespace tessary::cli
