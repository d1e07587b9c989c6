// tessary-cli collect: the collection page on the command line. Cities and keywords come from
// options or files (one a line); the list goes out with the page's six columns and, unless
// --fields list, phone, id and service after them (GeoJSON and KML with every field).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "cli/RunCommand.h"
#include "collect/CollectionJob.h"
#include "collect/MultiCollection.h"
#include "collect/PlaceMerge.h"
#include "collect/PlaceCoordinates.h"
#include "io/KeysFile.h"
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

// What is wrong with a --bounds text, or an empty text. Swapped corners and numbers past the
// poles or the date line are typos that would otherwise be asked of the service.
std::string boundsMistake(const std::string& text) {
  if (parseBounds(text)) return "";
  std::vector<double> v;
  std::size_t start = 0;
  for (std::size_t comma; v.size() < 5; start = comma + 1) {
    comma = text.find(',', start);
    char* end = nullptr;
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const double value = std::strtod(part.c_str(), &end);
    if (part.empty() || *end != '\0') break;
    v.push_back(value);
    if (comma == std::string::npos) break;
  }
  if (v.size() == 4) {
    if (std::abs(v[0]) > 90 || std::abs(v[2]) > 90 || std::abs(v[1]) > 180 || std::abs(v[3]) > 180)
      return "--bounds 超出范围：纬度在-90到90之间，经度在-180到180之间";
    return "--bounds 的两角颠倒：先写西南角的纬度、经度，再写东北角的纬度、经度，例如 31.1,121.3,31.3,121.6";
  }
  return "not a rectangle: the south-west corner's latitude and longitude, then the north-east corner's, e.g. "
         "31.1,121.3,31.3,121.6";
}

