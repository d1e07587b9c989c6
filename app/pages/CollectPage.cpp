#include "app/pages/CollectPage.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "app/MainWindow.h"
#include "app/PageFeed.h"
#include "app/ResultModel.h"
#include "app/pages/PageFiles.h"
#include "collect/CollectionJob.h"
#include "ui_MainWindow.h"

namespace tessary::app {

const char* const CollectPage::kAmapCityHint =
    "高德地图需要带城市代码的城市名(例：合肥|340100)，请在高德城市列表中选择城市；"
    "没有代码的城市行将被跳过";
const char* const CollectPage::kAlreadyRunning = CollectTexts::alreadyRunning;
const char* const CollectPage::kContinueQuestion =
    "上次的采集没有完成，是否继续？\n\n是：接着上次采集，已采集的页不再请求\n否：重新开始采集";

CollectPage::CollectPage(MainWindow& window)
    : PageController(window, Page::CollectPlaces),
      cities_(window.ui().编辑框_城市名),
      keywords_(window.ui().编辑框_关键词),
      complete_(window.ui().选择框_全覆盖),
      api_(window.ui().选择框_API),
      waitQuota_(window.ui().选择框_配额次日继续),
      job_(std::make_unique<CollectionJob>(feed(), window.store())) {
  for (const PlaceSource* source : placeSources())
    if (QRadioButton* button = sourceButton(source->id)) connect(button, &QRadioButton::toggled, this, &CollectPage::offerApi);
  offerApi();
}

void CollectPage::offerApi() {
  const PlaceSource& source = placeSource(chosenSource());
  api_->setEnabled(source.web && source.api);
}

CollectPage::~CollectPage() = default;

bool CollectPage::running() const {
  return job_->running();
}

QRadioButton* CollectPage::sourceButton(MapSource source) const {
  return window().findChild<QRadioButton*>(QStringLiteral("单选框_") + QString::fromUtf8(placeSource(source).caption));
}

MapSource CollectPage::chosenSource() const {
  for (const PlaceSource* source : placeSources())
    if (QRadioButton* button = sourceButton(source->id); button && button->isChecked()) return source->id;
  return placeSources().front()->id;
}

void CollectPage::start() {
  window().waitForList(page());
  CollectOptions options;
  const PlaceSource& source = placeSource(chosenSource());
  options.api = api_->isEnabled() && api_->isChecked();
  options.complete = complete_->isChecked();
  // Complete collections go through the keyed API. keys.ini's rate and quota reset belong to the
  // keys; a search without keys goes at its own pace.
  const bool api = options.api || options.complete;
  const bool keyed = source.search(api).keyed;
  if (keyed) options.rate = window().keyRate(source.keySection);
  options.quota.resetSeconds = window().quotaReset(source.keySection);
  options.quota.waitForReset = waitQuota_->isChecked();
  // An Amap or Baidu complete collection takes its cities' outlines from Tencent where the
  // Tencent key box has a key.
  if (chosenSource() != MapSource::Tencent)
    options.outlineKey = window().key(placeSource(MapSource::Tencent).keySection);
  const std::string cities = inputBoxText(cities_), keywords = inputBoxText(keywords_);
  const std::string key = keyed ? window().key(source.keySection) : "";
  std::string refusal = CollectionJob::missingInput(chosenSource(), api, cities, keywords, key);
  if (refusal.empty()) {
    Continuing answer = Continuing::StartAfresh;
    if (job_->canContinue(chosenSource(), cities, keywords, options))
      answer = askToContinue(kContinueQuestion);
    else if (job_->unfinishedRun() &&
             !askToDiscardRun(QString::fromUtf8(kDiscardCollectionQuestion)
                                  .arg(window().store().rowCount(CollectionJob::kList))))
      return;
    if (answer == Continuing::Neither) return;
    if (answer == Continuing::Continue) {
      refusal = job_->resume(key, options);
    } else {
      // The log is the last run's (a run still going keeps its own: start says it is going).
      if (!job_->running()) window().runLog(page())->clear();
      refusal = job_->start(chosenSource(), cities, keywords, key, options);
    }
  }
  if (!refusal.empty()) feed().notice(refusal);
}

void CollectPage::stop() {
  job_->stop();
}

void CollectPage::clear() {
  window().waitForList(page());
  if (!askToClear(export_)) return;
  // A running run is stopped first (bounded by its one-second stop); then the list empties.
  job_->clear();
  // Rows posted but not yet shown go too.
  feed().list()->clear();
}

void CollectPage::exportList() {
  window().waitForList(page());
  export_.start(&window(), *feed().list(), feed(), page());
}

void CollectPage::mapSourceChosen() {
  if (chosenSource() != MapSource::Amap) return;
  if (!hasLinesWithoutAmapCode(inputBoxText(cities_))) return;
  // The picker opens once the hint is read: an application-modal picker would block the box.
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kAmapCityHint),
                              QMessageBox::Ok, &window());
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this] {
    if (chosenSource() == MapSource::Amap) window().openCityPicker();
  });
  box->open();
}

void CollectPage::restoreInputs() {
  const std::optional<CollectInputs> inputs = job_->unfinishedRun();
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
