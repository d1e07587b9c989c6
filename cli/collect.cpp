// tessary-cli collect: the collection page on the command line. Cities and keywords come from
// options or files (one a line); the list goes out with the page's six columns (GeoJSON and KML
// with every field).

#include <memory>

#include "cli/Command.h"
#include "cli/RunCommand.h"
#include "collect/CollectionJob.h"
#include "collect/PlaceCoordinates.h"
#include "io/TextInput.h"

namespace tessary::cli {
namespace {

struct Collect {
  std::string service;
  std::vector<std::string> cities, keywords, cityFiles, keywordFiles;
  bool complete = false;
  std::optional<GeoRect> bounds;
  CommandOptions options;
};

// Failures and skipped cities as lines; on a terminal also one progress line.
class CollectProgress : public CollectionListener {
 public:
  explicit CollectProgress(Console& console) : console_(console) {}

  void rowsAdded(std::size_t, const std::vector<Row>&) override {}
  void statusText(const std::string&) override {}
  // Failures, skipped cities, dropped keys and cuts, each on a line of its own.
  void logged(const RunEvent& event) override { console_.line(event.text()); }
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

int run(const Collect& c) {
  Console console;
  std::string cityText, keywordText;
  if (!gather(c.cities, "--city", c.cityFiles, cityText, console) ||
      !gather(c.keywords, "--keyword", c.keywordFiles, keywordText, console))
    return 2;
  std::string error;
  std::unique_ptr<CommandStore> store = CommandStore::open(c.options, error);
  if (!store) {
    console.line(error);
    return 2;
  }
  CollectProgress progress(console);
  CollectionJob job(progress, store->store());
  CollectOptions options;
  std::optional<RunOutcome> ended;  // --resume of a run that had already ended
  {
    Interrupts interrupts;
    auto last = store->store().lastRun(CollectionJob::kList);
    std::optional<CollectInputs> stored = last ? CollectInputs::fromMap(last->inputs) : std::nullopt;
    MapSource source = MapSource::Baidu;
    if (!c.service.empty())
      source = *sourceFromName(c.service);
    else if (c.options.resume && stored)
      source = stored->source;
    const bool tencent = source == MapSource::Tencent;
    if ((c.complete || c.bounds) && !tencent) {
      console.line("--complete and --bounds take --service tencent");
      return 2;
    }
    // A rectangle of the user's choosing stands in for the city lines, in the store as well.
    if (c.bounds) cityText = boundsText(*c.bounds);
    options.complete = c.complete || c.bounds;
    options.bounds = c.bounds;
    const std::string key = tencent ? resolveKey(c.options.key, "TESSARY_TENCENT_KEY", KeySection::Tencent) : "";
    options.rate = tencent ? resolveRate(c.options.rate, KeySection::Tencent) : c.options.rate;
    std::string refused;
    if (c.options.resume) {
      if (!stored) {
        console.line("“" + store->path() + "”中没有可继续的采集");
        return 2;
      }
      // Inputs given again must be the run's own.
      const char* differs = source != stored->source                                                ? "--service"
                            : options.complete && !stored->complete                                 ? "--complete"
                            : c.bounds && c.bounds != stored->bounds                                ? "--bounds"
                            : !cityText.empty() && collectLines(cityText) != stored->cities         ? "城市"
                            : !keywordText.empty() && collectLines(keywordText) != stored->keywords ? "关键词"
                                                                                                    : nullptr;
      if (differs) {
        console.line("输入与“" + store->path() + "”中的采集不同（" + differs + "），不能继续；不加 --resume 则重新开始");
        return 2;
      }
      if (!last->unfinished()) {
        console.line("“" + store->path() + "”中的采集已经结束，没有可继续的部分");
        ended = storedOutcome(store->store(), CollectionJob::kList);
      } else {
        refused = job.resume(key, options);
      }
    } else {
      refused = CollectionJob::missingInput(source, cityText, keywordText, key);
      if (refused.empty()) {
        // A new run's list starts empty, whatever an earlier run left in the store.
        job.clear();
        refused = job.start(source, cityText, keywordText, key, options);
      }
    }
    if (!refused.empty()) {
      console.line(refused);
      return 2;
    }
    interrupts.waitFor(job);
  }

  ListRows list;
  list.titles.assign(kPlaceColumns.begin(), kPlaceColumns.end());
  list.fieldTitles.assign(kPlaceFieldNames.begin(), kPlaceFieldNames.end());
  auto place = [](StoredRow& row) {
    row.fields.insert(row.fields.begin(), std::to_string(row.position + 1));
    return PlaceRecord::fromFields(std::move(row.fields));
  };
  list.rows = storedRows(store->store(), CollectionJob::kList, [place](StoredRow& row) { return place(row).cells(); });
  list.fieldRows = storedRows(store->store(), CollectionJob::kList, [place](StoredRow& row) { return place(row).fields(); });
  list.point = placePoint();
  const bool written = writeOutput(c.options.output, list, console);
  const RunOutcome outcome = ended ? *ended : job.outcome();
  return store->finish(outcome, job.unfinishedRun().has_value(), outcome.failed == 0, written, "collect", console);
}

CommandRun setup(CLI::App& app) {
  auto c = std::make_shared<Collect>();
  app.add_option("--service", c->service, "the map service (default baidu)")
      ->check(CLI::IsMember({"baidu", "amap", "tencent"}));
  auto many = [&app](const char* name, std::vector<std::string>& into, const char* text, const char* what) {
    app.add_option(name, into, what)
        ->option_text(text)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  many("--city", c->cities, "TEXT", "a city; may be given again (Amap: \"name|code\")");
  many("--cities", c->cityFiles, "FILE", "a file of cities, one a line, UTF-8 or GBK");
  many("--keyword", c->keywords, "TEXT", "a keyword; may be given again");
  many("--keywords", c->keywordFiles, "FILE", "a file of keywords, one a line");
  app.add_flag("--complete", c->complete,
               "Tencent: every place of each city, past the service's cap of 200 a search (全覆盖)");
  app.add_option_function<std::string>(
         "--bounds", [c](const std::string& text) { c->bounds = parseBounds(text); },
         "Tencent: every place inside this rectangle instead of the cities (implies --complete)")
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
  addRunOptions(app, c->options);
  return [c] { return run(*c); };
}

CommandRegistration registration("collect", "places for every city and keyword from Baidu, Amap or Tencent", setup);

}  // namespace
}  // namespace tessary::cli