// A rectangle wider or taller than this many degrees is larger than a province: likely a typo that
// would cost thousands of requests.
constexpr MicroDegrees kProvinceSpan = 10'000'000;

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
  Collect()
      : RunCommand("collect", "places for every city and keyword from a map service (" + sourceNames(", ") +
                                  "), or several of them") {}

  void addOptions(CLI::App& app) override {
    // The names of the services that `has`, for the help texts.
    auto namesOf = [](auto has) {
      std::string names;
      for (const PlaceSource* source : placeSources())
        if (has(*source)) names += (names.empty() ? "" : ", ") + std::string(source->name);
      return names;
    };
    app.add_option("--service", service_,
                   "the map service (default " + std::string(placeSources().front()->name) +
                       "), or several comma separated (" + sourceNames(",") +
                       "): each asked side by side with its own key and pace, every place listed with its service")
        ->option_text("NAME[,NAME...]");
    app.add_flag("--merge", merge_,
                 "one row a place: the same place listed by several services (or repeated by one) becomes one "
                 "row with 来源 and each service's id");
    app.add_option("--merge-distance", mergeDistanceText_,
                   "with --merge: how far apart two listings of one place may lie, in metres (default 100, at most "
                   "5000; else keys.ini [merge] merge_distance)")
        ->option_text("M");
    app.add_option("--system", system_, "with --merge: the coordinate system of the merged list (default gcj02)")
        ->option_text("wgs84|gcj02|bd09")
        ->check(CLI::IsMember({"wgs84", "gcj02", "bd09"}));
    auto many = [&app](const char* name, std::vector<std::string>& into, const char* text, const std::string& what) {
      app.add_option(name, into, what)
          ->option_text(text)
          ->expected(1)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    many("--city", cities_, "TEXT",
         "a city; may be given again (\"name|code\" with its administrative code for " +
             namesOf([](const PlaceSource& s) { return s.cityCodes != CityCodes::Unused; }) + ")");
    many("--cities", cityFiles_, "FILE", "a file of cities, one a line, UTF-8 or GBK");
    many("--keyword", keywords_, "TEXT", "a keyword; may be given again");
    many("--keywords", keywordFiles_, "FILE", "a file of keywords, one a line");
    app.add_flag("--api", api_,
                 namesOf([](const PlaceSource& s) { return s.web && s.api; }) +
                     ": the service's keyed place API instead of its web search (key from --key, the "
                     "service's TESSARY_<NAME>_KEY, or its section of keys.ini)");
    app.add_flag("--complete", complete_,
                 "every place of each city, past the service's cap on a search (全覆盖; through the "
                 "service's keyed API)");
    app.add_option_function<std::string>(
           "--bounds", [this](const std::string& text) { bounds_ = parseBounds(text); },
           "every place inside this rectangle instead of the cities, in the service's own coordinates (" +
               boundsSystems() + "; implies --complete)")
        ->option_text("SW_LAT,SW_LNG,NE_LAT,NE_LNG")
        ->check(CLI::Validator([](std::string& text) { return boundsMistake(text); }, ""))
        ->excludes("--city")
        ->excludes("--cities");
    app.add_flag("--yes", yes_, "collect a --bounds rectangle larger than a province all the same");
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
  std::vector<std::string> lists() const override { return job_ ? job_->lists() : RunCommand::lists(); }

  bool prepare() override {
    if (!service_.empty()) {
      std::string error;
      auto sources = parseServices(service_, error);
      if (!sources) {
        console.line(error);
        return false;
      }
      sources_ = *sources;
    }
    if (sources_.size() > 1 && !options.key.empty()) {
      console.line("--key 只能用于一个服务；几个服务一起采集时，每个服务的密钥由环境变量或keys.ini给出");
      return false;
    }
    if (!readMergeDistance()) return false;
    return gather(cities_, "--city", cityFiles_, cityText_, console) &&
           gather(keywords_, "--keyword", keywordFiles_, keywordText_, console);
  }

  bool open() override {
    if (sources_.size() > 1) {
      if (bounds_) {
        console.line("--bounds 只能用于一个服务（各服务的坐标系不同）");
        return false;
      }
      return openSeveral();
    }
    auto last = store().lastRun(CollectionJob::kList);
    stored_ = last ? CollectInputs::fromMap(last->inputs) : std::nullopt;
    source_ = !sources_.empty()           ? sources_.front()
              : options.resume && stored_ ? stored_->source
                                          : placeSources().front()->id;
    sources_ = {source_};
    job_.emplace(progress_, store(), sources_);
    const PlaceSource& source = placeSource(source_);
    if (bounds_ && !yes_ &&
        (bounds_->north - bounds_->south > kProvinceSpan || bounds_->east - bounds_->west > kProvinceSpan)) {
      console.line("--bounds 的范围大于一个省（纬度跨" + degreesText(bounds_->north - bounds_->south) + "度，经度跨" +
                   degreesText(bounds_->east - bounds_->west) + "度），将用去数千次请求；确认无误请加 --yes");
      return false;
    }
    // A rectangle of the user's choosing stands in for the city lines, in the store as well.
    if (bounds_) cityText_ = boundsText(*bounds_);
    collectOptions_.complete = complete_ || bounds_;
    collectOptions_.bounds = bounds_;
    // keys.ini's rate and quota reset belong to the keys; a search without keys goes at its own pace.
    const KeySection section{source.keySection};
    // A continued run goes on with the search it began with, and needs that search's key; a
    // complete collection takes the API.
    collectOptions_.api =
        api_ || collectOptions_.complete || (options.resume && stored_ && stored_->source == source_ && stored_->api);
    const bool keyed = source.search(collectOptions_.api).keyed;
    key_ = keyed ? resolveKey(options.key, source.keyVariable, section, console) : "";
    collectOptions_.rate = keyed ? resolveRate(options.rate, section, console) : options.rate;
    collectOptions_.quota.waitForReset = options.waitQuota;
    if (!key_.empty() && !resolveQuotaReset(section, collectOptions_.quota.resetSeconds, console)) return false;
    collectOptions_.outlineKey = outlineKey(source_);
    services_ = {{source_, key_, collectOptions_}};
    return true;
  }

  // Several services: each with its own key and pace, the same cities, keywords and options.
  bool openSeveral() {
    job_.emplace(progress_, store(), sources_);
    stored_.reset();
    services_.clear();
    for (MapSource id : sources_) {
      const PlaceSource& source = placeSource(id);
      const KeySection section{source.keySection};
      ServiceCollection service;
      service.source = id;
      service.options.complete = complete_;
      auto last = store().lastRun(MultiCollection::listFor(id));
      auto stored = last ? CollectInputs::fromMap(last->inputs) : std::nullopt;
      service.options.api = api_ || complete_ || (options.resume && stored && stored->api);
      const bool keyed = source.search(service.options.api).keyed;
      service.key = keyed ? resolveKey("", source.keyVariable, section, console) : "";
      service.options.rate = keyed ? resolveRate(options.rate, section, console) : options.rate;
      service.options.quota.waitForReset = options.waitQuota;
      if (!service.key.empty() && !resolveQuotaReset(section, service.options.quota.resetSeconds, console)) return false;
      service.options.outlineKey = outlineKey(id);
      services_.push_back(std::move(service));
    }
    return true;
  }

  // A complete collection takes its cities' outlines from the service that lends them where its
  // key is at hand (its variable or its section of keys.ini).
  std::string outlineKey(MapSource source) {
    const PlaceSource* lender = outlineLender();
    if (!lender || lender->id == source) return "";
    return resolveKey("", lender->keyVariable, KeySection{lender->keySection}, console);
  }

  // "GCJ-02 for amap, tencent; BD-09 for baidu; ...": each system of the services' searches.
  static std::string boundsSystems() {
    std::vector<std::pair<std::string, std::string>> systems;
    for (const PlaceSource* source : placeSources()) {
      const std::string system = coordSystemLabel(source->search(true).cells);
      auto at = std::find_if(systems.begin(), systems.end(), [&](const auto& s) { return s.first == system; });
      if (at == systems.end()) systems.push_back({system, source->name});
      else at->second += std::string(", ") + source->name;
    }
    std::string text;
    for (const auto& [system, names] : systems) text += (text.empty() ? "" : "; ") + system + " for " + names;
    return text;
  }

  // The last run of the services' lists: one still unfinished where there is one, so that
  // --resume goes on while any service has something left.
  std::optional<RunRecord> lastRun() override {
    if (sources_.size() < 2) return RunCommand::lastRun();
    std::optional<RunRecord> latest, unfinished;
    for (MapSource source : sources_) {
      auto last = store().lastRun(MultiCollection::listFor(source));
      if (!last) continue;
      if (!latest || last->id > latest->id) latest = last;
      if (last->unfinished() && (!unfinished || last->id > unfinished->id)) unfinished = last;
    }
    return unfinished ? unfinished : latest;
  }

  // --merge-distance, else keys.ini's; false, said, when it is no distance a merge takes.
  bool readMergeDistance() {
    std::string text = mergeDistanceText_;
    const char* where = "--merge-distance";
    if (text.empty()) {
      text = readSettingText(keysIni(console), "merge", "merge_distance");
      where = "keys.ini的merge_distance";
    }
    if (text.empty()) return true;
    char* end = nullptr;
    const double metres = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(metres > 0) || metres > kMaxMergeDistance) {
      console.line(std::string(where) + "应为大于0、不超过5000的米数");
      return false;
    }
    mergeOptions_.distance = metres;
    return true;
  }

  std::string differs(RunRecord& last) override {
    if (sources_.size() > 1) {
      auto inputs = CollectInputs::fromMap(last.inputs);
      if (!inputs) return nothingToResume();
      const char* differs = complete_ && !inputs->complete                                        ? "--complete"
                            : !cityText_.empty() && collectLines(cityText_) != inputs->cities         ? "城市"
                            : !keywordText_.empty() && collectLines(keywordText_) != inputs->keywords ? "关键词"
                                                                                                      : nullptr;
      return differs ? inputsDiffer("采集", differs) : "";
    }
    if (!stored_) return nothingToResume();
    const char* differs = source_ != stored_->source                                                 ? "--service"
                          : api_ && !stored_->api                                                    ? "--api"
                          : collectOptions_.complete && !stored_->complete                           ? "--complete"
                          : bounds_ && bounds_ != stored_->bounds                                    ? "--bounds"
                          : !cityText_.empty() && collectLines(cityText_) != stored_->cities         ? "城市"
                          : !keywordText_.empty() && collectLines(keywordText_) != stored_->keywords ? "关键词"
                                                                                                     : nullptr;
    return differs ? inputsDiffer("采集", differs) : "";
  }

  // A new run's list starts empty, whatever an earlier run left in the store.
  std::string start() override { return job_->start(cityText_, keywordText_, services_); }
  std::string resume() override { return job_->resume(services_); }
  void waitForRun() override { Interrupts::waitFor(*job_); }

  // The end of several services, or of a merge: what each service adds.
  bool afterRun() override {
    if (!merge_ && sources_.size() < 2) return true;
    records_ = job_->records();
    mergeOptions_.system = system_ == "wgs84" ? CoordSystem::Wgs84 : system_ == "bd09" ? CoordSystem::Bd09 : CoordSystem::Gcj02;
    merged_ = job_->merge(records_, mergeOptions_);
    console.clearProgress();
    console.line(mergeSummary(*merged_));
    return true;
  }

  ListRows rows() override {
    if (merge_) return mergedRows();
    if (sources_.size() > 1) return everyServiceRows();
    ListRows list;
    const bool listColumns = placeTitles(list);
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

  // The place list's titles, as --fields asks; whether they are the list's own columns only.
  bool placeTitles(ListRows& list) const {
    const bool listColumns = fields_ == "list";
    if (listColumns)
      list.titles.assign(kPlaceColumns.begin(), kPlaceColumns.end());
    else
      list.titles.assign(kPlaceExportColumns.begin(), kPlaceExportColumns.end());
    list.fieldTitles.assign(kPlaceFieldNames.begin(), kPlaceFieldNames.end());
    return listColumns;
  }

  // One row a place, with 来源 and each service's id.
  ListRows mergedRows() {
    ListRows list;
    list.titles = mergedColumns(*merged_);
    list.fieldTitles = list.titles;
    list.rows = [this](const std::function<void(const Row&)>& take) {
      for (std::size_t i = 0; i < merged_->places.size(); ++i) take(mergedRow(*merged_, i, records_));
    };
    list.fieldRows = list.rows;
    list.point = mergedPoint(mergeOptions_.system);
    return list;
  }

  // Every service's rows, one after another, each with its service.
  ListRows everyServiceRows() {
    ListRows list;
    const bool listColumns = placeTitles(list);
    list.rows = [this, listColumns](const std::function<void(const Row&)>& take) {
      for (const PlaceRecord& place : records_) take(listColumns ? place.cells() : place.exportCells());
    };
    list.fieldRows = [this](const std::function<void(const Row&)>& take) {
      for (const PlaceRecord& place : records_) take(place.fields());
    };
    list.point = placePoint();
    return list;
  }

  RunOutcome outcome() const override { return job_->outcome(); }
  // Skipped cities and cut keywords are said, but only failed requests fail the run.
  bool succeeded(const RunOutcome& outcome) const override { return outcome.failed == 0; }
  bool canGoOn() const override { return job_->unfinished(); }

  std::string service_;
  std::vector<MapSource> sources_;  // --service's, in its order
  bool merge_ = false;
  std::string mergeDistanceText_;
  std::string system_ = "gcj02";
  MergeOptions mergeOptions_;
  std::vector<ServiceCollection> services_;
  std::vector<PlaceRecord> records_;  // several services or a merge: every service's rows
  std::optional<MergedPlaces> merged_;
  std::vector<std::string> cities_, keywords_, cityFiles_, keywordFiles_;
  bool api_ = false;
  bool yes_ = false;  // --yes: a rectangle larger than a province is meant
  bool complete_ = false;
  std::optional<GeoRect> bounds_;
  std::string fields_ = "all";  // "list": a workbook or CSV holds the list's columns only

  std::string cityText_, keywordText_, key_;
  MapSource source_ = MapSource::Baidu;
  CollectOptions collectOptions_;
  std::optional<CollectInputs> stored_;  // the inputs of the store's last collection
  CollectProgress progress_{console};
  std::optional<MultiCollection> job_;
};

}  // namespace

std::unique_ptr<Command> makeCollect() {
  return std::make_unique<Collect>();
}

}  // namespace tessary::cli
