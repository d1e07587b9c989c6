// tessary-cli convert and geocode: the coordinate pages (the Tencent and Baidu conversions,
// reverse geocoding) on the command line, the input streamed into the store and the list
// streamed out of it.

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "cli/RunCommand.h"
#include "coords/CoordinateRun.h"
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

class CoordinateCommand : public RunCommand {
 public:
  CoordinateCommand(std::string name, std::string description, CoordinatePage page)
      : RunCommand(std::move(name), std::move(description)), page_(page) {}

  void addOptions(CLI::App& app) override {
    addInputOption(app, input_);
    addRunOptions(app);
  }

 protected:
  CoordinatePage page_;
  int sourceCode_ = 0;  // 0: --from not given (the page's default, or the stored run's)

 private:
  std::string list() const override { return pageTexts(page_).list; }
  std::string work() const override { return page_ == CoordinatePage::ReverseGeocoding ? "解析" : "转换"; }

  bool open() override {
    const bool baidu = page_ == CoordinatePage::BaiduConversion;
    const KeySection section = baidu ? KeySection::Baidu : KeySection::Tencent;
    runOptions_.sourceCode = sourceCode_;
    runOptions_.key = resolveKey(options.key, baidu ? "TESSARY_BAIDU_KEY" : "TESSARY_TENCENT_KEY", section);
    runOptions_.rate = resolveRate(options.rate, section);
    progress_.emplace(console, pageTexts(page_));
    run_.emplace(page_, *progress_, store());
    if (options.resume && input_.empty()) return true;  // the lines are the store's
    std::string error;
    in_ = TextInput::open(input_, error, kCoordinateLine);
    if (!in_) console.line(error);
    return in_ != nullptr;
  }

  std::string differs(RunRecord& last) override {
    const int stored = std::atoi(last.inputs["source"].c_str());
    const bool offline = last.inputs["offline"] == "1";
    const bool sameSource = !sourceCode_ || sourceCode_ == stored;
    const bool sameLines = !in_ || run_->sameInputs(lines(), stored, offline);
    if (inputFailed()) return in_->error();
    if (sameSource && sameLines) return {};
    return inputsDiffer("运行", sameSource ? "坐标行" : "--from");
  }

  std::string start() override {
    const std::string refused = run_->start(lines(), runOptions_);
    return refused.empty() || !inputFailed() ? refused : in_->error();
  }
  std::string resume() override { return run_->resume(runOptions_); }
  void waitForRun() override { Interrupts::waitFor(*run_); }

  bool afterRun() override {
    if (inputFailed()) console.line(in_->error());
    return !inputFailed();
  }

  ListRows rows() override {
    ListRows list;
    const PageTexts& texts = pageTexts(page_);
    list.titles.assign(texts.columns.begin(), texts.columns.end());
    list.rows = storedRows([](StoredRow& row) { return CoordinateJob::fromStored(row).cells(); });
    list.fieldTitles = list.titles;
    list.fieldRows = list.rows;
    list.point = coordinatePagePoint(page_);
    return list;
  }

  RunOutcome outcome() const override { return run_->outcome(); }
  bool canGoOn() const override { return run_->hasUnfinishedRun(); }

  // An input that breaks off or is refused midway (an unreadable block, a NUL byte, a line too
  // long) starts no run: the run stops before its list is whole, which leaves none to continue.
  TextSource lines() {
    return [this](std::string& block) {
      if (in_->next(block)) return true;
      if (in_->failed()) {
        progress_->inputRefused();
        run_->stop();
      }
      return false;
    };
  }
  bool inputFailed() const { return in_ && in_->failed(); }

  std::string input_;  // -i; empty: standard input
  RunOptions runOptions_;
  std::optional<CoordinateProgress> progress_;
  std::optional<CoordinateRun> run_;
  std::unique_ptr<TextInput> in_;  // none when --resume takes the lines from the store
};

// The Tencent or the Baidu conversion page, by --to.
class Convert : public CoordinateCommand {
 public:
  Convert()
      : CoordinateCommand("convert", "coordinates converted by the Tencent or Baidu service (keys needed)",
                          CoordinatePage::TencentConversion) {}

  void addOptions(CLI::App& app) override {
    app.add_option("--to", to_, "the system to convert into: the Tencent or the Baidu page")
        ->required()
        ->check(CLI::IsMember({"tencent", "baidu"}));
    app.add_option("--from", from_,
                   "the input's system: gps|sogou|baidu|mapbar|google|sogou-mercator to Tencent (default google), "
                   "gps|google to Baidu (default google)");
    CoordinateCommand::addOptions(app);
  }

 private:
  bool prepare() override {
    page_ = to_ == "baidu" ? CoordinatePage::BaiduConversion : CoordinatePage::TencentConversion;
    if (from_.empty()) return true;
    std::string names;
    for (const SourceChoice& choice : sourceChoices(page_)) {
      if (from_ == choice.name) sourceCode_ = choice.code;
      names += names.empty() ? choice.name : std::string("|") + choice.name;
    }
    if (!sourceCode_) console.line("--to " + to_ + " takes --from " + names);
    return sourceCode_ != 0;
  }

  std::string words() const override { return "convert --to " + to_; }

  std::string to_, from_;
};

}  // namespace

std::unique_ptr<Command> makeConvert() {
  return std::make_unique<Convert>();
}

std::unique_ptr<Command> makeGeocode() {
  return std::make_unique<CoordinateCommand>(
      "geocode", "Tencent coordinates (lat,lng) turned into addresses (a Tencent key needed)",
      CoordinatePage::ReverseGeocoding);
}

}  // namespace tessary::cli
