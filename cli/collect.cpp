// tessary-cli collect: the collection page on the command line. Cities and keywords come from
// options or files (one a line); the list goes out with the page's six columns and, unless
// --fields list, phone, id and service after them (GeoJSON and KML with every field).

#include <cstdlib>
#include <memory>

#include "cli/RunCommand.h"
#include "collect/CollectionJob.h"
#include "collect/PlaceCoordinates.h"
#include "io/TextInput.h"

namespace tessary::cli {
namespace {

// Failures and skipped cities as lines; on a terminal also one progress line.
class CollectProgress : public CollectionListener {
 public:
  explicit CollectProgress(Console& console) : console_(console) {}

  void rowsAdded(std::size_t, const std::vector<Row>&) override {}
  void statusText(const std::string&) override {}
  // Failures, skipped cities, dropped keys, cuts and each key's day, each on a line of its own.
  void logged(const RunEvent& event) override { console_.line(event.text()); }
  void quotaText(const std::string& text) override { quota_.show(text); }
  void notice(const std::string& text) override {
    if (text != CollectTexts::completedNotice) console_.line(text);
  }
  void finished(const RunOutcome& outcome) override {
    console_.clearProgress();
    if (outcome.end == RunEnd::Stopped) console_.line(CollectTexts::stopped);
    // A complete collection that went well still says what it covered; any other end was a notice.
    else if (outcome.rectangles && outcome.allGood())
      console_.line(collectEnding(outcome).status);
  }
  void progress(const std::string& city, const std::string& keyword, int page) override {
    std::lock_guard lock(mutex_);
    city_ = city;
    keyword_ = keyword;
    page_ = page;
    draw();
  }
  void collectedCount(std::size_t count) override {
    std::lock_guard lock(mutex_);
    collected_ = count;
    draw();
  }
  void coverageProgress(const CoverageProgress& progress) override {
    std::lock_guard lock(mutex_);
    coverage_ = coverageProgressText(progress);
    draw();
  }

 private:
  void draw() {
    const std::string collected = "  已采集 " + std::to_string(collected_);
    if (!coverage_.empty())
      console_.progress(coverage_ + collected);
    else if (page_ > 0)
      console_.progress(city_ + " / " + keyword_ + " / 第" + std::to_string(page_) + "页" + collected);
  }

  Console& console_;
  QuotaLines quota_{console_};
  std::mutex mutex_;
  std::string city_, keyword_;
  std::string coverage_;  // a complete collection's progress, once it has some
  int page_ = 0;
  std::size_t collected_ = 0;
};

// The lines given as options and those of the files, one text; false with the message when a
// file cannot be read or an item is longer than any city or keyword.
bool gather(const std::vector<std::string>& given, const char* option, const std::vector<std::string>& files,
            std::string& text, Console& console) {
  for (const std::string& line : given) {
    if (!fitsLineLimit(line, kItemLine)) {
      console.line(std::string(option) + " 的值超过" + kItemLine.words + "，不是一项");
      return false;
    }
    text += line + "\n";
  }
  for (const std::string& file : files) {
    std::string error;
    std::optional<std::string> lines = TextInput::readAll(file, error);
    if (!lines) {
      console.line(error);
      return false;
    }
    text += *lines + "\n";
  }
  return true;
}

class Collect : public RunCommand {
 public:
  Collect() : RunCommand("collect", "places for every city and keyword from Baidu, Amap or Tencent") {}

