#include "cli/CoordinateCommand.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "coords/PageCoordinates.h"
#include "io/TextInput.h"

namespace tessary::cli {

namespace {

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
    if (event.kind == RunEvent::Kind::KeyDropped) console_.line(event.text());
  }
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
  const PageTexts& texts_;
  std::mutex mutex_;
  std::string status_;
  std::atomic<bool> inputRefused_ = false;
};

}  // namespace

void addCoordinateOptions(CLI::App& command, CoordinateCommand& options) {
  addInputOption(command, options.input);
  addRunOptions(command, options.options);
}

int runCoordinateCommand(const CoordinateCommand& command) {
  Console console;
  const PageTexts& texts = pageTexts(command.page);
  const bool baidu = coordinatePageRecord(command.page).baiduKey;
  const KeySection section = baidu ? KeySection::Baidu : KeySection::Tencent;
  RunOptions options;
  options.sourceCode = command.sourceCode;
  options.key = resolveKey(command.options.key, baidu ? "TESSARY_BAIDU_KEY" : "TESSARY_TENCENT_KEY", section);
  options.rate = resolveRate(command.options.rate, section);

  std::string error;
  std::unique_ptr<CommandStore> store = CommandStore::open(command.options, error);
  if (!store) {
    console.line(error);
    return 2;
  }
  CoordinateProgress progress(console, texts);
  CoordinateRun run(command.page, progress, store->store());
  std::unique_ptr<TextInput> input;
  if (!command.options.resume || !command.input.empty()) {
    input = TextInput::open(command.input, error, kCoordinateLine);
    if (!input) {
      console.line(error);
      return 2;
    }
  }
  // An input that breaks off or is refused midway (an unreadable block, a NUL byte, a line too
  // long) starts no run: the run stops before its list is whole, which leaves none to continue.
  TextSource lines = [&input, &run, &progress](std::string& block) {
    if (input->next(block)) return true;
    if (input->failed()) {
      progress.inputRefused();
      run.stop();
    }
    return false;
  };
  auto inputFailed = [&] {
    if (!input || !input->failed()) return false;
    console.line(input->error());
    return true;
  };

  std::optional<RunOutcome> ended;  // --resume of a run that had already ended
  {
    Interrupts interrupts;
    std::string refused;
    if (command.options.resume) {
      auto last = store->store().lastRun(texts.list);
      if (!last) {
        console.line("“" + store->path() + "”中没有可继续的" + texts.work);
        return 2;
      }
      // Inputs given again must be the run's own.
      const int stored = std::atoi(last->inputs["source"].c_str());
      const bool offline = last->inputs["offline"] == "1";
      const bool sameSource = !command.sourceCode || command.sourceCode == stored;
      const bool sameLines = !input || run.sameInputs(lines, stored, offline);
      if (inputFailed()) return 2;
      if (!sameSource || !sameLines) {
        console.line(std::string("输入与“") + store->path() + "”中的运行不同（" + (sameSource ? "坐标行" : "--from") +
                     "），不能继续；不加 --resume 则重新开始");
        return 2;
      }
      if (!last->unfinished()) {
        console.line("“" + store->path() + "”中的" + texts.work + "已经结束，没有可继续的部分");
        ended = storedOutcome(store->store(), texts.list);
      } else {
        refused = run.resume(options);
      }
    } else {
      refused = run.start(lines, options);
    }
    if (!refused.empty()) {
      if (!inputFailed()) console.line(refused);
      return 2;
    }
    interrupts.waitFor(run);
  }
  if (inputFailed()) return 2;

  ListRows list;
  list.titles.assign(texts.columns.begin(), texts.columns.end());
  list.rows = storedRows(store->store(), texts.list, [](StoredRow& row) { return CoordinateJob::fromStored(row).cells(); });
  list.fieldTitles = list.titles;
  list.fieldRows = list.rows;
  list.point = coordinatePagePoint(command.page);
  const bool written = writeOutput(command.options.output, list, console);
  const RunOutcome outcome = ended ? *ended : run.outcome();
  return store->finish(outcome, run.hasUnfinishedRun(), outcome.allGood(), written, command.words, console);
}

}  // namespace tessary::cli
