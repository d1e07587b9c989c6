#include "app/pages/CollectPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>

#include "app/pages/PageHost.h"
#include "widgets/PageFeed.h"
#include "widgets/ResultModel.h"
#include "widgets/PageFiles.h"
#include "collect/CollectionJob.h"
#include "collect/MultiCollection.h"
#include "ui_MainWindow.h"

namespace tessary::app {

namespace {

// The store's entries for the page's choice of services, kept across restarts: the ticked
// services ("amap,baidu") while 多源合并 is on, else nothing; and the merged list's system.
constexpr const char* kKeptSources = "window.collect.sources";
constexpr const char* kKeptSystem = "window.collect.system";
// And what the page held when the window closed: the service chosen alone, the boxes' text and
// the ticks ("api,complete,wait,").
constexpr const char* kKeptSource = "window.collect.source";
constexpr const char* kKeptCities = "window.collect.cities";
constexpr const char* kKeptKeywords = "window.collect.keywords";
constexpr const char* kKeptTicks = "window.collect.ticks";

QString boxText(const std::string& kept) {
  QString text = QString::fromStdString(kept);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

constexpr int kExtraColumnWidth = 100;  // 电话, 来源, the ids

}  // namespace

const char* const CollectPage::kAmapCityHint =
    "高德地图需要带城市代码的城市名(例：合肥|340100)，请在高德城市列表中选择城市；"
    "没有代码的城市行将被跳过";
const char* const CollectPage::kAlreadyRunning = CollectTexts::alreadyRunning;
const char* const CollectPage::kContinueQuestion =
    "上次的采集没有完成，是否继续？\n\n是：接着上次采集，已采集的页不再请求\n否：重新开始采集";

CollectPage::CollectPage(PageHost& window)
    : PageController(window, Page::CollectPlaces),
      cities_(window.ui().编辑框_城市名),
      keywords_(window.ui().编辑框_关键词),
      complete_(window.ui().选择框_全覆盖),
      api_(window.ui().选择框_API),
      waitQuota_(window.ui().选择框_配额次日继续),
      merge_(window.ui().选择框_多源合并),
      system_(window.ui().组合框_坐标系),
      sourceButtons_(new QButtonGroup(this)),
      job_(std::make_unique<CollectionJob>(feed(), window.store())) {
  // One group: the buttons need not share a parent (天地图's sits beside 多源合并).
  for (const PlaceSource* source : placeSources())
    if (QRadioButton* button = sourceButton(source->id)) sourceButtons_->addButton(button);
  restoreChoice();
  for (const PlaceSource* source : placeSources())
    if (QRadioButton* button = sourceButton(source->id)) {
      connect(button, &QRadioButton::toggled, this, &CollectPage::offerApi);
      connect(button, &QRadioButton::toggled, this, &CollectPage::keepChoice);
    }
  connect(merge_, &QCheckBox::toggled, this, &CollectPage::severalSourcesChosen);
  connect(system_, &QComboBox::currentIndexChanged, this, [this] {
    keepChoice();
    if (shown_ != Shown::Merged) return;
    merged_->options.system = chosenSystem();
    showMerged();
  });
  connect(&feed(), &PageFeed::runFinished, this, &CollectPage::runEnded);
  offerApi();
}

void CollectPage::offerApi() {
  bool offered = false;
  for (MapSource id : chosenSources()) {
    const PlaceSource& source = placeSource(id);
    offered = offered || (source.web && source.api);
  }
  api_->setEnabled(offered);
}

// Several choices are the same buttons made non-exclusive: they keep their places, names and
// bindings, and one set of buttons says which services a run asks.
void CollectPage::severalSourcesChosen(bool ticked) {
  if (!ticked) {
    const MapSource first = chosenSource();
    for (const PlaceSource* source : placeSources())
      if (QRadioButton* button = sourceButton(source->id)) button->setChecked(source->id == first);
  }
  sourceButtons_->setExclusive(!ticked);
  // The list is the choice's: ticked, the merged list of the services last run together (their
  // buttons ticked again); unticked, the one service's own list.
  if (!running()) {
    if (ticked && multi_ && multi_->sources().size() > 1) {
      for (MapSource id : multi_->sources())
        if (QRadioButton* button = sourceButton(id)) button->setChecked(true);
      showLastMerge();
    } else if (!ticked && shown_ != Shown::Places) {
      host().waitForList(page());
      merged_.reset();
      records_.clear();
      showPlaces();
    }
  }
  offerApi();
  keepChoice();
}

void CollectPage::keepChoice() {
  std::string names;
  if (merge_->isChecked())
    for (MapSource source : chosenSources()) names += (names.empty() ? "" : ",") + std::string(sourceName(source));
  host().store().keep(kKeptSources, names);
  host().store().keep(kKeptSource, std::string(sourceName(chosenSource())));
  host().store().keep(kKeptSystem, coordSystemName(chosenSystem()));
}

void CollectPage::keepInputs() {
  keepChoice();
  RunStore& store = host().store();
  store.keep(kKeptCities, inputBoxText(cities_));
  store.keep(kKeptKeywords, inputBoxText(keywords_));
  store.keep(kKeptTicks, std::string(api_->isChecked() ? "api," : "") + (complete_->isChecked() ? "complete," : "") +
                             (waitQuota_->isChecked() ? "wait," : ""));
}

void CollectPage::restoreChoice() {
  const std::optional<CoordSystem> system = coordSystemFromName(host().store().kept(kKeptSystem).value_or("gcj02"));
  system_->setCurrentText(QString::fromUtf8(coordSystemName(system.value_or(CoordSystem::Gcj02))));
  RunStore& store = host().store();
  if (const auto name = store.kept(kKeptSource))
    if (const auto source = sourceFromName(*name))
      if (QRadioButton* button = sourceButton(*source)) button->setChecked(true);
  if (const auto cities = store.kept(kKeptCities)) cities_->setPlainText(boxText(*cities));
  if (const auto keywords = store.kept(kKeptKeywords)) keywords_->setPlainText(boxText(*keywords));
  if (const auto ticks = store.kept(kKeptTicks)) {
    api_->setChecked(ticks->find("api,") != std::string::npos);
    complete_->setChecked(ticks->find("complete,") != std::string::npos);
    waitQuota_->setChecked(ticks->find("wait,") != std::string::npos);
  }
  std::string error;
  const auto sources = parseServices(host().store().kept(kKeptSources).value_or(""), error);
  if (!sources) return;
  merge_->setChecked(true);
  sourceButtons_->setExclusive(false);
  for (const PlaceSource* source : placeSources())
    if (QRadioButton* button = sourceButton(source->id)) {
      button->setChecked(std::find(sources->begin(), sources->end(), source->id) != sources->end());
    }
}

CollectPage::~CollectPage() = default;

bool CollectPage::running() const {
  return job_->running() || (multi_ && multi_->running());
}

QRadioButton* CollectPage::sourceButton(MapSource source) const {
  return host().sourceButton(placeSource(source));
}

MapSource CollectPage::chosenSource() const {
  // With 多源合并 the services are asked in their merge order.
  for (const PlaceSource* source : mergeOrder())
    if (QRadioButton* button = sourceButton(source->id); button && button->isChecked()) return source->id;
  return placeSources().front()->id;
}

std::vector<MapSource> CollectPage::chosenSources() const {
  if (!merge_->isChecked()) return {chosenSource()};
  std::vector<MapSource> sources;
  for (const PlaceSource* source : mergeOrder())
    if (QRadioButton* button = sourceButton(source->id); button && button->isChecked()) sources.push_back(source->id);
  if (sources.empty()) sources.push_back(placeSources().front()->id);
  return sources;
}

bool CollectPage::needsCityCodes() const {
  // Only a keyless web search skips a line without a code: the keyed API and 全覆盖 search it by
  // its name.
  const bool api = (api_->isEnabled() && api_->isChecked()) || complete_->isChecked();
  const std::vector<MapSource> sources = chosenSources();
  return std::any_of(sources.begin(), sources.end(), [api](MapSource id) {
    const PlaceSource& source = placeSource(id);
    return source.cityCodes == CityCodes::Needed && &source.search(api) == source.web;
  });
}

CoordSystem CollectPage::chosenSystem() const {
  return coordSystemFromName(system_->currentText().toStdString()).value_or(CoordSystem::Gcj02);
}

std::optional<CellCoordinates> CollectPage::inputCoordinates() const {
  if (shown_ != Shown::Merged) return std::nullopt;
  return CellCoordinates{chosenSystem(), false};
}

void CollectPage::start() {
  host().waitForList(page());
  if (const std::vector<MapSource> sources = chosenSources(); sources.size() > 1) {
    startSeveral(sources);
    return;
  }
  if (multi_ && multi_->running()) {
    feed().notice(kAlreadyRunning);
    return;
  }
  if (shown_ != Shown::Places && !job_->running()) showPlaces();
  CollectOptions options;
  const PlaceSource& source = placeSource(chosenSource());
  options.api = api_->isEnabled() && api_->isChecked();
  options.complete = complete_->isChecked();
  // Complete collections go through the keyed API. keys.ini's rate and quota reset belong to the
  // keys; a search without keys goes at its own pace.
  const bool api = options.api || options.complete;
  const bool keyed = source.search(api).keyed;
  const SectionKeys keys = host().keys(source.keySection);
  if (keyed) options.rate = keys.rate;
  options.quota.resetSeconds = keys.quotaResetSeconds;
  options.quota.waitForReset = waitQuota_->isChecked();
  // A complete collection takes its cities' outlines from the service that lends them where
  // that service's key box has a key.
  if (const PlaceSource* lender = outlineLender(); lender && lender->id != chosenSource())
    options.outlineKey = host().keys(lender->keySection).key;
  const std::string cities = inputBoxText(cities_), keywords = inputBoxText(keywords_);
  const std::string key = keyed ? keys.key : "";
  std::string refusal = CollectionJob::missingInput(chosenSource(), api, cities, keywords, key);
  if (refusal.empty()) {
    Continuing answer = Continuing::StartAfresh;
    if (job_->canContinue(chosenSource(), cities, keywords, options))
      answer = askToContinue(kContinueQuestion);
    else if (job_->unfinishedRun() &&
             !askToDiscardRun(QString::fromUtf8(kDiscardCollectionQuestion)
                                  .arg(host().store().rowCount(CollectionJob::kList))))
      return;
    if (answer == Continuing::Neither) return;
    if (answer == Continuing::Continue) {
      refusal = job_->resume(key, options);
    } else {
      // The log is the last run's (a run still going keeps its own: start says it is going).
      if (!job_->running()) host().runLog(page())->clear();
      refusal = job_->start(chosenSource(), cities, keywords, key, options);
    }
  }
  if (!refusal.empty()) feed().notice(refusal);
}

CollectOptions CollectPage::chosenOptions() const {
  CollectOptions options;
  options.api = api_->isEnabled() && api_->isChecked();
  options.complete = complete_->isChecked();
  options.quota.waitForReset = waitQuota_->isChecked();
  return options;
}

std::vector<ServiceCollection> CollectPage::services(const std::vector<MapSource>& sources) const {
  std::vector<ServiceCollection> services;
  for (MapSource id : sources) {
    const PlaceSource& source = placeSource(id);
    ServiceCollection service{id, "", chosenOptions()};
    const bool keyed = source.search(service.options.api || service.options.complete).keyed;
    const SectionKeys keys = host().keys(source.keySection);
    if (keyed) {
      service.options.rate = keys.rate;
      service.key = keys.key;
    }
    service.options.quota.resetSeconds = keys.quotaResetSeconds;
    services.push_back(std::move(service));
  }
  return services;
}

MultiCollection& CollectPage::several(const std::vector<MapSource>& sources) {
  if (!multi_ || (multi_->sources() != sources && !multi_->running()))
    multi_ = std::make_unique<MultiCollection>(feed(), host().store(), sources);
  return *multi_;
}

void CollectPage::startSeveral(const std::vector<MapSource>& sources) {
  if (job_->running() || (multi_ && multi_->running())) {
    feed().notice(kAlreadyRunning);
    return;
  }
  MultiCollection& run = several(sources);
  const std::string cities = inputBoxText(cities_), keywords = inputBoxText(keywords_);
  const std::vector<ServiceCollection> given = services(sources);
  std::string refusal = run.missingInput(cities, keywords, given);
  if (refusal.empty()) {
    // Continued when an unfinished service's run had these inputs; only the unfinished go on.
    bool unfinished = false, same = false;
    for (const std::optional<CollectInputs>& inputs : run.unfinishedRuns()) {
      if (!inputs) continue;
      unfinished = true;
      same = same || (inputs->cities == collectLines(cities) && inputs->keywords == collectLines(keywords) &&
                      inputs->complete == complete_->isChecked());
    }
    Continuing answer = Continuing::StartAfresh;
    if (same) {
      answer = askToContinue(kContinueQuestion);
    } else if (unfinished) {
      std::size_t rows = 0;
      for (const std::string& list : run.lists()) rows += host().store().rowCount(list);
      if (!askToDiscardRun(QString::fromUtf8(kDiscardCollectionQuestion).arg(rows))) return;
    }
    if (answer == Continuing::Neither) return;
    // The list takes the services' rows before the run adds any.
    feed().labelServices(true);
    if (answer == Continuing::Continue) {
      showEveryService();
      refusal = run.resume(given);
    } else {
      host().runLog(page())->clear();
      setColumns({kPlaceExportColumns.begin(), kPlaceExportColumns.end()}, Shown::EveryService);
      refusal = run.start(cities, keywords, given);
    }
    severalRunning_ = refusal.empty();
    if (!severalRunning_) {
      feed().labelServices(false);
      merged_ ? showMerged() : showPlaces();
    }
  }
  if (!refusal.empty()) feed().notice(refusal);
}

void CollectPage::runEnded() {
  if (!severalRunning_) return;
  severalRunning_ = false;
  feed().labelServices(false);
  multi_->wait();
  records_ = multi_->records();
  MergeOptions options;
  options.distance = host().mergeDistance();
  options.system = chosenSystem();
  merged_ = multi_->merge(records_, options);
  showMerged();
  // The counts as the command line gives them, after the run's own end text.
  const std::string counts = mergeSummary(*merged_);
  feed().status(collectEnding(multi_->outcome()).status + "  " + counts);
  feed().setSummary(QString::fromStdString(counts));
  RunEvent event;
  event.kind = RunEvent::Kind::Note;
  event.message = counts;
  feed().logged(event);
}

void CollectPage::showLastMerge() {
  if (running() || !multi_) return;
  records_ = multi_->records();
  if (records_.empty()) return;
  host().waitForList(page());
  MergeOptions options;
  options.distance = host().mergeDistance();
  options.order = multi_->sources();
  options.system = chosenSystem();
  merged_ = mergePlaces(records_, options);
  showMerged();
  feed().status(mergeSummary(*merged_));
  feed().setSummary(QString::fromStdString(mergeSummary(*merged_)));
}

void CollectPage::setColumns(const std::vector<std::string>& titles, Shown shown) {
  const std::vector<int>& widths = pageRecord(page()).columnWidths;
  std::vector<ResultModel::Column> columns;
  for (std::size_t i = 0; i < titles.size(); ++i)
    columns.push_back({QString::fromStdString(titles[i]), i < widths.size() ? widths[i] : kExtraColumnWidth});
  feed().list()->setColumns(columns);
  QHeaderView* header = host().listView(page())->horizontalHeader();
  for (std::size_t i = 0; i < columns.size(); ++i) header->resizeSection(static_cast<int>(i), columns[i].width);
  shown_ = shown;
}

void CollectPage::showPlaces() {
  setColumns({kPlaceColumns.begin(), kPlaceColumns.end()}, Shown::Places);
  feed().setSummary({});
  std::vector<Row> rows;
  for (const PlaceRecord& place : job_->records()) rows.push_back(place.fields());
  feed().collectedCount(rows.size());
  feed().addRows(std::move(rows));
}

void CollectPage::showEveryService() {
  setColumns({kPlaceExportColumns.begin(), kPlaceExportColumns.end()}, Shown::EveryService);
  std::vector<PlaceRecord> places = multi_->records();
  feed().placesAdded(0, places);
}

void CollectPage::showMerged() {
  setColumns(mergedColumns(*merged_), Shown::Merged);
  std::vector<Row> rows;
  rows.reserve(merged_->places.size());
  for (std::size_t i = 0; i < merged_->places.size(); ++i) rows.push_back(mergedRow(*merged_, i, records_));
  // 成功采集 counts the places of the list as shown, not the services' rows behind them.
  feed().collectedCount(rows.size());
  feed().addRows(std::move(rows));
}

void CollectPage::stop() {
  job_->stop();
  if (multi_) multi_->stop();
}

void CollectPage::clear() {
  host().waitForList(page());
  if (!askToClear(export_)) return;
  // A running run is stopped first (bounded by its one-second stop); then the list empties.
  job_->clear();
  if (multi_) {
    // A run of several services ends without bringing its merged list back.
    severalRunning_ = false;
    feed().labelServices(false);
    multi_->stop();
    multi_->wait();
  }
  // The services' own lists go too, or the window would reopen on their merged list.
  for (const PlaceSource* source : placeSources()) host().store().clearRows(MultiCollection::listFor(source->id));
  merged_.reset();
  records_.clear();
  if (shown_ != Shown::Places) setColumns({kPlaceColumns.begin(), kPlaceColumns.end()}, Shown::Places);
  // Rows posted but not yet shown go too.
  feed().list()->clear();
}

void CollectPage::exportList() {
  host().waitForList(page());
  export_.start(host().widget(), *feed().list(), feed(), page(),
                shown_ == Shown::Merged ? std::optional(chosenSystem()) : std::nullopt);
}

void CollectPage::mapSourceChosen() {
  if (!needsCityCodes()) return;
  if (!hasLinesWithoutAmapCode(inputBoxText(cities_))) return;
  // The picker opens once the hint is read: an application-modal picker would block the box.
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kAmapCityHint),
                              QMessageBox::Ok, host().widget());
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this] {
    if (needsCityCodes()) host().openCityPicker();
  });
  box->open();
}

void CollectPage::restoreInputs() {
  std::optional<CollectInputs> inputs;
  if (const std::vector<MapSource> sources = chosenSources(); sources.size() > 1) {
    // Several services: the inputs of one that did not finish, its buttons left as chosen.
    for (const std::optional<CollectInputs>& unfinished : several(sources).unfinishedRuns())
      if (!inputs) inputs = unfinished;
    if (inputs) inputs->source = chosenSource();
    // Once the window is built (its keys.ini read): the merged list as the services' runs left it.
    QMetaObject::invokeMethod(this, &CollectPage::showLastMerge, Qt::QueuedConnection);
  } else {
    inputs = job_->unfinishedRun();
  }
  if (!inputs) return;
  auto lines = [](const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& item : items) out << QString::fromStdString(item);
    return out.join(QLatin1Char('\n'));
  };
  if (QRadioButton* button = sourceButton(inputs->source)) button->setChecked(true);
  cities_->setPlainText(lines(inputs->cities));
  keywords_->setPlainText(lines(inputs->keywords));
  complete_->setChecked(inputs->complete);
  api_->setChecked(inputs->api);
}

}  // namespace tessary::app