  void addOptions(CLI::App& app) override {
    app.add_option("--service", service_, "the map service (default baidu)")
        ->check(CLI::IsMember({"baidu", "amap", "tencent"}));
    auto many = [&app](const char* name, std::vector<std::string>& into, const char* text, const char* what) {
      app.add_option(name, into, what)
          ->option_text(text)
          ->expected(1)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    many("--city", cities_, "TEXT", "a city; may be given again (Amap: \"name|code\")");
    many("--cities", cityFiles_, "FILE", "a file of cities, one a line, UTF-8 or GBK");
    many("--keyword", keywords_, "TEXT", "a keyword; may be given again");
    many("--keywords", keywordFiles_, "FILE", "a file of keywords, one a line");
    app.add_flag("--complete", complete_,
                 "every place of each city, past the service's cap on a search (全覆盖; Amap and Baidu "
                 "through their keyed APIs)");
    app.add_option_function<std::string>(
           "--bounds", [this](const std::string& text) { bounds_ = parseBounds(text); },
           "every place inside this rectangle instead of the cities, in the service's own coordinates "
           "(GCJ-02 for Tencent and Amap, BD-09 for Baidu; implies --complete)")
        ->option_text("SW_LAT,SW_LNG,NE_LAT,NE_LNG")
        ->check(CLI::Validator(
            [](std::string& text) {
              return parseBounds(text) ? std::string()
                                       : "not a rectangle: the south-west corner's latitude and longitude, then the "
                                         "north-east corner's, e.g. 31.1,121.3,31.3,121.6";
            },
            ""))
        ->excludes("--city")
        ->excludes("--cities");
    app.add_option("--fields", fields_,
                   "all (default): a workbook or CSV holds the list's columns, then 电话, 地点ID and 来源; "
                   "list: the list's columns only")
        ->option_text("list|all")
        ->check(CLI::IsMember({"list", "all"}));
    addRunOptions(app);
  }

 private:
  std::string list() const override { return CollectionJob::kList; }
  std::string work() const override { return "采集"; }

  bool prepare() override {
    return gather(cities_, "--city", cityFiles_, cityText_, console) &&
           gather(keywords_, "--keyword", keywordFiles_, keywordText_, console);
  }

  bool open() override {
    job_.emplace(progress_, store());
    auto last = store().lastRun(CollectionJob::kList);
    stored_ = last ? CollectInputs::fromMap(last->inputs) : std::nullopt;
    source_ = !service_.empty()           ? *sourceFromName(service_)
              : options.resume && stored_ ? stored_->source
                                          : MapSource::Baidu;
    const bool tencent = source_ == MapSource::Tencent;
    // A rectangle of the user's choosing stands in for the city lines, in the store as well.
    if (bounds_) cityText_ = boundsText(*bounds_);
    collectOptions_.complete = complete_ || bounds_;
    collectOptions_.bounds = bounds_;
    if (tencent) {
      key_ = resolveKey(options.key, "TESSARY_TENCENT_KEY", KeySection::Tencent);
    } else if (collectOptions_.complete && source_ == MapSource::Baidu) {
      key_ = resolveKey(options.key, "TESSARY_BAIDU_KEY", KeySection::Baidu);
    } else if (collectOptions_.complete) {
      const char* env = std::getenv("TESSARY_AMAP_KEY");
      key_ = !options.key.empty() ? options.key : env ? env : "";
    }
    collectOptions_.rate = tencent ? resolveRate(options.rate, KeySection::Tencent) : options.rate;
    collectOptions_.quota.waitForReset = options.waitQuota;
    // Amap keeps no section of its own yet: its quotas renew as the Tencent section says.
    const KeySection section = source_ == MapSource::Baidu ? KeySection::Baidu : KeySection::Tencent;
    return key_.empty() || resolveQuotaReset(section, collectOptions_.quota.resetSeconds, console);
  }

  std::string differs(RunRecord&) override {
    if (!stored_) return nothingToResume();
    const char* differs = source_ != stored_->source                                                 ? "--service"
                          : collectOptions_.complete && !stored_->complete                           ? "--complete"
                          : bounds_ && bounds_ != stored_->bounds                                    ? "--bounds"
                          : !cityText_.empty() && collectLines(cityText_) != stored_->cities         ? "城市"
                          : !keywordText_.empty() && collectLines(keywordText_) != stored_->keywords ? "关键词"
                                                                                                     : nullptr;
    return differs ? inputsDiffer("采集", differs) : "";
  }

  std::string start() override {
    std::string refused = CollectionJob::missingInput(source_, cityText_, keywordText_, key_);
    if (!refused.empty()) return refused;
    // A new run's list starts empty, whatever an earlier run left in the store.
    job_->clear();
    return job_->start(source_, cityText_, keywordText_, key_, collectOptions_);
  }

  std::string resume() override { return job_->resume(key_, collectOptions_); }
  void waitForRun() override { Interrupts::waitFor(*job_); }

  ListRows rows() override {
    ListRows list;
    const bool listColumns = fields_ == "list";
    if (listColumns)
      list.titles.assign(kPlaceColumns.begin(), kPlaceColumns.end());
    else
      list.titles.assign(kPlaceExportColumns.begin(), kPlaceExportColumns.end());
    list.fieldTitles.assign(kPlaceFieldNames.begin(), kPlaceFieldNames.end());
    auto place = [](StoredRow& row) {
      row.fields.insert(row.fields.begin(), std::to_string(row.position + 1));
      return PlaceRecord::fromFields(std::move(row.fields));
    };
    list.rows = storedRows([place, listColumns](StoredRow& row) {
      return listColumns ? place(row).cells() : place(row).exportCells();
    });
    list.fieldRows = storedRows([place](StoredRow& row) { return place(row).fields(); });
    list.point = placePoint();
    return list;
  }

  RunOutcome outcome() const override { return job_->outcome(); }
  // Skipped cities and cut keywords are said, but only failed requests fail the run.
  bool succeeded(const RunOutcome& outcome) const override { return outcome.failed == 0; }
  bool canGoOn() const override { return job_->unfinishedRun().has_value(); }

  std::string service_;
  std::vector<std::string> cities_, keywords_, cityFiles_, keywordFiles_;
  bool complete_ = false;
  std::optional<GeoRect> bounds_;
  std::string fields_ = "all";  // "list": a workbook or CSV holds the list's columns only

  std::string cityText_, keywordText_, key_;
  MapSource source_ = MapSource::Baidu;
  CollectOptions collectOptions_;
  std::optional<CollectInputs> stored_;  // the inputs of the store's last collection
  CollectProgress progress_{console};
  std::optional<CollectionJob> job_;
};

}  // namespace

std::unique_ptr<Command> makeCollect() {
  return std::make_unique<Collect>();
}

}  // namespace tessary::cli
